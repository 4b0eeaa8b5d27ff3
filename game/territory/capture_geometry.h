#pragma once
// Planar geometry of territory capture, with no scene behind it.
//
// A territory is an ordered list of world points: consecutive points are
// joined, the last joins the first, and only (x, z) gives the shape (y is the
// ground height the point was taken at). Two points are the same point when
// all three coordinates compare equal as floats, so -0 and +0 match and a
// point with a NaN coordinate matches nothing, not even itself.
//
// When a character comes home, its trail (the chain) is spliced into its
// territory between the territory points nearest to the chain's two ends.
// The splice can close two loops; the larger one wins. For the mover that
// adds the captured land; for a character whose territory the trail crossed,
// the chain is the part of the trail inside that territory, it cuts the
// territory in two and the smaller piece is lost.

#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/geometry/triangulation_edit.h"

namespace Kestrelbay::Gameplay {

// (x, z) of every point, in order, as planar (x, y).
std::vector<engine::Vec2> Vertices2D(const std::vector<engine::Vec3>& vertices);

// Even-odd crossing test in single precision. Works for either winding and
// for self-intersecting polygons; a point exactly on an edge falls on
// whichever side the arithmetic puts it. An empty polygon contains nothing.
bool IsPointInPolygon(engine::Vec2 point, std::span<const engine::Vec2> polygon);

// Index of the territory point with the smallest 3D distance to `fromPos`
// (single-precision length); on equal distances the lowest index wins.
// -1 for an empty territory. A non-empty territory always yields a valid
// index: when no distance is finite and comparable (NaN or overflowing
// coordinates), the answer is 0.
int GetClosestAreaVertice(const std::vector<engine::Vec3>& area, engine::Vec3 fromPos);

// Absolute polygon area over (x, z) by the trapezoid rule, closing edge
// included: each term (b.x - a.x) * (a.z + b.z) in single precision, the
// terms summed in double, the sum rounded to float and then halved. Fewer
// than two points give 0.
float ShoelaceArea(const std::vector<engine::Vec3>& polygon);

// Total area of a triangle mesh: for each triple of indices (a, b, c) from
// the start, the single-precision length of (b - a) x (c - a) is added to a
// double sum; the result is half the sum, rounded to float. Indices left over
// after the last full triple are ignored. Throws std::out_of_range when an
// index does not name a vertex.
float MeshSurfaceArea(std::span<const engine::Vec3> vertices, std::span<const int> triangles);

// MeshSurfaceArea() of a mesh known to be flat (every vertex at one finite
// height, finite x and z) with a whole number of triangles whose indices all
// name vertices, as engine::Mesh keeps them: the same float, without the
// checks.
float FlatMeshSurfaceArea(std::span<const engine::Vec3> vertices, std::span<const int> triangles);

// FlatMeshSurfaceArea() of a flat mesh whose first keptFrom.size()
// triangles are, in order and with the same corners, the triangles
// keptFrom[k] of the mesh before, for which `terms` holds each triangle's
// term of the sum and `sums` the sum after it: the kept triangles that are
// still where they were keep their running sums, those that moved up keep
// their terms, and only the rest are worked out. The same float. Both lists
// are then those of this mesh. An empty `keptFrom` works out every term.
float FlatMeshSurfaceAreaKeeping(std::span<const engine::Vec3> vertices, std::span<const int> triangles,
                                 std::span<const int> keptFrom, std::vector<float>& terms,
                                 std::vector<double>& sums);

// The two loops a chain can close with a territory.
//
// `clockwise` is built walking the old territory forward (rising index): the
// chain, in its own order, goes in right before old point `start`, then the
// forward arc start, start+1, ..., end (wrapping, both ends included) and
// every repeat of an earlier point are dropped. `counterClockwise` is built
// walking backward: the chain goes in reversed before `start`, and the
// backward arc start, start-1, ..., end is dropped with the repeats. The
// names tell the walking direction, not the winding of the result.
struct CaptureCandidates {
    bool joined = false;  // false when the chain or the territory is empty
    int start = -1;       // territory point nearest to the chain's first point
    int end = -1;         // territory point nearest to the chain's last point
    std::vector<engine::Vec3> clockwise;
    std::vector<engine::Vec3> counterClockwise;
    float clockwiseArea = 0;
    float counterClockwiseArea = 0;

    // The clockwise loop only when its area is strictly larger; equal areas
    // keep the counter-clockwise loop.
    bool ClockwiseWins() const { return clockwiseArea > counterClockwiseArea; }
};

// Both loops of splicing `chain` into `oldArea`. With an empty chain or an
// empty territory nothing is joined and both lists stay empty.
CaptureCandidates BuildCaptureCandidates(const std::vector<engine::Vec3>& oldArea,
                                         const std::vector<engine::Vec3>& chain);

// The territory after splicing `chain` into `oldArea`: the winning loop of
// BuildCaptureCandidates, or `oldArea` unchanged when nothing is joined or
// when the winning loop encloses nothing (fewer than three points, or both
// loops of zero area, as for a chain laid along the outline itself).
// Neither argument is modified. The caller rebuilds the territory's mesh.
std::vector<engine::Vec3> DeformArea(const std::vector<engine::Vec3>& oldArea,
                                     const std::vector<engine::Vec3>& chain);

// Whether no two points of the territory are the same point (as above: a
// point with a NaN coordinate is the same as none). So after every splice.
bool AllPointsDistinct(const std::vector<engine::Vec3>& area);

// DeformArea's territory, and the longest stretch of old points it keeps in
// their old order, unbroken, so that the mesh can be re-cut only where the
// territory changed (engine::TriangulateEdit). When nothing is joined the
// territory is the old one and the stretch is all of it. `oldAreaDistinct`
// says that AllPointsDistinct(oldArea) holds, which spares looking up every
// old point (the result is the same); a wrong claim gives a wrong result.
struct SplicedArea {
    std::vector<engine::Vec3> vertices;
    engine::KeptRun kept;
    bool distinct = false;  // AllPointsDistinct(vertices) is known to hold
};
SplicedArea DeformAreaKeepingRun(const std::vector<engine::Vec3>& oldArea, const std::vector<engine::Vec3>& chain,
                                 bool oldAreaDistinct = false);

// Hands back the list of a territory that a splice replaced: the next
// splice builds its territory in it rather than in new memory.
void RecycleAreaVertices(std::vector<engine::Vec3>&& old);

}  // namespace Kestrelbay::Gameplay
