#pragma once
// The triangulator's fast path for outlines that are simple: a sweep from
// bottom to top that cuts the polygon into pieces monotone in y as it goes,
// and cuts each piece into triangles with a stack of the corners not yet
// used, as soon as they are passed. No point is ever tested against a
// triangle; sorting the corners is most of the work.
//
// Planar points and windings as in triangulator.h.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class MonotoneSweep {
public:
    // Clears `out` and appends the triangles of `points` (the same contract
    // as Triangulate(): indices into `points`, every triangle clockwise,
    // n - 2 of them covering the outline exactly), and returns true; or
    // returns false with `out` empty when the outline is not one the sweep
    // can cut: it crosses or touches itself, has a corner on the spot of
    // another or on another's edge, or has no area; or when it is spiky
    // enough that the sweep line would cross it in more stretches at once
    // than the sweep keeps (ear clipping cuts those faster). Repeated
    // consecutive points and points with a NaN or infinite coordinate are
    // left out first, as Triangulate() does. An edge that crosses the edge
    // after next (a tiny bow tie at a spike's tip, as outlines rounded to
    // floats have) is mended first, as the ear clipper mends it: the little
    // triangle is cut off and the two corners inside the tie are dropped.
    bool Run(std::span<const Vec2> points, std::vector<int>& out);

private:
    // The corners of one monotone piece passed but not yet used up: a stack
    // of entries (see entries_), on one side of the piece except perhaps
    // the lowest. side: -1 left, +1 right, 0 while there is one entry.
    struct Funnel {
        int top;
        int side;
    };
    struct Entry {
        int corner;
        int below;  // the entry under it, or -1
    };
    // The part of the polygon between two edges that the sweep line
    // crosses next to each other. After a corner where two such parts met
    // (`joined`, that corner), it holds the two funnels of both until the
    // next corner reached between its edges joins them with a diagonal.
    struct Region {
        // Its edges, each by its lower and upper corner.
        int leftLow, leftHigh, rightLow, rightHigh;
        Funnel a, b;  // b only while joined >= 0
        int joined;
    };

    bool CureLocalCrossings(double& area);
    bool SortCorners();
    bool Sweep();
    int Find(int w, int& at) const;
    int Push(int corner, int below);
    void Add(Funnel& f, int w, int side);
    void Close(const Funnel& f, int w);
    void Arrive(Region& r, int w, int side);
    void Fan(int lower, int upper, int w);
    void Emit(int a, int b, int c);
    bool Apart(int low1, int high1, int low2, int high2) const;

    std::vector<float> xs_, ys_;
    std::vector<int> order_;  // per corner: its point in the caller's list
    // Triangles cut off where the outline crossed itself just past a corner
    // (points in the caller's list, clockwise), and the links used to cut them.
    std::vector<int> cured_, next_, prev_;
    std::vector<int> rank_;   // per corner: its place in the sweep
    std::vector<int> sorted_;
    std::vector<std::uint64_t> keys_, keysTmp_;
    // The regions the sweep line crosses, left to right, as places in
    // regions_; free places in regions_ are listed in free_.
    std::vector<int> status_, free_;
    std::vector<Region> regions_;
    int count_ = 0;
    std::vector<Entry> entries_;
    std::size_t entryCount_ = 0;
    int m_ = 0;
    int* out_ = nullptr;
    std::size_t outCount_ = 0, outRoom_ = 0;
    bool failed_ = false;
    bool forward_ = true;  // the outline is counter-clockwise in memory
};

}  // namespace engine
