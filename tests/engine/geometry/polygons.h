#pragma once
// Outlines shared by the geometry tests, and checks on triangulations.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"

namespace geomtest {

using engine::Vec2;

// A named outline, for tables of cases.
struct Shape {
    std::string name;
    std::vector<Vec2> points;
};

// Twice the signed shoelace area; positive counter-clockwise (x right, y up).
inline double TwiceArea(std::span<const Vec2> pts) {
    double s = 0;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2& p = pts[i];
        const Vec2& q = pts[(i + 1) % n];
        s += double(p.x) * q.y - double(q.x) * p.y;
    }
    return s;
}

inline double TwiceArea(const Vec2& a, const Vec2& b, const Vec2& c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

inline std::vector<Vec2> Reversed(std::vector<Vec2> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

inline std::vector<Vec2> Square(float side = 1) { return {{0, 0}, {0, side}, {side, side}, {side, 0}}; }

// The start territory: radius 3, p_i = 3 (sin 8i deg, cos 8i deg), clockwise.
inline std::vector<Vec2> StartTerritory() {
    std::vector<Vec2> v;
    for (int i = 0; i < 45; ++i) {
        const float t = 8.f * i * engine::math::kDeg2Rad;
        v.emplace_back(3.f * std::sin(t), 3.f * std::cos(t));
    }
    return v;
}

inline std::vector<Vec2> Circle(int n, float r, float cx = 0, float cy = 0) {
    std::vector<Vec2> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        v.emplace_back(cx + r * std::cos(t), cy + r * std::sin(t));
    }
    return v;
}

inline std::vector<Vec2> Star(int spikes, float outer, float inner) {
    std::vector<Vec2> v;
    for (int i = 0; i < 2 * spikes; ++i) {
        const double t = M_PI * i / spikes;
        const float r = i % 2 ? inner : outer;
        v.emplace_back(r * std::cos(t), r * std::sin(t));
    }
    return v;
}

// A comb: a spine along the bottom with `teeth` tall thin teeth standing on
// it, counter-clockwise.
inline std::vector<Vec2> Comb(int teeth, float toothWidth, float gap, float toothHeight) {
    const float pitch = toothWidth + gap;
    const float width = teeth * pitch - gap;
    std::vector<Vec2> out;
    out.emplace_back(0, 0);
    out.emplace_back(width, 0);
    for (int i = teeth - 1; i >= 0; --i) {
        const float x0 = i * pitch, x1 = x0 + toothWidth;
        if (i < teeth - 1) out.emplace_back(x1, 1);
        out.emplace_back(x1, 1 + toothHeight);
        out.emplace_back(x0, 1 + toothHeight);
        if (i > 0) out.emplace_back(x0, 1);
    }
    return out;
}

// A zigzag band: teeth on top and bottom, every corner concave or convex.
inline std::vector<Vec2> Zigzag(int teeth, float amplitude) {
    std::vector<Vec2> v;
    for (int i = 0; i <= 2 * teeth; ++i) v.emplace_back(float(i), (i % 2 ? amplitude : 0.f) + 1.f);
    for (int i = 2 * teeth; i >= 0; --i) v.emplace_back(float(i), (i % 2 ? -amplitude : 0.f) - 1.f);
    return Reversed(v);
}

// A rectangle whose edges carry runs of evenly spaced, exactly collinear
// points, and a notch with collinear points too.
inline std::vector<Vec2> CollinearRuns() {
    std::vector<Vec2> v;
    for (int i = 0; i < 10; ++i) v.emplace_back(float(i), 0.f);
    for (int i = 0; i < 4; ++i) v.emplace_back(10.f, float(i));
    for (int i = 10; i > 6; --i) v.emplace_back(float(i), 4.f);
    v.emplace_back(6.f, 2.f);
    v.emplace_back(5.f, 2.f);
    v.emplace_back(4.f, 2.f);
    for (int i = 4; i > 0; --i) v.emplace_back(float(i), 4.f);
    for (int i = 4; i > 0; --i) v.emplace_back(0.f, float(i));
    return v;
}

// Every point of `v` doubled or tripled in place, and the first repeated at
// the end.
inline std::vector<Vec2> WithRepeats(const std::vector<Vec2>& v) {
    std::vector<Vec2> out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        out.push_back(v[i]);
        for (std::size_t k = 0; k < i % 3; ++k) out.push_back(v[i]);
    }
    out.push_back(v.front());
    return out;
}

// A thin ribbon along a gentle curve, jittered a little across its length:
// long, thin, concave where it bends, nearly collinear everywhere, like a
// trail spliced onto a territory.
inline std::vector<Vec2> Ribbon(int samples, float length, float halfWidth, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-0.1f * halfWidth, 0.1f * halfWidth);
    std::vector<Vec2> left, right;
    for (int i = 0; i < samples; ++i) {
        const float t = length * i / (samples - 1);
        const Vec2 c(t, 3.f * std::sin(t / 7.f));
        const Vec2 d = engine::math::Normalized(Vec2(1.f, 3.f / 7.f * std::cos(t / 7.f)));
        const Vec2 nrm(-d.y, d.x);
        left.push_back(c + nrm * (halfWidth + jitter(rng)));
        right.push_back(c - nrm * (halfWidth + jitter(rng)));
    }
    std::vector<Vec2> v(left.begin(), left.end());
    v.insert(v.end(), right.rbegin(), right.rend());
    return v;
}

// A round territory with a long thin arm spliced in: the arm leaves the
// circle, runs out with many nearly-collinear points, and comes back.
inline std::vector<Vec2> Lollipop(int circlePoints, int armPoints, float radius, float armLength,
                                  float armHalfWidth, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-armHalfWidth * 0.05f, armHalfWidth * 0.05f);
    const double gap = std::asin(armHalfWidth / radius);
    std::vector<Vec2> v;
    for (int i = 0; i < circlePoints; ++i) {
        const double t = gap + (2 * M_PI - 2 * gap) * i / (circlePoints - 1);
        v.emplace_back(radius * std::cos(t), radius * std::sin(t));
    }
    // Back along the lower side of the arm (y < 0) and out along the upper.
    const float x0 = radius * std::cos(gap);
    for (int i = 1; i <= armPoints; ++i) {
        v.emplace_back(x0 + armLength * i / armPoints, -armHalfWidth + jitter(rng));
    }
    for (int i = armPoints; i >= 1; --i) {
        v.emplace_back(x0 + armLength * i / armPoints, armHalfWidth + jitter(rng));
    }
    return v;
}

// Star-shaped about the origin: one point per angular slot, random radius.
inline std::vector<Vec2> RandomStar(int n, unsigned seed, float minR = 0.1f, float maxR = 1.f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> slot(0.05, 0.95);
    std::uniform_real_distribution<float> radius(minR, maxR);
    std::vector<Vec2> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * (i + slot(rng)) / n;
        const float r = radius(rng);
        v.emplace_back(r * std::cos(t), r * std::sin(t));
    }
    return v;
}

// The outline of a random blob of grid cells, grown one cell at a time like a
// territory: every corner on the unit grid, long collinear runs, and corners
// where two cells meet diagonally visited twice (the outline touches itself
// there). Holes are filled. Counter-clockwise. Returns empty if the outline
// does not come out as a single loop.
inline std::vector<Vec2> GridBlob(int cells, unsigned seed) {
    const int size = 2 * static_cast<int>(std::sqrt(double(cells))) + 8;
    std::vector<char> in(size * size, 0);
    auto at = [&](int x, int y) -> char& { return in[y * size + x]; };
    std::mt19937 rng(seed);
    std::vector<std::pair<int, int>> grown = {{size / 2, size / 2}};
    at(size / 2, size / 2) = 1;
    const int dx[] = {1, 0, -1, 0}, dy[] = {0, 1, 0, -1};
    while (static_cast<int>(grown.size()) < cells) {
        // Mostly carry on from the newest cell, so the blob grows snaking
        // arms that brush against each other, as trails do.
        const bool carryOn = std::uniform_int_distribution<int>(0, 9)(rng) < 8;
        const auto [x, y] =
            carryOn ? grown.back() : grown[std::uniform_int_distribution<std::size_t>(0, grown.size() - 1)(rng)];
        const int d = std::uniform_int_distribution<int>(0, 3)(rng);
        const int nx = x + dx[d], ny = y + dy[d];
        if (nx < 2 || ny < 2 || nx >= size - 2 || ny >= size - 2 || at(nx, ny)) continue;
        at(nx, ny) = 1;
        grown.emplace_back(nx, ny);
    }
    // Fill holes: whatever the outside cannot reach is inside. The outside
    // may slip between two cells that touch only at a corner, which is where
    // the outline comes to touch itself.
    std::vector<char> outside(size * size, 0);
    std::vector<std::pair<int, int>> stack = {{0, 0}};
    outside[0] = 1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (int d = 0; d < 8; ++d) {
            const int ddx[] = {1, 1, 0, -1, -1, -1, 0, 1}, ddy[] = {0, 1, 1, 1, 0, -1, -1, -1};
            const int nx = x + ddx[d], ny = y + ddy[d];
            if (nx < 0 || ny < 0 || nx >= size || ny >= size || at(nx, ny) || outside[ny * size + nx]) continue;
            outside[ny * size + nx] = 1;
            stack.emplace_back(nx, ny);
        }
    }
    for (int i = 0; i < size * size; ++i) in[i] = !outside[i];
    // Edges with the blob on their left, keyed by their start corner.
    std::multimap<std::pair<int, int>, std::pair<int, int>> edges;
    for (int y = 1; y < size - 1; ++y) {
        for (int x = 1; x < size - 1; ++x) {
            if (!at(x, y)) continue;
            if (!at(x, y - 1)) edges.insert({{x, y}, {x + 1, y}});
            if (!at(x + 1, y)) edges.insert({{x + 1, y}, {x + 1, y + 1}});
            if (!at(x, y + 1)) edges.insert({{x + 1, y + 1}, {x, y + 1}});
            if (!at(x - 1, y)) edges.insert({{x, y + 1}, {x, y}});
        }
    }
    const std::size_t total = edges.size();
    std::vector<Vec2> out;
    auto e = edges.begin();  // start where the outline passes only once
    while (e != edges.end() && edges.count(e->first) != 1) ++e;
    if (e == edges.end()) return {};
    const std::pair<int, int> start = e->first;
    std::pair<int, int> from = e->first, to = e->second;
    edges.erase(e);
    out.emplace_back(float(from.first), float(from.second));
    while (to != start) {
        // Where two ways lead on (two cells meeting at a corner), turn left
        // and stay with the cell: the outline then touches itself there
        // without crossing over.
        const int ix = to.first - from.first, iy = to.second - from.second;
        auto [lo, hi] = edges.equal_range(to);
        if (lo == hi) return {};
        auto best = lo;
        int bestTurn = -2;
        for (auto it = lo; it != hi; ++it) {
            const int ox = it->second.first - to.first, oy = it->second.second - to.second;
            const int cross = ix * oy - iy * ox;  // -1 right, 0 straight, 1 left
            if (cross > bestTurn) {
                bestTurn = cross;
                best = it;
            }
        }
        from = to;
        to = best->second;
        edges.erase(best);
        out.emplace_back(float(from.first), float(from.second));
    }
    if (out.size() != total) return {};
    return out;
}

// How many points of the outline are visited more than once.
inline int Pinches(std::span<const Vec2> pts) {
    std::map<std::pair<float, float>, int> seen;
    int extra = 0;
    for (const Vec2& p : pts) extra += seen[{p.x, p.y}]++ > 0;
    return extra;
}

// The outline as the triangulator sees it: indices of the points kept after
// dropping repeats of the previous point.
inline std::vector<int> DistinctOutline(std::span<const Vec2> pts) {
    std::vector<int> ids;
    for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
        if (!ids.empty() && pts[ids.back()] == pts[i]) continue;
        ids.push_back(i);
    }
    while (ids.size() > 1 && pts[ids.back()] == pts[ids.front()]) ids.pop_back();
    return ids;
}

// Indices in range, every triangle strictly clockwise. Returns the summed
// (positive) area.
inline double CheckTriangles(std::span<const Vec2> pts, const std::vector<int>& tris, const std::string& what) {
    EXPECT_EQ(tris.size() % 3, 0u) << what;
    double area = 0;
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const int i = tris[t + k];
            if (i < 0 || i >= static_cast<int>(pts.size())) {
                ADD_FAILURE() << what << ": index " << i << " out of range";
                return area;
            }
        }
        const double a = TwiceArea(pts[tris[t]], pts[tris[t + 1]], pts[tris[t + 2]]);
        EXPECT_LT(a, 0) << what << ": triangle " << t / 3 << " is not clockwise";
        area -= a * 0.5;
    }
    return area;
}

// The triangles tile the outline: each outline edge is used once, along the
// clockwise direction, and every other edge once each way. Corners are told
// apart by position, so that an outline touching itself at a point may use
// either copy of it.
inline void CheckTiling(std::span<const Vec2> pts, const std::vector<int>& tris, const std::string& what) {
    std::map<std::pair<float, float>, int> where;
    std::vector<int> weld(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        weld[i] = where.emplace(std::pair{pts[i].x, pts[i].y}, static_cast<int>(i)).first->second;
    }
    const std::vector<int> ring = DistinctOutline(pts);
    const bool clockwise = TwiceArea(pts) < 0;
    std::map<std::pair<int, int>, int> directed;
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
        for (int k = 0; k < 3; ++k) ++directed[{weld[tris[t + k]], weld[tris[t + (k + 1) % 3]]}];
    }
    std::map<std::pair<int, int>, bool> outline;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        int a = weld[ring[i]], b = weld[ring[(i + 1) % n]];
        if (!clockwise) std::swap(a, b);
        outline[{a, b}] = true;
        EXPECT_EQ(directed.count({a, b}), 1u) << what << ": outline edge " << a << "-" << b << " not used";
    }
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << what << ": edge " << edge.first << "-" << edge.second << " used " << count << "x";
        if (!outline.count(edge)) {
            EXPECT_EQ(directed.count({edge.second, edge.first}), 1u)
                << what << ": inner edge " << edge.first << "-" << edge.second << " has no twin";
        }
    }
}

}  // namespace geomtest
