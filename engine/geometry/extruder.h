#pragma once
// Solid prisms from planar outlines: the territory slabs.

#include <span>

#include "engine/core/math.h"
#include "engine/geometry/mesh.h"

namespace engine {

// A closed prism standing on the outline `points` (planar (x, y) = world
// (x, z), either winding): the top face at y = height facing +y, the bottom
// face at y = 0 facing -y, and one flat quad per outline edge facing outwards.
// Side quads have vertices of their own so that they shade flat; every vertex
// has colour `color`, and the normals are set. A negative height stands the
// prism below the ground instead (top at y = 0, bottom at y = height).
//
// The outline is cleaned as the triangulator does (points with a NaN or
// infinite coordinate and repeats of the previous point are dropped); fewer
// than three points left give an empty mesh.
Mesh BuildPrism(std::span<const Vec2> points, float height, Color color);

}  // namespace engine
