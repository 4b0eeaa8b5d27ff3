#pragma once
// The even-odd inside test of one territory, asked many times a second
// (every runner, every frame) between changes of its outline.
//
//   PolygonRows rows;
//   rows.Build(outline);             // when the outline changes
//   bool in = rows.Contains({x, z});  // IsPointInPolygon(p, outline), exactly
//
// The edges are sorted into horizontal rows by the span of their y, so a
// test counts crossings only over the edges of the point's row: an edge
// outside that row cannot straddle the point's y. Each edge is tested with
// the same arithmetic, in the same direction, as the walk over the whole
// outline, and only the parity of the count matters, so the answer is the
// same to the last bit, whatever the rows and whatever the order of the
// edges within one.
//
// After a capture most of the outline stays: Update() takes out of their
// rows only the edges that went and puts in those that came, and builds
// afresh only when the rows no longer suit the outline.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/geometry/triangulation_edit.h"

namespace Kestrelbay::Gameplay {

class PolygonRows {
  public:
    void Build(std::span<const engine::Vec2> polygon);
    // The rows of `polygon` when these rows are those of `old` and `kept`
    // says which stretch of `old` is, in its order, a stretch of `polygon`
    // (as engine::TriangulateEdit takes it). The answers are then those of
    // Build(polygon). The kept stretch is taken on trust; rows that turn out
    // not to be those of `old` (a gone edge missing from them) are built
    // afresh.
    void Update(std::span<const engine::Vec2> old, std::span<const engine::Vec2> polygon,
                const engine::KeptRun& kept);
    void Clear();
    bool Contains(engine::Vec2 point) const {
        if (walkAll_) return WalkContains(point);
        // Beyond the outline's rows (or not a number) no edge straddles the
        // point's y, and the walk would count nothing.
        if (rowCount_ == 0 || !(point.y >= minY_ && point.y <= maxY_)) return false;
        const int r = RowOf(point.y);
        unsigned count = 0;
        for (std::uint32_t k = rows_[r].begin, end = rows_[r].end; k < end; ++k)
            count += Crosses(edges_[k].a, edges_[k].b, point.x, point.y);
        return (count & 1u) != 0;
    }

  private:
    // The floor of (y - gridY_) * rowsPerUnit_, clamped to the rows. Monotonic
    // in y (a subtraction, a product with a positive factor and a floor all
    // keep order), so an edge listed in the rows of both its ends is listed
    // in every row between, and the row of any y it straddles is one. The
    // floor of v is at least a whole number k exactly when v is, and between
    // the first and the last row the conversion cuts v down to its floor, so
    // no floor is taken.
    int RowOf(float y) const {
        const float v = (y - gridY_) * rowsPerUnit_;
        if (!(v >= 1.f)) return 0;
        if (v >= static_cast<float>(rowCount_ - 1)) return rowCount_ - 1;
        return static_cast<int>(v);
    }
    // The same test, written the same way, as the walk in IsPointInPolygon.
    static unsigned Crosses(engine::Vec2 a, engine::Vec2 b, float px, float py) {
        const bool straddles = (a.y > py) != (b.y > py);
        const float product = (b.x - a.x) * (py - a.y);
        const bool right = px - a.x < product / (b.y - a.y);
        return static_cast<unsigned>(straddles & right);
    }
    bool WalkContains(engine::Vec2 point) const;

    struct Edge {
        engine::Vec2 a, b;  // from b (the previous point) to a
    };
    // Takes edge e (the same bits) out of rows lo..hi; false when some row
    // does not hold it.
    bool Take(const Edge& e, int lo, int hi);
    // Puts edge e into rows lo..hi; false when some row is full.
    bool Put(const Edge& e, int lo, int hi);
    // A row's edges, edges_[begin, end); the row may grow up to the next
    // row's begin.
    struct Row {
        std::uint32_t begin, end;
    };
    // What Contains reads first, then the rest.
    bool walkAll_ = false;
    // minY_..maxY_ holds every point of the outline (after updates it may
    // hold more); the rows are cut from gridY_ on, over a span a little
    // larger than the outline's when they were built.
    float minY_ = 0, maxY_ = 0, gridY_ = 0, gridTop_ = 0, rowsPerUnit_ = 0;
    int rowCount_ = 0;
    std::vector<Row> rows_;  // rowCount_ + 1, the last one empty at the end of edges_
    std::vector<Edge> edges_;
    std::vector<engine::Vec2> outline_;  // for an outline the rows cannot take
    std::size_t builtFor_ = 0;           // how many points the rows were sized for
    // Working lists of Build, kept for the next one.
    std::vector<int> pointRows_;
};

}  // namespace Kestrelbay::Gameplay
