#pragma once
// Re-cutting an outline after an edit along one stretch of it.
//
// When a territory captures land, most of its outline stays as it was and a
// new stretch replaces a short arc. Most triangles of the old outline are
// then still triangles of the new one: every triangle whose corners all lie
// on the stretch that was kept. Only the land between those triangles and the
// new stretch needs cutting, which is a small polygon next to the full one.
//
// Planar points as in triangulator.h: (x, y), triangles clockwise.

#include <span>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// A stretch of an outline that an edit left as it was: `count` points from
// `oldStart` on in the old outline are, in the same order, the points from
// `newStart` on in the new one. Both runs may wrap past the end of their
// list.
struct KeptRun {
    int oldStart = 0;
    int newStart = 0;
    int count = 0;
};

// Triangles of `points`, the new outline, reusing `oldTriangles`, the
// triangles Triangulate() gave the old outline of `oldCount` points. On
// success `out` holds n - 2 clockwise triangles (indices into `points`) that
// cover the new outline exactly, and the call returns true.
//
// Reuse is taken only where it can be shown sound: the old triangles must be
// a full cut of the old outline, the new stretch must not cross or touch the
// kept stretch, the old triangles next to it or itself, every point must be
// finite, and the pieces must add up to the new outline's area. Otherwise
// (a scribbled trail, a cut through the middle, a wrong `kept`) the call
// returns false with `out` empty, and the caller cuts the new outline from
// scratch.
// Whether `triangles` (as Triangulate() gives them) cover the outline
// `points` exactly: n - 2 clockwise triangles, every point finite, adding up
// to the outline's area, and an outline whose edges meet only where
// neighbours share a corner. Always so for a simple outline of distinct
// points; a crossed outline, or one that touches itself, fails.
bool CoversOutline(std::span<const Vec2> points, std::span<const int> triangles);

//
// `keptFrom`, when given, gets on success the number (in `oldTriangles`) of
// each old triangle that stays: they come first in `out`, in their old
// order, each with the same corners in the same order, the new ones after.
bool TriangulateEdit(std::span<const Vec2> points, std::span<const int> oldTriangles, int oldCount,
                     const KeptRun& kept, std::vector<int>& out, std::vector<int>* keptFrom = nullptr);

}  // namespace engine
