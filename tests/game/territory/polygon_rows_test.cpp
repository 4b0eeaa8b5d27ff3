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

namespace {

// The stretch `kept` of `old` that `now` keeps, found the plain way: the
// longest run of old points that follow one another in both outlines.
engine::KeptRun SplicedOutline(const std::vector<Vec2>& old, std::mt19937& rng, std::vector<Vec2>& now) {
    const int n0 = static_cast<int>(old.size());
    std::uniform_int_distribution<int> at(0, n0 - 1), gone(0, n0 / 3), fresh(0, 40);
    std::uniform_real_distribution<float> jitter(-2.f, 2.f);
    const int first = at(rng), cut = gone(rng), add = fresh(rng);
    // Keep the old points from `first + cut` on round to just before `first`,
    // then the new points, counted from a random place.
    const int count = n0 - cut;
    std::vector<Vec2> loop;
    for (int k = 0; k < count; ++k) loop.push_back(old[(first + cut + k) % n0]);
    const Vec2 from = loop.back(), to = loop.front();
    for (int k = 1; k <= add; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(add + 1);
        loop.push_back(from + (to - from) * t + Vec2(jitter(rng), jitter(rng)));
    }
    const int shift = std::uniform_int_distribution<int>(0, static_cast<int>(loop.size()) - 1)(rng);
    now.assign(loop.begin() + shift, loop.end());
    now.insert(now.end(), loop.begin(), loop.begin() + shift);
    const int newStart = (static_cast<int>(now.size()) - shift) % static_cast<int>(now.size());
    return {(first + cut) % n0, newStart, count};
}

}  // namespace

TEST(PolygonRows, AnUpdatedOutlineAnswersAsOneBuiltFromScratch) {
    // Many captures and cuts in a row, each kept stretch told to Update:
    // after every one the rows answer as rows built anew and as the walk.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<Vec2> outline = RaggedLoop(seed % 3 == 0 ? 60 : 700, seed);
        PolygonRows updated;
        updated.Build(outline);
        for (int step = 0; step < 40; ++step) {
            std::vector<Vec2> next;
            const engine::KeptRun kept = SplicedOutline(outline, rng, next);
            updated.Update(outline, next, kept);
            outline = std::move(next);
            PolygonRows fresh;
            fresh.Build(outline);
            std::vector<Vec2> probes = Probes(outline, seed * 100 + step);
            probes.resize(std::min<std::size_t>(probes.size(), 3000));
            for (const Vec2& p : probes) {
                const bool want = IsPointInPolygon(p, outline);
                ASSERT_EQ(updated.Contains(p), want) << "step " << step << " at " << p.x << ", " << p.y;
                ASSERT_EQ(fresh.Contains(p), want);
            }
        }
    }
}

TEST(PolygonRows, AnUpdateFromOtherRowsOrWithNewPointsNotANumberStillAnswersRight) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}};
    const std::vector<Vec2> other{{10, 10}, {14, 10}, {14, 14}, {10, 14}, {10, 13}, {10, 12}, {10, 11}};
    // The first six points of `square` stay; a new one replaces the last.
    const std::vector<Vec2> grown{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 3}, {0, 2}, {-3, 1}};
    const std::vector<Vec2> broken{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 3}, {0, 2}, {nan, 1}};
    const std::vector<Vec2> tall{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 3}, {0, 2}, {-3, 40}};
    struct Case {
        const char* name;
        const std::vector<Vec2>& builtFrom;
        const std::vector<Vec2>& now;
    };
    const Case cases[] = {
        {"rows of the old outline", square, grown},
        {"rows of another outline", other, grown},
        {"a new point not a number", square, broken},
        {"a new point far past the rows", square, tall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonRows rows;
        rows.Build(c.builtFrom);
        rows.Update(square, c.now, {0, 0, 6});
        for (const Vec2& p : Probes(c.now, 3)) ASSERT_EQ(rows.Contains(p), IsPointInPolygon(p, c.now)) << p.x << ", " << p.y;
    }
}
