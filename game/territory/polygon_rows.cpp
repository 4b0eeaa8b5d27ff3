#include "game/territory/polygon_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/territory/capture_geometry.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

namespace {
// About two outline points per row, within bounds: a row then holds a few
// edges for an ordinary outline.
constexpr std::size_t kPointsPerRow = 2;
constexpr int kMaxRows = 1024;
// The rows reach this share of the outline's height past it on either
// side, so that an outline that grows a little still fits them.
constexpr float kGridMargin = 1.f / 16;

bool Finite(const Vec2& p) { return (p.x - p.x == 0.f) & (p.y - p.y == 0.f); }

bool SameBits(const void* x, const void* y, std::size_t size) { return std::memcmp(x, y, size) == 0; }
}  // namespace

void PolygonRows::Clear() {
    outline_.clear();
    walkAll_ = false;
    rowCount_ = 0;
    rows_.clear();
    edges_.clear();
    builtFor_ = 0;
}

void PolygonRows::Build(std::span<const Vec2> polygon) {
    Clear();
    const std::size_t n = polygon.size();
    if (n == 0) return;
    float lo = INFINITY, hi = -INFINITY;
    bool finite = true;
    for (const Vec2& p : polygon) {
        // Finite: an infinity or a NaN less its own value is no zero.
        finite &= Finite(p);
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    minY_ = lo;
    maxY_ = hi;
    const float height = maxY_ - minY_;
    const float margin = height * kGridMargin;
    gridY_ = lo - margin;
    gridTop_ = hi + margin;
    const float span = gridTop_ - gridY_;
    if (!finite || !(height > 0) || !std::isfinite(span)) {
        // Nothing to sort by: every test walks the whole outline.
        outline_.assign(polygon.begin(), polygon.end());
        walkAll_ = true;
        return;
    }
    rowCount_ = static_cast<int>(std::clamp<std::size_t>(n / kPointsPerRow, 1, kMaxRows));
    rowsPerUnit_ = static_cast<float>(rowCount_) / span;
    if (!std::isfinite(rowsPerUnit_)) {
        outline_.assign(polygon.begin(), polygon.end());
        walkAll_ = true;
        rowCount_ = 0;
        return;
    }
    builtFor_ = n;
    // Each point's row once: the rows are monotonic in y, so an edge's rows
    // run from the lower of its ends' rows to the higher.
    pointRows_.resize(n);
    for (std::size_t i = 0; i < n; ++i) pointRows_[i] = RowOf(polygon[i].y);
    const int* rowOf = pointRows_.data();
    // Counts first (in `end`), then each row's room: its edges and a few
    // more for the updates to come.
    rows_.assign(static_cast<std::size_t>(rowCount_) + 1, Row{0, 0});
    Row* rows = rows_.data();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const int lo = std::min(rowOf[i], rowOf[j]), hi = std::max(rowOf[i], rowOf[j]);
        for (int r = lo; r <= hi; ++r) ++rows[r].end;
    }
    std::uint32_t at = 0;
    for (int r = 0; r < rowCount_; ++r) {
        const std::uint32_t count = rows[r].end;
        rows[r] = {at, at};
        at += count + count / 2 + 8;
    }
    rows[rowCount_] = {at, at};
    edges_.resize(at);
    Edge* edges = edges_.data();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // From the previous point to this one.
        const Edge e{polygon[i], polygon[j]};
        const int lo = std::min(rowOf[i], rowOf[j]), hi = std::max(rowOf[i], rowOf[j]);
        for (int r = lo; r <= hi; ++r) edges[rows[r].end++] = e;
    }
}

bool PolygonRows::Take(const Edge& e, int lo, int hi) {
    Edge* edges = edges_.data();
    for (int r = lo; r <= hi; ++r) {
        Row& row = rows_[r];
        std::uint32_t k = row.begin;
        while (k < row.end && !SameBits(&edges[k], &e, sizeof(Edge))) ++k;
        if (k == row.end) return false;
        // Only the parity of a row's crossings counts: the order of its
        // edges does not matter.
        edges[k] = edges[--row.end];
    }
    return true;
}

bool PolygonRows::Put(const Edge& e, int lo, int hi) {
    for (int r = lo; r <= hi; ++r) {
        Row& row = rows_[r];
        if (row.end == rows_[r + 1].begin) return false;
        edges_[row.end++] = e;
    }
    return true;
}

void PolygonRows::Update(std::span<const Vec2> old, std::span<const Vec2> polygon, const KeptRun& kept) {
    const int n0 = static_cast<int>(old.size()), n = static_cast<int>(polygon.size());
    const int count = kept.count;
    // Rows sized for far fewer or far more points, or an edit that changes
    // most of the outline, are built afresh.
    const bool fits = !walkAll_ && rowCount_ > 0 && n0 >= 3 && n >= 3 && count >= 2 && count <= n0 &&
                      count <= n && kept.oldStart >= 0 && kept.oldStart < n0 && kept.newStart >= 0 &&
                      kept.newStart < n && 4 * static_cast<std::size_t>(n) >= 3 * builtFor_ &&
                      2 * static_cast<std::size_t>(n) <= 3 * builtFor_ && 2 * (n0 - count + n - count) <= n;
    if (!fits) {
        Build(polygon);
        return;
    }
    // The new points must be finite and within the rows' span.
    float lo = minY_, hi = maxY_;
    for (int k = count; k < n; ++k) {
        const int i = kept.newStart + k < n ? kept.newStart + k : kept.newStart + k - n;
        const Vec2& p = polygon[i];
        if (!Finite(p) || !(p.y >= gridY_ && p.y <= gridTop_)) {
            Build(polygon);
            return;
        }
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    // The edge into point k of a stretch (counted from its start) stays
    // when k is 1 .. count - 1: it joins two kept points. The others, into
    // the first kept point and into every point past the stretch, went or
    // came.
    auto edgeInto = [](std::span<const Vec2> outline, int start, int k, Edge& e) {
        const int size = static_cast<int>(outline.size());
        const int i = start + k < size ? start + k : start + k - size;
        const int j = i == 0 ? size - 1 : i - 1;
        e = {outline[i], outline[j]};
    };
    auto rowsOf = [this](const Edge& e, int& r0, int& r1) {
        const int ra = RowOf(e.a.y), rb = RowOf(e.b.y);
        r0 = std::min(ra, rb);
        r1 = std::max(ra, rb);
    };
    Edge e;
    int r0, r1;
    for (int k = 0; k < n0; k = k == 0 ? count : k + 1) {
        edgeInto(old, kept.oldStart, k, e);
        rowsOf(e, r0, r1);
        if (!Take(e, r0, r1)) {
            Build(polygon);
            return;
        }
    }
    for (int k = 0; k < n; k = k == 0 ? count : k + 1) {
        edgeInto(polygon, kept.newStart, k, e);
        rowsOf(e, r0, r1);
        if (!Put(e, r0, r1)) {
            Build(polygon);
            return;
        }
    }
    minY_ = lo;
    maxY_ = hi;
}

bool PolygonRows::WalkContains(Vec2 point) const { return IsPointInPolygon(point, outline_); }

}  // namespace Kestrelbay::Gameplay
