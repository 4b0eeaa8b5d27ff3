#pragma once
// Triangles for the territory polygons: a sweep for simple outlines, ear
// clipping for those that cross or touch themselves.
//
// Planar points are (x, y) with x to the right and y to the top of the
// screen; a world point's planar point is its (x, z). Every triangle comes out
// clockwise on that screen (negative shoelace area), which is the winding that
// faces up (+y) in the world, see mesh.h.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/geometry/monotone_sweep.h"

namespace engine {

// Cuts the simple polygon `points` (in order around its outline, either
// winding, the last point joining back to the first) into triangles.
// Returns indices into `points`, three per triangle, every triangle
// clockwise. A simple polygon of n distinct points gives n - 2 triangles that
// cover it exactly; collinear points are kept as corners. An outline that
// touches itself at a point (two corners on the same spot) is covered
// exactly too.
//
// Anything else is tolerated rather than refused: fewer than three points give
// nothing; repeated consecutive points are used once; points with a NaN or
// infinite coordinate are left out of the outline; a polygon that crosses
// itself gives the triangles that could be cut. Every index returned is in
// range, and the work is bounded for every input.
//
// Keeps scratch memory per thread between calls (see Triangulator).
std::vector<int> Triangulate(std::span<const Vec2> points);

// The triangulator itself, for callers that want to hold its scratch memory
// themselves. Simple outlines are cut by a sweep (MonotoneSweep); the rest,
// those that cross or touch themselves, by ear clipping: corners are cut off one at a time where the
// triangle they make holds no other part of the outline. To find what lies
// in a triangle quickly, the corners that could get in the way (reflex,
// straight or doubled ones) are kept sorted along a z-order curve, with a
// quadtree over them for long thin triangles.
class Triangulator {
public:
    // Clears `out` and appends the triangles of `points`, as Triangulate().
    void Run(std::span<const Vec2> points, std::vector<int>& out);
    // As Run(), by ear clipping alone: what Run() does with outlines that
    // the sweep turns down (see monotone_sweep.h).
    void ClipEars(std::span<const Vec2> points, std::vector<int>& out);

private:
    struct Node {
        float x, y;
        std::uint32_t z;     // position on the z-order curve
        std::uint32_t cell;  // grid column | row << 16; z interleaves the two
        int prev, next;      // around the outline; -1 once cut away
        int prevZ, nextZ;    // along the z-order list, when there is one; -1 at either end
    };
    // How an outline looks for corners inside a would-be ear.
    enum class Search : std::uint8_t {
        kWalk,   // short outline: every corner
        kCurve,  // along its z-order list, outwards from the ear
        kIndex,  // in the z-sorted index of corners that can stop an ear
    };
    struct Ring {
        int start;
        Search search;
        bool linked = false;  // its candidates are linked already (see candNext_)
    };
    // A square of the z-order quadtree over the index, of side 2^level grid
    // steps, holding the run [lo, hi) of the index; its four quarters, if it
    // is split, start at squares_[child].
    struct Square {
        std::uint32_t zlo;
        int level, lo, hi, child;
    };
    struct Probe;

    // Setting up and cutting.
    void Build(std::span<const Vec2> points);
    std::uint32_t Cell(float v, double min) const;
    void Clip(Ring ring);
    int LinkCandidates(int start);
    void Remove(int i);
    void Emit(int a, int b, int c);
    void Put(int a, int b, int c);

    // Is this corner an ear?
    bool IsEar(int ear) const;
    bool IsEarOnCurve(int ear) const;
    bool IsEarIndexed(int ear) const;
    bool Blocks(const Node& a, const Node& b, const Node& c, const Node& p) const;
    bool CurveBlocks(int ear, const Probe& probe) const;
    bool RunBlocks(int lo, int hi, std::uint32_t maxZ, int ia, int ib, int ic, const Probe& probe) const;
    bool TreeBlocks(int ia, int ib, int ic, const Probe& probe) const;

    // The index.
    void ClearIndex();
    void PadIndex();
    void Unlist(int i);
    int FirstAtOrAfter(std::uint32_t z) const;
    void BuildTree() const;

    // Outlines that are not simple.
    int Filter(int start);
    int CureLocalIntersections(int start);
    bool Split(int start);
    bool IsValidDiagonal(int a, int b);
    bool IntersectsOutline(int a, int b);
    bool MiddleInside(int a, int b);
    bool LocallyInside(int a, int b) const;
    Ring Index(int start);

    // Tried first: cuts simple outlines without searching for ears.
    MonotoneSweep sweep_;

    std::vector<Node> nodes_;
    std::vector<int> order_;         // per node: its point in the caller's list
    // Per node, whether it turns left; unknown once a neighbour has changed.
    // Not a character type, so that the compiler need not assume that
    // writing one may change anything else, and reload it all.
    enum class Turn : std::int8_t { kNot = -1, kUnknown = 0, kLeft = 1 };
    std::vector<Turn> turn_;
    std::vector<std::uint64_t> keys_, keysTmp_;
    // The corners of the ring being cut that may turn left, linked round in
    // outline order; -1 in candNext_ for the others.
    std::vector<int> candNext_, candPrev_;
    int candidates_ = 0, firstCandidate_ = -1;
    std::vector<Ring> todo_;
    std::vector<int> scratch_;
    std::vector<int>* out_ = nullptr;
    std::size_t outCount_ = 0;  // written to *out_ so far
    double minX_ = 0, minY_ = 0, invSize_ = 0;
    int bits_ = 15;  // the grid has 2^bits_ columns and rows

    // The index: positions, z and nodes of the listed corners side by side,
    // sorted by z, then kPad entries that fall in no box.
    std::vector<float> ex_, ey_;
    std::vector<std::uint32_t> ez_;
    std::vector<int> en_;
    int count_ = 0;
    static constexpr std::uint8_t kListed = 1, kPinned = 2;  // per node: in the index; shares its point
    std::vector<std::uint8_t> flags_;
    std::size_t stale_ = 0;                // entries whose nodes were cut since it was packed
    mutable int finger_ = 0;               // where the last search of the index ended
    mutable std::vector<Square> squares_;  // built when first needed

    // Points seen so far while setting up, to find corners that share one:
    // stamp << 32 | node, current while the stamp is stamp_.
    std::vector<std::uint64_t> seen_;
    std::uint32_t stamp_ = 0;

    // Guards against inputs (self-crossing scribbles) that would otherwise
    // cost far more than any real outline; counts points and edges looked at.
    mutable std::int64_t budget_ = 0;
};

}  // namespace engine
