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
// same to the last bit.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace Kestrelbay::Gameplay {

class PolygonRows {
  public:
    void Build(std::span<const engine::Vec2> polygon);
    void Clear();
    bool Contains(engine::Vec2 point) const;

  private:
    int RowOf(float y) const;

    struct Edge {
        engine::Vec2 a, b;  // from b (the previous point) to a
    };
    std::vector<engine::Vec2> outline_;  // for an outline the rows cannot take
    bool walkAll_ = false;
    float minY_ = 0, maxY_ = 0, rowsPerUnit_ = 0;
    int rowCount_ = 0;
    std::vector<std::uint32_t> rowStart_;  // rowCount_ + 1 offsets into edges_
    std::vector<Edge> edges_;
    // Working lists of Build, kept for the next one.
    std::vector<int> pointRows_;
    std::vector<std::uint32_t> fill_;
};

}  // namespace Kestrelbay::Gameplay
