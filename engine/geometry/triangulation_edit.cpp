#include "engine/geometry/triangulation_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/geometry/triangulator.h"

namespace engine {

namespace {

// Twice the signed area of (a, b, c), positive counter-clockwise, in double.
inline double Cross(const Vec2& a, const Vec2& b, const Vec2& c) {
    const double ax = a.x, ay = a.y;
    return (double(b.x) - ax) * (double(c.y) - ay) - (double(b.y) - ay) * (double(c.x) - ax);
}

// Whether the closed segments ab and cd have any point in common. Touching
// counts: the caller wants proof that they stay apart.
bool SegmentsMeet(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d);
    if ((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) return false;
    const double d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    if ((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0)) return false;
    if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0) {
        // On one line: they meet if their extents overlap on both axes.
        return std::max(std::min(a.x, b.x), std::min(c.x, d.x)) <= std::min(std::max(a.x, b.x), std::max(c.x, d.x)) &&
               std::max(std::min(a.y, b.y), std::min(c.y, d.y)) <= std::min(std::max(a.y, b.y), std::max(c.y, d.y));
    }
    return true;
}

// Two segments from the shared corner p to b and to d: they have more than
// p in common only when they run along one line the same way.
bool FoldsBack(const Vec2& p, const Vec2& b, const Vec2& d) {
    if (Cross(p, b, d) != 0) return false;
    return (double(b.x) - p.x) * (double(d.x) - p.x) + (double(b.y) - p.y) * (double(d.y) - p.y) > 0;
}

struct Box {
    float x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// A block of grid cells, both ends included.
struct CellSpan {
    int x0, x1, y0, y1;
};

Box BoxOf(const Vec2& a, const Vec2& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

struct Scratch {
    std::vector<std::uint64_t> rest;       // edges of the land to re-cut, see below
    std::vector<std::uint64_t> ends;       // (corner, neighbour) of each such edge, both ways
    std::vector<int> path;                 // run positions from the kept stretch's first to its last
    std::vector<int> runPos;               // by old corner: its position along the kept stretch
    std::vector<int> newIndex;             // by kept position: its index in the new outline
    std::vector<int> ring;                 // the land to re-cut, as indices into the new outline
    std::vector<Vec2> ringPoints;
    std::vector<int> ringTriangles;
    std::vector<int> fresh;                // the new stretch, as indices into the new outline
    std::vector<int> obstacles;            // pairs of indices: edges the new stretch must not meet
    std::vector<int> cellStart, cellItems, cellFill;
    std::vector<Box> segmentBoxes;         // by segment of the new stretch
    std::vector<CellSpan> segmentCells;
    Triangulator cutter;
};

Scratch& TheScratch() {
    thread_local Scratch s;
    return s;
}

// The new stretch's segments in a uniform grid over their bounds, for the
// crossing tests. Each segment's box and the cells it covers are worked out
// once.
class SegmentGrid {
public:
    SegmentGrid(std::span<const Vec2> points, std::span<const int> chain, Scratch& s)
        : start_(s.cellStart), items_(s.cellItems), fill_(s.cellFill), boxes_(s.segmentBoxes),
          cells_(s.segmentCells) {
        const int segments = static_cast<int>(chain.size()) - 1;
        box_ = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (int i : chain) {
            const Vec2& p = points[i];
            box_ = {std::min(box_.x0, p.x), std::min(box_.y0, p.y), std::max(box_.x1, p.x), std::max(box_.y1, p.y)};
        }
        side_ = std::clamp(static_cast<int>(std::sqrt(double(segments))), 1, 64);
        sx_ = side_ / std::max(double(box_.x1) - box_.x0, 1e-30);
        sy_ = side_ / std::max(double(box_.y1) - box_.y0, 1e-30);
        const auto count = static_cast<std::size_t>(std::max(segments, 0));
        boxes_.resize(count);
        cells_.resize(count);
        start_.assign(static_cast<std::size_t>(side_ * side_) + 1, 0);
        for (int k = 0; k < segments; ++k) {
            const Box b = BoxOf(points[chain[k]], points[chain[k + 1]]);
            boxes_[k] = b;
            const CellSpan c = CellsOf(b);
            cells_[k] = c;
            for (int y = c.y0; y <= c.y1; ++y)
                for (int x = c.x0; x <= c.x1; ++x) ++start_[y * side_ + x + 1];
        }
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        items_.resize(static_cast<std::size_t>(start_.back()));
        fill_.assign(start_.begin(), start_.end() - 1);
        for (int k = 0; k < segments; ++k) {
            const CellSpan& c = cells_[k];
            for (int y = c.y0; y <= c.y1; ++y)
                for (int x = c.x0; x <= c.x1; ++x) items_[fill_[y * side_ + x]++] = k;
        }
    }

    const Box& bounds() const { return box_; }
    const Box& Segment(int k) const { return boxes_[k]; }

    // Calls f(segment) for every segment listed in a cell the box overlaps,
    // until f returns true; returns whether it did.
    template <class F>
    bool Near(const Box& b, F&& f) const {
        return NearCells(CellsOf(b), f);
    }
    // The same for the box of segment k.
    template <class F>
    bool NearSegment(int k, F&& f) const {
        return NearCells(cells_[k], f);
    }

private:
    // Clamped before the conversion: over a stretch without width the scale
    // is huge, and a box off to the side lies far outside any int.
    int Cell(float v, float lo, double scale) const {
        const double at = (double(v) - lo) * scale;
        if (!(at > 0)) return 0;
        return at < side_ - 1 ? static_cast<int>(at) : side_ - 1;
    }
    CellSpan CellsOf(const Box& b) const {
        return {Cell(b.x0, box_.x0, sx_), Cell(b.x1, box_.x0, sx_), Cell(b.y0, box_.y0, sy_),
                Cell(b.y1, box_.y0, sy_)};
    }
    template <class F>
    bool NearCells(const CellSpan& c, F& f) const {
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) {
                const int cell = y * side_ + x;
                for (int i = start_[cell]; i < start_[cell + 1]; ++i)
                    if (f(items_[i])) return true;
            }
        return false;
    }

    std::vector<int>& start_;
    std::vector<int>& items_;
    std::vector<int>& fill_;
    std::vector<Box>& boxes_;
    std::vector<CellSpan>& cells_;
    Box box_{};
    int side_ = 1;
    double sx_ = 1, sy_ = 1;
};

// Whether the new stretch `chain` (a path of indices into `points`) meets
// itself anywhere but at the corners its segments share, or meets one of the
// `obstacles` (pairs of indices) anywhere but at a shared corner.
bool StretchMeets(std::span<const Vec2> points, std::span<const int> chain, std::span<const int> obstacles,
                  Scratch& s) {
    const SegmentGrid grid(points, chain, s);
    const int segments = static_cast<int>(chain.size()) - 1;
    auto meet = [&](int a, int b, int c, int d) {
        // Corners are distinct points here, so shared corners show as shared indices.
        if (a == c && b == d) return true;
        if (a == d && b == c) return true;
        if (a == c) return FoldsBack(points[a], points[b], points[d]);
        if (a == d) return FoldsBack(points[a], points[b], points[c]);
        if (b == c) return FoldsBack(points[b], points[a], points[d]);
        if (b == d) return FoldsBack(points[b], points[a], points[c]);
        return SegmentsMeet(points[a], points[b], points[c], points[d]);
    };
    for (std::size_t o = 0; o + 1 < obstacles.size(); o += 2) {
        const int a = obstacles[o], b = obstacles[o + 1];
        const Box box = BoxOf(points[a], points[b]);
        if (!box.Overlaps(grid.bounds())) continue;
        const bool hit = grid.Near(box, [&](int k) {
            return grid.Segment(k).Overlaps(box) && meet(a, b, chain[k], chain[k + 1]);
        });
        if (hit) return true;
    }
    for (int k = 0; k < segments; ++k) {
        const int a = chain[k], b = chain[k + 1];
        const Box& box = grid.Segment(k);
        const bool hit = grid.NearSegment(k, [&](int j) {
            if (j <= k) return false;
            return grid.Segment(j).Overlaps(box) && meet(a, b, chain[j], chain[j + 1]);
        });
        if (hit) return true;
    }
    return false;
}

// Twice the outline's area, unsigned.
double OutlineArea(std::span<const Vec2> points) {
    double twice = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        twice += (double(points[j].x) - points[i].x) * (double(points[j].y) + points[i].y);
    return std::fabs(twice);
}

// Rounding in double over float corners is far below this.
bool AreasAgree(double outline, double pieces) { return std::fabs(outline - pieces) <= 1e-7 * outline + 1e-12; }

std::uint64_t EdgeKey(int u, int v) {
    return (std::uint64_t(std::uint32_t(u)) << 32) | std::uint32_t(v);
}

}  // namespace

bool CoversOutline(std::span<const Vec2> points, std::span<const int> triangles) {
    const std::size_t n = points.size();
    if (n < 3 || triangles.size() != 3 * (n - 2)) return false;
    for (const Vec2& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    double pieces = 0;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a < 0 || b < 0 || c < 0 || std::size_t(a) >= n || std::size_t(b) >= n || std::size_t(c) >= n) return false;
        const double twice = Cross(points[a], points[b], points[c]);
        if (twice > 0) return false;
        pieces -= twice;
    }
    if (!AreasAgree(OutlineArea(points), pieces)) return false;
    // Triangles that fold over one another can match a crossed outline's
    // area too; only an outline that keeps clear of itself is covered.
    Scratch& s = TheScratch();
    s.fresh.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) s.fresh[i] = static_cast<int>(i);
    s.fresh[n] = 0;
    return !StretchMeets(points, s.fresh, {}, s);
}

bool TriangulateEdit(std::span<const Vec2> points, std::span<const int> oldTriangles, int oldCount,
                     const KeptRun& kept, std::vector<int>& out, std::vector<int>* keptFrom) {
    out.clear();
    const int n = static_cast<int>(points.size());
    const int n0 = oldCount;
    const int count = kept.count;
    if (n < 3 || count < 3 || count > n || count > n0) return false;
    if (kept.oldStart < 0 || kept.oldStart >= n0 || kept.newStart < 0 || kept.newStart >= n) return false;
    if (oldTriangles.size() != 3 * static_cast<std::size_t>(n0 - 2)) return false;
    for (const Vec2& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;

    Scratch& s = TheScratch();
    if (count == n0 && count == n) {
        // The same outline, maybe counted from another point.
        out.resize(oldTriangles.size());
        int* to = out.data();
        for (int i : oldTriangles) {
            if (i < 0 || i >= n0) {
                out.clear();
                return false;
            }
            int j = i - kept.oldStart + kept.newStart;
            j = j < 0 ? j + n : (j >= n ? j - n : j);
            *to++ = j;
        }
        if (keptFrom) {
            keptFrom->resize(oldTriangles.size() / 3);
            for (std::size_t t = 0; t < keptFrom->size(); ++t) (*keptFrom)[t] = static_cast<int>(t);
        }
        return true;
    }
    // The new index of a kept position (or, for count and on, of the points
    // after the kept stretch).
    auto toNew = [&](int k) {
        const int j = kept.newStart + k;
        return j >= n ? j - n : j;
    };

    // Looked up: the position along the kept stretch of every old corner
    // (count or more when it is gone), and the new index of every kept
    // position, each list filled in two straight runs.
    s.runPos.resize(static_cast<std::size_t>(n0));
    s.newIndex.resize(static_cast<std::size_t>(count));
    {
        int* pos = s.runPos.data();
        for (int i = kept.oldStart; i < n0; ++i) pos[i] = i - kept.oldStart;
        for (int i = 0; i < kept.oldStart; ++i) pos[i] = i - kept.oldStart + n0;
        int* to = s.newIndex.data();
        const int straight = std::min(count, n - kept.newStart);
        for (int k = 0; k < straight; ++k) to[k] = kept.newStart + k;
        for (int k = straight; k < count; ++k) to[k] = kept.newStart + k - n;
    }
    const int* posOf = s.runPos.data();
    const int* newOf = s.newIndex.data();

    // Old triangles with all three corners kept stay. The others are gone;
    // their sides between two kept corners bound the land to re-cut, except
    // where two gone triangles share one (it is then inside that land).
    out.resize(oldTriangles.size());
    int* kept3 = out.data();
    int* keptOut = nullptr;
    if (keptFrom) {
        keptFrom->resize(oldTriangles.size() / 3);
        keptOut = keptFrom->data();
    }
    s.rest.clear();
    const auto corners = static_cast<unsigned>(n0);
    for (std::size_t t = 0; t < oldTriangles.size(); t += 3) {
        const int a = oldTriangles[t], b = oldTriangles[t + 1], c = oldTriangles[t + 2];
        // Below zero they wrap round to beyond every corner.
        if ((static_cast<unsigned>(a) >= corners) | (static_cast<unsigned>(b) >= corners) |
            (static_cast<unsigned>(c) >= corners)) {
            out.clear();
            return false;
        }
        const int ka = posOf[a], kb = posOf[b], kc = posOf[c];
        if ((ka < count) & (kb < count) & (kc < count)) {
            kept3[0] = newOf[ka];
            kept3[1] = newOf[kb];
            kept3[2] = newOf[kc];
            kept3 += 3;
            if (keptOut) *keptOut++ = static_cast<int>(t / 3);
            continue;
        }
        const int k[3] = {ka, kb, kc};
        for (int e = 0; e < 3; ++e) {
            const int u = k[e], v = k[(e + 1) % 3];
            if (u < count && v < count) s.rest.push_back(EdgeKey(u, v));
        }
    }
    out.resize(static_cast<std::size_t>(kept3 - out.data()));
    if (keptFrom) keptFrom->resize(out.size() / 3);
    if (out.empty()) return false;
    if (s.rest.empty()) {
        // Nothing was cut away: the new stretch goes in between the last kept
        // corner and the first, which were neighbours.
        if (count != n0) {
            out.clear();
            return false;
        }
        s.rest.push_back(EdgeKey(count - 1, 0));
    } else {
        // Cancel the sides shared by two gone triangles (one each way).
        std::sort(s.rest.begin(), s.rest.end(), [](std::uint64_t x, std::uint64_t y) {
            const auto ux = std::uint32_t(x >> 32), vx = std::uint32_t(x), uy = std::uint32_t(y >> 32),
                       vy = std::uint32_t(y);
            const auto kx = std::pair(std::min(ux, vx), std::max(ux, vx));
            const auto ky = std::pair(std::min(uy, vy), std::max(uy, vy));
            return kx != ky ? kx < ky : x < y;
        });
        std::size_t w = 0;
        for (std::size_t i = 0; i < s.rest.size();) {
            const std::uint64_t e = s.rest[i];
            const std::uint64_t twin = (e << 32) | (e >> 32);
            if (i + 1 < s.rest.size() && s.rest[i + 1] == twin) {
                i += 2;
                continue;
            }
            if (i + 1 < s.rest.size() && s.rest[i + 1] == e) {
                out.clear();  // a side used twice the same way: not a cut of a simple outline
                return false;
            }
            s.rest[w++] = e;
            ++i;
        }
        s.rest.resize(w);
    }

    // Those sides must make one path from the first kept corner to the last.
    s.ends.clear();
    for (std::uint64_t e : s.rest) {
        const auto u = std::uint32_t(e >> 32), v = std::uint32_t(e);
        s.ends.push_back((std::uint64_t(u) << 32) | v);
        s.ends.push_back((std::uint64_t(v) << 32) | u);
    }
    std::sort(s.ends.begin(), s.ends.end());
    auto neighbours = [&](int k) {
        const auto lo = std::lower_bound(s.ends.begin(), s.ends.end(), std::uint64_t(std::uint32_t(k)) << 32);
        auto hi = lo;
        while (hi != s.ends.end() && (*hi >> 32) == std::uint64_t(std::uint32_t(k))) ++hi;
        return std::pair(lo, hi);
    };
    s.path.clear();
    s.path.push_back(0);
    for (int prev = -1, at = 0; at != count - 1;) {
        const auto [lo, hi] = neighbours(at);
        const auto degree = hi - lo;
        if (degree != (at == 0 ? 1 : 2) || s.path.size() > s.rest.size()) {
            out.clear();
            return false;
        }
        int next = static_cast<int>(std::uint32_t(*lo));
        if (next == prev) next = static_cast<int>(std::uint32_t(*(lo + 1)));
        prev = at;
        at = next;
        s.path.push_back(at);
    }
    if (s.path.size() != s.rest.size() + 1 || neighbours(count - 1).second - neighbours(count - 1).first != 1) {
        out.clear();
        return false;
    }

    // The new stretch runs from the last kept corner through the new points
    // to the first kept corner.
    // (toNew(n) wraps round to the first kept corner.)
    s.fresh.resize(static_cast<std::size_t>(n - count + 2));
    for (int k = count - 1, *f = s.fresh.data(); k <= n; ++k) *f++ = toNew(k);

    // It must keep clear of the kept stretch, of the path and of itself. A
    // side of the kept stretch whose two ends lie beyond one side of the new
    // stretch's bounds cannot meet it (StretchMeets would pass it over), so
    // only the others are listed.
    Box bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i : s.fresh) {
        const Vec2& p = points[i];
        bounds = {std::min(bounds.x0, p.x), std::min(bounds.y0, p.y), std::max(bounds.x1, p.x),
                  std::max(bounds.y1, p.y)};
    }
    auto beyond = [&bounds](const Vec2& p) {
        return static_cast<unsigned>(p.x < bounds.x0) | static_cast<unsigned>(p.x > bounds.x1) << 1 |
               static_cast<unsigned>(p.y < bounds.y0) << 2 | static_cast<unsigned>(p.y > bounds.y1) << 3;
    };
    // On the way, the kept stretch's share of the turn checked below.
    auto twice = [&](int from, int to) {
        return (double(points[from].x) - points[to].x) * (double(points[from].y) + points[to].y);
    };
    double keptTurn = 0;
    s.obstacles.clear();
    unsigned from = beyond(points[newOf[0]]);
    for (int k = 0; k + 1 < count; ++k) {
        const int u = newOf[k], v = newOf[k + 1];
        const unsigned to = beyond(points[v]);
        if ((from & to) == 0) {
            s.obstacles.push_back(u);
            s.obstacles.push_back(v);
        }
        from = to;
        keptTurn += twice(u, v);
    }
    for (std::size_t i = 0; i + 1 < s.path.size(); ++i) {
        const int u = s.path[i], v = s.path[i + 1];
        if (v != u + 1 && u != v + 1) {
            s.obstacles.push_back(toNew(u));
            s.obstacles.push_back(toNew(v));
        }
    }
    if (StretchMeets(points, s.fresh, s.obstacles, s)) {
        out.clear();
        return false;
    }

    // The land to re-cut: along the path, then back along the new stretch.
    s.ring.resize(s.path.size() + s.fresh.size() - 2);
    {
        int* r = s.ring.data();
        for (int k : s.path) *r++ = toNew(k);
        for (std::size_t i = 1; i + 1 < s.fresh.size(); ++i) *r++ = s.fresh[i];
    }
    if (s.ring.size() < 3) {
        out.clear();
        return false;
    }
    // It lies beside the kept triangles, not round them: the kept ones
    // (bounded by the kept stretch and the path back) and it (the path, then
    // the new stretch) turn the same way.
    double freshTurn = 0;
    for (std::size_t i = 0; i + 1 < s.path.size(); ++i) {
        const double side = twice(toNew(s.path[i]), toNew(s.path[i + 1]));
        keptTurn -= side;
        freshTurn += side;
    }
    for (std::size_t i = 0; i + 1 < s.fresh.size(); ++i) freshTurn += twice(s.fresh[i], s.fresh[i + 1]);
    if (!(keptTurn * freshTurn > 0)) {
        out.clear();
        return false;
    }
    s.ringPoints.resize(s.ring.size());
    for (std::size_t i = 0; i < s.ring.size(); ++i) s.ringPoints[i] = points[s.ring[i]];
    s.cutter.Run(s.ringPoints, s.ringTriangles);
    const std::size_t keptCount = out.size();
    out.resize(keptCount + s.ringTriangles.size());
    for (std::size_t i = 0; i < s.ringTriangles.size(); ++i) out[keptCount + i] = s.ring[s.ringTriangles[i]];

    // Every corner on the outline, no two triangles overlapping: n - 2 of
    // them, the re-cut land's share included.
    if (s.ringTriangles.size() != 3 * (s.ring.size() - 2) || out.size() != 3 * static_cast<std::size_t>(n - 2)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace engine
