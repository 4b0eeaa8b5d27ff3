#include "game/territory/polygon_rows.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/territory/capture_geometry.h"

using engine::Vec2;
using Kestrelbay::Gameplay::IsPointInPolygon;
using Kestrelbay::Gameplay::PolygonRows;

namespace {

// A ragged loop round the origin, the way a territory grows: radii that
// jump, points that repeat, runs along one row.
std::vector<Vec2> RaggedLoop(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> radius(1.f, 9.f);
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        const float r = radius(rng);
        out.emplace_back(3.3f + r * std::sin(a), -7.1f + r * std::cos(a));
        if (i % 17 == 5) out.push_back(out.back());                          // a repeated point
        if (i % 23 == 9) out.emplace_back(out.back().x + 0.7f, out.back().y);  // a level edge
    }
    return out;
}

// Points all over and round the outline: on its vertices, on the rows of
// its vertices, between them, and well outside.
std::vector<Vec2> Probes(const std::vector<Vec2>& poly, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-12.f, 18.f), v(-20.f, 5.f);
    std::vector<Vec2> out;
    for (const Vec2& p : poly) {
        out.push_back(p);
        out.emplace_back(u(rng), p.y);
        out.emplace_back(p.x, std::nextafter(p.y, INFINITY));
        out.emplace_back(p.x - 0.01f, std::nextafter(p.y, -INFINITY));
    }
    for (int i = 0; i < 4000; ++i) out.emplace_back(u(rng), v(rng));
    return out;
}

}  // namespace

TEST(PolygonRows, AnswersExactlyAsTheWalkOverTheWholeOutline) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Vec2> polygon;
    };
    const Case cases[] = {
        {"small territory", RaggedLoop(45, 1)},
        {"grown territory", RaggedLoop(900, 2)},
        {"large territory", RaggedLoop(5000, 3)},
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"self-crossing", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}},
        {"flat", {{0, 1}, {5, 1}, {2, 1}}},
        {"one point", {{1, 1}}},
        {"a point not a number", {{0, 0}, {4, 0}, {nan, 4}, {0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonRows rows;
        rows.Build(c.polygon);
        int inside = 0;
        for (const Vec2& p : Probes(c.polygon, 7)) {
            const bool want = IsPointInPolygon(p, c.polygon);
            ASSERT_EQ(rows.Contains(p), want) << p.x << ", " << p.y;
            inside += want;
        }
        EXPECT_FALSE(rows.Contains({0, nan}));
        if (c.polygon.size() >= 4 && std::isfinite(c.polygon[2].x)) {
            EXPECT_GT(inside, 0) << "the probes reach inside";
        }
    }
}

TEST(PolygonRows, FollowsARebuiltOutlineAndHoldsNothingWhenEmpty) {
    PolygonRows rows;
    EXPECT_FALSE(rows.Contains({0, 0}));
    rows.Build(std::vector<Vec2>{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    EXPECT_TRUE(rows.Contains({0, 0}));
    rows.Build(std::vector<Vec2>{{5, 5}, {7, 5}, {7, 7}, {5, 7}});
    EXPECT_FALSE(rows.Contains({0, 0}));
    EXPECT_TRUE(rows.Contains({6, 6}));
    rows.Build({});
    EXPECT_FALSE(rows.Contains({6, 6}));
}
