#pragma once
// Ear clipping for the territory polygons.
//
// Planar points are (x, y) with x to the right and y to the top of the
// screen; a world point's planar point is its (x, z). Every triangle comes out
// clockwise on that screen (negative shoelace area), which is the winding that
// faces up (+y) in the world, see mesh.h.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// Cuts the simple polygon `points` (in order around its outline, either
// winding, the last point joining back to the first) into triangles.
// Returns indices into `points`, three per triangle, every triangle
// clockwise. A simple polygon of n distinct points gives n - 2 triangles that
// cover it exactly; collinear points are kept as corners.
//
// Anything else is tolerated rather than refused: fewer than three points give
// nothing; repeated consecutive points are used once; points with a NaN or
// infinite coordinate are left out of the outline; a polygon that crosses
// itself gives the triangles that could be cut. Every index returned is in
// range, and the work is bounded for every input.
std::vector<int> Triangulate(std::span<const Vec2> points);

// The same, with scratch memory kept from one call to the next, for callers
// that triangulate often (territories are re-cut on every capture).
class Triangulator {
public:
    // Clears `out` and appends the triangles of `points`.
    void Run(std::span<const Vec2> points, std::vector<int>& out);

private:
    struct Node {
        float x, y;
        std::uint32_t z;    // position on the z-order curve
        int index;          // into the caller's points
        int prev, next;     // around the outline; -1 once cut away
        int prevZ, nextZ;   // along the z-order list, when there is one; -1 at either end
    };
    // How an outline looks for corners inside a would-be ear.
    enum class Search : std::uint8_t {
        kWalk,   // short outline: every corner
        kCurve,  // along its z-order list, outwards from the ear
        kIndex,  // in the z-sorted index of reflex corners (and its quadtree)
    };
    struct Ring {
        int start;
        Search search;
    };
    // A square of the z-order quadtree over the index, of side 2^level grid
    // steps, holding the run [lo, hi) of the index; its four quarters, if it is
    // split, start at squares_[child].
    struct Square {
        std::uint32_t zlo;
        int level, lo, hi, child;
    };
    struct Probe;

    void Build(std::span<const Vec2> points);
    void Clip(Ring ring);
    bool IsEar(int ear) const;
    bool IsEarOnCurve(int ear) const;
    bool IsEarIndexed(int ear) const;
    int FirstAtOrAfter(std::uint32_t z) const;
    bool CurveBlocks(int ear, const Probe& probe, std::uint32_t minZ, std::uint32_t maxZ) const;
    bool NearBlocks(int ear, const Probe& probe, std::uint32_t minZ, std::uint32_t maxZ) const;
    void Retire(int prev, int next);
    void Unlist(int i);
    bool RunBlocks(int lo, int hi, std::uint32_t maxZ, int ia, int ib, int ic, const Probe& probe) const;
    bool TreeBlocks(int ia, int ib, int ic, const Probe& probe, std::uint32_t minZ, std::uint32_t maxZ) const;
    void BuildTree() const;
    bool Blocks(const Node& a, const Node& b, const Node& c, const Node& p) const;
    void Emit(int a, int b, int c);
    void Remove(int i);
    int Filter(int start);
    int CureLocalIntersections(int start);
    bool Split(int start);
    bool IsValidDiagonal(int a, int b);
    bool IntersectsOutline(int a, int b);
    bool MiddleInside(int a, int b);
    bool LocallyInside(int a, int b) const;
    Ring Index(int start);
    std::uint32_t Cell(float v, double min) const;
    std::uint32_t ZOrder(float x, float y) const;

    std::vector<Node> nodes_;
    // Positions, z and nodes of the listed corners, side by side, then kPad
    // entries that fall in no box.
    std::vector<float> ex_, ey_;
    std::vector<std::uint32_t> ez_;
    std::vector<int> en_;
    int count_ = 0;
    void ClearIndex();
    void PadIndex();
    static constexpr std::uint8_t kListed = 1, kPinned = 2;  // per node: in the index; shares its point
    std::vector<std::uint8_t> flags_;
    std::size_t stale_ = 0;  // entries whose nodes have left the index since it was packed
    mutable int finger_ = 0;  // where the last search of the index ended
    mutable std::vector<Square> squares_;  // built when first needed
    std::vector<int> order_;
    std::vector<std::uint64_t> keys_, keysTmp_;
    std::vector<int> rank_;
    std::vector<Ring> todo_;
    std::vector<int> scratch_;
    std::vector<int>* out_ = nullptr;
    double minX_ = 0, minY_ = 0, invSize_ = 0;
    // Guards against inputs (self-crossing scribbles) that would otherwise
    // cost far more than any real outline; counts points and edges looked at.
    mutable std::int64_t budget_ = 0;
};

}  // namespace engine
