#include "engine/physics/flat_mesh_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct Soup {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
};

// The start territory: 45 points on a circle of radius 3, 8 degrees apart,
// cut into a fan from the first point (long slivers, like ear clipping).
// With more points, a grown territory's fine outline, many edges to a cell.
Soup StartTerritory(float y = 0, int points = 45) {
    Soup s;
    for (int i = 0; i < points; ++i) {
        float a = 360.f / static_cast<float>(points) * static_cast<float>(i) * math::kDeg2Rad;
        s.vertices.push_back({3 * std::sin(a), y, 3 * std::cos(a)});
    }
    for (int i = 1; i + 1 < points; ++i) s.triangles.insert(s.triangles.end(), {0, i, i + 1});
    return s;
}

// A square ring (outer half size 3, hole half size 1), in eight triangles
// of mixed winding.
Soup Ring() {
    Soup s;
    s.vertices = {{-3, 0, -3}, {3, 0, -3}, {3, 0, 3}, {-3, 0, 3}, {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    s.triangles = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 7, 6, 2, 3, 0, 4, 3, 4, 7};
    return s;
}

// Every triangle with its own three vertices, some repeated, overlapping,
// and degenerate.
Soup Scattered() {
    Soup s;
    auto tri = [&](Vec3 a, Vec3 b, Vec3 c) {
        int n = static_cast<int>(s.vertices.size());
        s.vertices.insert(s.vertices.end(), {a, b, c});
        s.triangles.insert(s.triangles.end(), {n, n + 1, n + 2});
    };
    tri({0, 0, 0}, {2, 0, 0}, {0, 0, 2});
    tri({0, 0, 0}, {0, 0, 2}, {2, 0, 0});  // the same, the other way round
    tri({1, 0, 1}, {4, 0, 1}, {1, 0, 4});  // overlaps the first
    tri({5, 0, 5}, {6, 0, 5}, {7, 0, 5});  // degenerate: adds nothing
    tri({-4, 0, -4}, {-3, 0, -4}, {-4, 0, -3});
    return s;
}

// Reference: the region is the union of the triangles.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    auto cr = [](Vec2 o, Vec2 u, Vec2 v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
    float d1 = cr(a, b, p), d2 = cr(b, c, p), d3 = cr(c, a, p);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos) && cr(a, b, c) != 0;
}
float SegDist(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.f, 1.f);
    return glm::length(a + ab * t - p);
}
// Planar distance from p to the union (0 inside).
float RegionDistance(const Soup& s, Vec2 p) {
    float best = std::numeric_limits<float>::max();
    for (std::size_t t = 0; t + 2 < s.triangles.size(); t += 3) {
        Vec2 v[3];
        for (int k = 0; k < 3; ++k) v[k] = math::XZ(s.vertices[s.triangles[t + k]]);
        float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
        if (area == 0) continue;
        if (InTriangle(p, v[0], v[1], v[2])) return 0;
        for (int k = 0; k < 3; ++k) best = std::min(best, SegDist(p, v[k], v[(k + 1) % 3]));
    }
    return best;
}

FlatMeshShape Build(const Soup& s, Vec3 scale = Vec3(1)) {
    FlatMeshShape f;
    f.Build(s.vertices, s.triangles, scale);
    return f;
}

TEST(FlatMeshShape, OutlinesOfTheTestMeshes) {
    struct Case {
        const char* what;
        Soup soup;
        std::size_t boundaryEdges;
    };
    const Case cases[] = {
        {"a fan of the 45-point start territory keeps its 45 outline edges", StartTerritory(), 45},
        {"a ring keeps its outer and inner outlines", Ring(), 8},
        {"a soup that shares no vertex cancels nothing", Scattered(), 4 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Build(c.soup).boundaryEdgeCount(), c.boundaryEdges);
    }
}

// Inside tests and sphere overlaps agree with the union of the triangles at
// thousands of points (points within 1e-3 of the outline, where float
// rounding decides, are left out).
TEST(FlatMeshShape, AgreesWithTheTrianglesEverywhere) {
    struct Case {
        const char* what;
        Soup soup;
    };
    const Case cases[] = {{"start territory", StartTerritory(0.5f)}, {"ring", Ring()}, {"scattered soup", Scattered()}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-4.5f, 7.5f), rad(0.f, 1.2f), height(-1.5f, 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlatMeshShape f = Build(c.soup);
        const float y = c.soup.vertices[0].y;
        ASSERT_FLOAT_EQ(f.height(), y);
        int inside = 0, outsideNear = 0;
        for (int i = 0; i < 4000; ++i) {
            Vec2 p(coord(rng), coord(rng));
            float d = RegionDistance(c.soup, p);
            if (d > 0 && d < 1e-3f) continue;
            ASSERT_EQ(f.Contains(p), d == 0) << p.x << "," << p.y;
            inside += d == 0;
            // A sphere meets the region when the planar disc where it cuts
            // the plane reaches it.
            float r = rad(rng), dy = height(rng);
            float reach2 = r * r - dy * dy;
            float reach = reach2 > 0 ? std::sqrt(reach2) : -1.f;
            if (reach >= 0 && std::abs(d - reach) < 1e-3f) continue;
            ASSERT_EQ(f.OverlapsSphere(Vec3(p.x, y + dy, p.y), r), reach >= 0 && d <= reach)
                << p.x << "," << p.y << " r=" << r << " dy=" << dy;
            outsideNear += d > 0 && reach >= 0 && d <= reach;
        }
        EXPECT_GT(inside, 100);
        EXPECT_GT(outsideNear, 20);
    }
}

// A mesh known to tile its vertex loop (a territory) is built from the loop
// alone; the region must be the one its triangles give, for either winding.
TEST(FlatMeshShape, AVertexLoopGivesTheRegionOfItsTriangles) {
    Soup clockwise = StartTerritory(0.25f);
    Soup counter = clockwise;
    std::reverse(counter.vertices.begin(), counter.vertices.end());
    Soup fine = StartTerritory(0.25f, 3000);
    // A small polygon with a straight run along its bottom.
    Soup notched = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 0, 1}}, {0, 1, 3, 1, 2, 3}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-3.5f, 5.5f), rad(0.f, 0.6f);
    for (const Soup* soup : {&clockwise, &counter, &notched, &fine}) {
        const FlatMeshShape fromTriangles = Build(*soup);
        FlatMeshShape fromLoop;
        fromLoop.Build(soup->vertices, soup->triangles, Vec3(1), true);
        EXPECT_EQ(fromLoop.boundaryEdgeCount(), fromTriangles.boundaryEdgeCount());
        EXPECT_EQ(fromLoop.height(), fromTriangles.height());
        for (int i = 0; i < 3000; ++i) {
            const Vec2 p(coord(rng), coord(rng));
            ASSERT_EQ(fromLoop.Contains(p), fromTriangles.Contains(p)) << p.x << "," << p.y;
            const Vec3 c(p.x, 0.25f, p.y);
            const float r = rad(rng);
            ASSERT_EQ(fromLoop.OverlapsSphere(c, r), fromTriangles.OverlapsSphere(c, r)) << p.x << "," << p.y;
        }
    }
}

// A shape built again over an old one answers for its new outline only,
// also where it remembers which cells far from the outline are inside: a
// disc, then a ring over the same ground (its middle now a hole) with as
// many edges, so the same grid, then the disc again.
TEST(FlatMeshShape, ARebuiltRegionAnswersForItsNewOutlineOnly) {
    const int n = 400;
    Soup disc = StartTerritory(0, 2 * n);
    Soup ring;
    for (int i = 0; i < n; ++i) {
        float a = 360.f / static_cast<float>(n) * static_cast<float>(i) * math::kDeg2Rad;
        ring.vertices.push_back({3 * std::sin(a), 0, 3 * std::cos(a)});
        ring.vertices.push_back({1.5f * std::sin(a), 0, 1.5f * std::cos(a)});
    }
    for (int i = 0; i < n; ++i) {
        const int o = 2 * i, in = o + 1, o2 = 2 * ((i + 1) % n), in2 = o2 + 1;
        ring.triangles.insert(ring.triangles.end(), {o, o2, in, in, o2, in2});
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-3.5f, 3.5f), rad(0.f, 0.3f);
    FlatMeshShape f;
    for (const Soup* soup : {&disc, &ring, &disc}) {
        f.Build(soup->vertices, soup->triangles);
        int checked = 0;
        for (int i = 0; i < 1500; ++i) {
            const Vec2 p(coord(rng), coord(rng));
            const float r = rad(rng), d = RegionDistance(*soup, p);
            if (std::abs(d - r) < 1e-3f) continue;
            ASSERT_EQ(f.OverlapsSphere(Vec3(p.x, 0, p.y), r), d <= r) << p.x << "," << p.y << " r=" << r;
            ++checked;
        }
        EXPECT_GT(checked, 1000);
        EXPECT_EQ(f.OverlapsSphere({0, 0, 0}, 0.2f), soup == &disc);
    }
}

// The distance a sphere's answer is said to hold for: every centre at the
// same height within it gets the same answer, on coarse and fine outlines,
// holes and soups, far off, near the edges and deep inside.
TEST(FlatMeshShape, AnAnswerHoldsAsFarAsItsKeepSays) {
    const Soup soups[] = {StartTerritory(0.5f), StartTerritory(0.5f, 3000), Ring(), Scattered()};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-6.f, 6.f), rad(0.f, 0.6f), height(-0.7f, 0.7f), unit(0.f, 1.f);
    for (const Soup& soup : soups) {
        const FlatMeshShape f = Build(soup);
        int kept = 0, keptTrue = 0, keptFalse = 0;
        for (int i = 0; i < 3000; ++i) {
            const Vec3 c(coord(rng), f.height() + height(rng), coord(rng));
            const float r = rad(rng);
            float keep = -1;
            const bool answer = f.OverlapsSphere(c, r, 1e-3f, keep);
            ASSERT_EQ(answer, f.OverlapsSphere(c, r, 1e-3f));
            ASSERT_GE(keep, 0.f);
            if (keep == 0) continue;
            ++kept;
            (answer ? keptTrue : keptFalse)++;
            for (int k = 0; k < 20; ++k) {
                // Up to the whole distance (most of the time near its end).
                const float a = unit(rng) * 6.2832f, t = k < 10 ? 1 - 1e-3f * unit(rng) : unit(rng);
                const float d = std::min(keep, 8.f) * t;
                const Vec3 moved(c.x + d * std::cos(a), c.y, c.z + d * std::sin(a));
                ASSERT_EQ(f.OverlapsSphere(moved, r, 1e-3f), answer)
                    << "from " << c.x << "," << c.y << "," << c.z << " r=" << r << " keep=" << keep << " to "
                    << moved.x << "," << moved.z;
            }
        }
        EXPECT_GT(kept, 1000);
        EXPECT_GT(keptTrue, 100);
        EXPECT_GT(keptFalse, 500);
    }
}

TEST(FlatMeshShape, BoxOverlaps) {
    const Soup territory = StartTerritory();
    FlatMeshShape f = Build(territory);
    const Quat none(1, 0, 0, 0);
    struct Case {
        const char* what;
        Vec3 center;
        Quat rotation;
        Vec3 half;
        bool hit;
    };
    const Case cases[] = {
        {"an edge marker on an outline point", {0, 0, 3}, none, Vec3(0.05f), true},
        {"small box well inside", {0.5f, 0, 0.5f}, none, Vec3(0.05f), true},
        {"box just off the outline", {0, 0, 3.06f}, none, Vec3(0.05f), false},
        {"box a hair above the plane", {0, 0.051f, 0}, none, Vec3(0.05f), false},
        {"box resting on the plane", {0, 0.05f, 0}, none, Vec3(0.05f), true},
        {"huge box around the whole territory", {0, 0, 0}, none, Vec3(10), true},
        {"box turned 45 degrees reaches with its corner", {0, 0, 3.1f}, math::Euler(0, 45, 0), Vec3(0.1f), true},
        {"the same box unturned stays clear", {0, 0, 3.1f}, none, Vec3(0.09f), false},
        {"tilted box dipping a corner into the plane", {0, 0.08f, 0}, math::Euler(45, 0, 45), Vec3(0.1f), true},
        {"tilted box above the plane", {0, 0.2f, 0}, math::Euler(45, 0, 45), Vec3(0.1f), false},
        {"far outside", {9, 0, 9}, none, Vec3(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.OverlapsBox(c.center, c.rotation, c.half), c.hit);
    }
    // The tolerance reaches across a gap of its size.
    EXPECT_FALSE(f.OverlapsBox({0, 0, 3.0505f}, none, Vec3(0.05f)));
    EXPECT_TRUE(f.OverlapsBox({0, 0, 3.0505f}, none, Vec3(0.05f), 1e-3f));
}

TEST(FlatMeshShape, HoleScaleAndEmptyMeshes) {
    FlatMeshShape ring = Build(Ring());
    EXPECT_FALSE(ring.Contains({0, 0}));
    EXPECT_FALSE(ring.OverlapsSphere({0, 0, 0}, 0.9f));
    EXPECT_TRUE(ring.OverlapsSphere({0, 0, 0}, 1.01f));
    EXPECT_TRUE(ring.Contains({2, 0}));

    FlatMeshShape scaled = Build(StartTerritory(1), Vec3(2, 3, 2));
    EXPECT_FLOAT_EQ(scaled.height(), 3);
    EXPECT_TRUE(scaled.Contains({0, 5.9f}));
    EXPECT_FALSE(scaled.Contains({0, 6.1f}));

    FlatMeshShape none = Build(Soup{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2, 0, 1, 7}});
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.Contains({0, 0}));
    EXPECT_FALSE(none.OverlapsSphere({0, 0, 0}, 5));
    EXPECT_FALSE(none.OverlapsBox({0, 0, 0}, Quat(1, 0, 0, 0), Vec3(5)));
    EXPECT_FALSE(Build(StartTerritory()).OverlapsSphere({NAN, 0, 0}, 1));
}

}  // namespace
