#include "game/territory/polygon_rows.h"

#include <algorithm>
#include <cmath>

#include "game/territory/capture_geometry.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

namespace {
// About two outline points per row, within bounds: a row then holds a few
// edges for an ordinary outline.
constexpr std::size_t kPointsPerRow = 2;
constexpr int kMaxRows = 1024;
}  // namespace

void PolygonRows::Clear() {
    outline_.clear();
    walkAll_ = false;
    rowCount_ = 0;
    rowStart_.clear();
    edges_.clear();
}

void PolygonRows::Build(std::span<const Vec2> polygon) {
    Clear();
    const std::size_t n = polygon.size();
    if (n == 0) return;
    float lo = INFINITY, hi = -INFINITY;
    bool finite = true;
    for (const Vec2& p : polygon) {
        // Finite: an infinity or a NaN less its own value is no zero.
        finite &= (p.x - p.x == 0.f) & (p.y - p.y == 0.f);
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    minY_ = lo;
    maxY_ = hi;
    const float height = maxY_ - minY_;
    if (!finite || !(height > 0) || !std::isfinite(height)) {
        // Nothing to sort by: every test walks the whole outline.
        outline_.assign(polygon.begin(), polygon.end());
        walkAll_ = true;
        return;
    }
    rowCount_ = static_cast<int>(std::clamp<std::size_t>(n / kPointsPerRow, 1, kMaxRows));
    rowsPerUnit_ = static_cast<float>(rowCount_) / height;
    if (!std::isfinite(rowsPerUnit_)) {
        outline_.assign(polygon.begin(), polygon.end());
        walkAll_ = true;
        return;
    }
    // Each point's row once: the rows are monotonic in y, so an edge's rows
    // run from the lower of its ends' rows to the higher.
    pointRows_.resize(n);
    for (std::size_t i = 0; i < n; ++i) pointRows_[i] = RowOf(polygon[i].y);
    const int* rowOf = pointRows_.data();
    rowStart_.assign(static_cast<std::size_t>(rowCount_) + 1, 0);
    std::uint32_t* start = rowStart_.data();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const int lo = std::min(rowOf[i], rowOf[j]), hi = std::max(rowOf[i], rowOf[j]);
        for (int r = lo; r <= hi; ++r) ++start[r + 1];
    }
    for (int r = 0; r < rowCount_; ++r) start[r + 1] += start[r];
    edges_.resize(rowStart_.back());
    fill_.assign(rowStart_.begin(), rowStart_.end() - 1);
    std::uint32_t* fill = fill_.data();
    Edge* edges = edges_.data();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // From the previous point to this one.
        const Edge e{polygon[i], polygon[j]};
        const int lo = std::min(rowOf[i], rowOf[j]), hi = std::max(rowOf[i], rowOf[j]);
        for (int r = lo; r <= hi; ++r) edges[fill[r]++] = e;
    }
}

bool PolygonRows::WalkContains(Vec2 point) const { return IsPointInPolygon(point, outline_); }

}  // namespace Kestrelbay::Gameplay
