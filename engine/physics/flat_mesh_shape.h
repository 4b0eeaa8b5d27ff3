#pragma once
// A flat triangle mesh as a planar region, for the ground territories.
//
// Territories are flat meshes of up to 10k+ triangles in the x-z plane that
// change on every capture, and the ear-clipped triangles are long slivers
// that fan across the whole territory. Rather than sorting triangles into a
// tree or a grid, the region keeps only its outline: every triangle is
// turned the same way round and the edges that two triangles share in
// opposite directions cancel, which leaves the directed boundary. A point
// is inside when the boundary winds around it (a ray count along one grid
// row); a shape overlaps the region when it holds an inside point or comes
// within reach of a boundary edge (looked up in a uniform grid of the
// short boundary edges). Building is linear in the triangle count.
//
// Triangles may overlap or repeat; degenerate ones are left out. All
// coordinates are in the shape's own frame: the region lies at height
// height() with half the vertical spread as thickness.

#include <cstddef>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class FlatMeshShape {
public:
    // Largest vertical spread (max y - min y) of a mesh that counts as flat.
    static constexpr float kFlatSpread = 1e-3f;

    // Builds from positions scaled per axis by `scale` and triangles (three
    // indices each; triangles with an index out of range are skipped). When
    // the caller knows that the triangles tile the polygon through the
    // vertices in list order (`outlineIsVertexLoop`), that polygon is the
    // boundary and the triangles are not looked at.
    void Build(std::span<const Vec3> vertices, std::span<const int> triangles, const Vec3& scale = Vec3(1),
               bool outlineIsVertexLoop = false);
    void Clear();

    bool empty() const { return edges_.empty(); }
    float height() const { return y0_; }
    float halfThickness() const { return halfThick_; }
    // Planar bounds (x, z) of the region.
    Vec2 min() const { return bmin_; }
    Vec2 max() const { return bmax_; }
    std::size_t boundaryEdgeCount() const { return edges_.size(); }

    // Whether the planar point (x, z) lies inside the region.
    bool Contains(const Vec2& p) const;
    // Whether the sphere comes within `tolerance` of the region.
    bool OverlapsSphere(const Vec3& center, float radius, float tolerance = 0.f) const;
    // The same answer, and how far (in x and z) the centre may move at the
    // same height with the answer sure to stay as it is (0 when that is not
    // known; +inf when only the height decides). The distance is kept short
    // of the edges by far more than any rounding of the test.
    bool OverlapsSphere(const Vec3& center, float radius, float tolerance, float& keep) const;
    // Whether the box (centre, rotation, half extents) comes within
    // `tolerance` of the region.
    bool OverlapsBox(const Vec3& center, const Quat& rotation, const Vec3& halfExtents, float tolerance = 0.f) const;

private:
    struct Edge {
        float ax, az, bx, bz;  // directed a -> b
    };

    bool BuildFromLoop(std::span<const Vec3> vertices, const Vec3& scale);
    void EdgeBounds();
    void BuildGrid();
    int CellX(float x) const;
    int CellZ(float z) const;
    static float CrossX(const Edge& e, float z);
    // Whether an edge comes within `reach` of p, looking in the cells
    // (c0..c1, r0..r1) that hold its box.
    bool AnyEdgeNear(const Vec2& p, float reach, int c0, int r0, int c1, int r1) const;
    // The squared distance from p to the nearest edge held in those cells,
    // or cap squared when none is nearer (the distances are measured
    // exactly only within about cap; past it they may come out too large).
    float Nearest2(const Vec2& p, int c0, int r0, int c1, int r1, float cap) const;
    bool SphereTest(const Vec3& center, float radius, float tolerance, float* keep) const;
    // Contains(p) for a point of the region's cell (row r, column c).
    bool ContainsIn(const Vec2& p, int r, int c) const;
    // Whether the point, which lies in the cell (r, c) without edges, is inside.
    bool InsideEmptyCell(const Vec2& p, int r, int c) const;
    bool AnyEdgeMeetsConvex(std::span<const Vec2> hull) const;
    template <class F>
    void ForCellsIn(const Vec2& lo, const Vec2& hi, F&& f) const;
    template <class F>
    void ForCells(int c0, int r0, int c1, int r1, F&& f) const;

    std::vector<Edge> edges_;
    // Each cell's edges as runs of neighbours in the edge list (an outline's
    // edges come in order, and most that share a cell follow one another).
    struct Run {
        int first, count;
    };
    std::vector<int> cellStart_;  // nx * nz + 1, into cellRuns_
    std::vector<Run> cellRuns_;
    // Whether the cells without edges lie inside (1) or outside (0), -1 while
    // not yet asked. No edge passes through such a cell, so every point of
    // it within the bounds is inside or every one is outside: the first
    // point asked about answers for the cell until the next build.
    mutable std::vector<signed char> cellInside_;
    int nx_ = 0, nz_ = 0;
    float cell_ = 1, invCell_ = 1;
    double length_ = 0;  // of the boundary edges, in x and z
    Vec2 bmin_{0}, bmax_{0};
    float y0_ = 0, halfThick_ = 0;

    // Scratch kept between builds.
    std::vector<Vec2> pts_;
    std::vector<int> lo_, hi_, order_, order2_, order3_, count_, seen_, net_;
    std::vector<signed char> dir_;
};

}  // namespace engine
