#include "engine/geometry/monotone_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "engine/geometry/polygons.h"
#include "engine/geometry/triangulation_edit.h"
#include "engine/geometry/triangulator.h"

using namespace engine;
using namespace geomtest;

namespace {

// A quarter turn, exact in floats: turning a shape round makes its bottom
// corners (where regions start or split) its top ones (where they end or
// meet), and its level edges upright.
std::vector<Vec2> Turned(std::vector<Vec2> v, int quarters) {
    for (int q = 0; q < quarters; ++q) {
        for (Vec2& p : v) p = {-p.y, p.x};
    }
    return v;
}

// A castle wall: merlons of equal height with level tops and level gaps
// between them, so that many corners share a y; every corner's neighbours
// lie on the same level or straight above or below it.
std::vector<Vec2> Battlements(int merlons) {
    const float width = float(2 * merlons - 1);
    std::vector<Vec2> v = {{0, 0}, {width, 0}};
    for (int i = merlons - 1; i >= 0; --i) {
        const float x0 = float(2 * i), x1 = x0 + 1;
        v.push_back({x1, 4});
        v.push_back({x0, 4});
        if (i > 0) {
            v.push_back({x0, 3});
            v.push_back({x0 - 1, 3});
        }
    }
    return v;
}

// A spiral band: a long outline whose regions keep splitting and meeting
// as the sweep goes up through the turns.
std::vector<Vec2> Spiral(int perTurn, int turns, float width) {
    std::vector<Vec2> outer, inner;
    const int n = perTurn * turns;
    for (int i = 0; i <= n; ++i) {
        const double t = 2 * M_PI * i / perTurn;
        const double r = 1 + 2.0 * width * i / perTurn;
        outer.emplace_back(float((r + width) * std::cos(t)), float((r + width) * std::sin(t)));
        inner.emplace_back(float(r * std::cos(t)), float(r * std::sin(t)));
    }
    std::vector<Vec2> v(outer.begin(), outer.end());
    v.insert(v.end(), inner.rbegin(), inner.rend());
    return v;
}

// Noisy circle: long runs of almost collinear corners, as a territory's
// edge has.
std::vector<Vec2> NoisyCircle(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<Vec2> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        const double r = 50 * (1 + 0.002 * noise(rng));
        v.emplace_back(float(r * std::cos(t)), float(r * std::sin(t)));
    }
    return v;
}

std::vector<Shape> SweepShapes() {
    std::vector<Shape> base = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}},
        {"square", Square()},
        {"start territory", StartTerritory()},
        {"star", Star(7, 5, 1)},
        {"comb", Comb(12, 0.2f, 0.5f, 8)},
        {"zigzag", Zigzag(30, 0.8f)},
        {"collinear runs", CollinearRuns()},
        {"battlements", Battlements(9)},
        {"spiral", Spiral(40, 4, 0.3f)},
        {"ribbon", Ribbon(300, 60, 0.15f, 1)},
        {"noisy circle", NoisyCircle(500, 3)},
        {"far from origin", Circle(150, 2, 12000, -9000)},
        {"grid blob", GridBlob(20 + 17 * 3, 3)},
    };
    std::vector<Shape> shapes;
    for (const Shape& s : base) {
        for (int q = 0; q < 4; ++q) {
            const std::string turn = q == 0 ? "" : " turned " + std::to_string(90 * q);
            shapes.push_back({s.name + turn, Turned(s.points, q)});
            shapes.push_back({s.name + turn + " (reversed)", Reversed(Turned(s.points, q))});
        }
    }
    return shapes;
}

// Simple outlines are the sweep's to cut: all of them, exactly, and the same
// land as ear clipping covers.
TEST(MonotoneSweep, CutsSimpleOutlinesExactly) {
    MonotoneSweep sweep;
    Triangulator clipper;
    for (const Shape& s : SweepShapes()) {
        ASSERT_EQ(Pinches(s.points), 0) << s.name;
        std::vector<int> tris;
        ASSERT_TRUE(sweep.Run(s.points, tris)) << s.name;
        const double area = CheckTriangles(s.points, tris, s.name);
        const double expected = std::abs(TwiceArea(s.points)) * 0.5;
        EXPECT_NEAR(area, expected, expected * 1e-6) << s.name;
        EXPECT_EQ(tris.size(), 3 * (DistinctOutline(s.points).size() - 2)) << s.name;
        EXPECT_TRUE(CoversOutline(s.points, tris)) << s.name;
        CheckTiling(s.points, tris, s.name);

        std::vector<int> clipped;
        clipper.ClipEars(s.points, clipped);
        EXPECT_EQ(clipped.size(), tris.size()) << s.name;
        EXPECT_NEAR(CheckTriangles(s.points, clipped, s.name), area, expected * 1e-6) << s.name;
    }
}

// Repeated points in a row are used once, and unusable points left out, as
// the ear clipper does: what is left is cut as the clean outline would be.
TEST(MonotoneSweep, SkipsRepeatsAndNonFinitePoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MonotoneSweep sweep;
    for (const Shape& s : SweepShapes()) {
        std::vector<Vec2> dirty = WithRepeats(s.points);
        dirty.insert(dirty.begin() + 1, Vec2{nan, 1});
        dirty.push_back({inf, 0});
        std::vector<int> tris;
        ASSERT_TRUE(sweep.Run(dirty, tris)) << s.name;
        const double area = CheckTriangles(dirty, tris, s.name);
        const double expected = std::abs(TwiceArea(s.points)) * 0.5;
        EXPECT_NEAR(area, expected, expected * 1e-6) << s.name;
        EXPECT_EQ(tris.size(), 3 * (DistinctOutline(s.points).size() - 2)) << s.name;
        for (int i : tris) EXPECT_TRUE(std::isfinite(dirty[i].x) && std::isfinite(dirty[i].y)) << s.name;
    }
}

// Outlines the sweep turns down, to the ear clipper: crossings, corners on
// another corner's spot or on another's edge, no area. Triangulate() then
// gives what ear clipping gives.
TEST(MonotoneSweep, TurnsDownOutlinesThatAreNotSimple) {
    std::vector<Vec2> pentagram;
    for (int k = 0; k < 5; ++k) {
        const double t = 2 * M_PI * (2 * k % 5) / 5;
        pentagram.emplace_back(float(std::cos(t)), float(std::sin(t)));
    }
    const std::vector<Shape> cases = {
        {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
        {"pentagram", pentagram},
        {"pinched square", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}},
        {"corner to corner", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}},
        {"corner on an edge", {{0, 0}, {4, 0}, {4, 4}, {3, 4}, {2, 0}, {1, 4}, {0, 4}}},
        {"level corner on an edge", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}, {2, 2}, {0, 2.5f}}},
        {"flat", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"there and back", {{0, 0}, {1, 0}, {2, 0}, {1, 0}}},
        {"two points", {{0, 0}, {1, 0}}},
        {"random star of 2000", RandomStar(2000, 7)},  // too many regions side by side
    };
    MonotoneSweep sweep;
    Triangulator clipper;
    for (const Shape& s : cases) {
        for (int q = 0; q < 4; ++q) {
            const std::vector<Vec2> pts = Turned(s.points, q);
            const std::string name = s.name + " turned " + std::to_string(90 * q);
            std::vector<int> tris = {1, 2, 3};
            EXPECT_FALSE(sweep.Run(pts, tris)) << name;
            EXPECT_TRUE(tris.empty()) << name;
            std::vector<int> clipped;
            clipper.ClipEars(pts, clipped);
            EXPECT_EQ(Triangulate(pts), clipped) << name;
        }
    }
}

// A tiny bow tie at the tip of a spike, as outlines rounded to floats have:
// edge 2-3 crosses edge 4-5. The tie is mended as the ear clipper mends it:
// corners 3 and 4 are dropped, the little triangle between the tie's outer
// corners and the first of them met is cut off (2-3-5 in list order, 5-4-2
// the other way round), and the sweep cuts the rest. Any quarter turn, and
// with the tie anywhere in the list.
TEST(MonotoneSweep, MendsATinyBowTieAtASpikeTip) {
    const std::vector<Vec2> spike = {{0, 0}, {4, 0}, {4, 1}, {2, 10}, {2.001f, 10.001f}, {1.999f, 9.98f}};
    const double rest = std::abs(TwiceArea(std::vector<Vec2>{spike[0], spike[1], spike[2], spike[5]}));
    MonotoneSweep sweep;
    for (int q = 0; q < 4; ++q) {
        for (bool reversed : {false, true}) {
            for (int shift = 0; shift < 6; ++shift) {
                std::vector<Vec2> pts = Turned(spike, q);
                if (reversed) std::reverse(pts.begin(), pts.end());
                std::rotate(pts.begin(), pts.begin() + shift, pts.end());
                const std::string name = "turned " + std::to_string(90 * q) + (reversed ? " reversed" : "") +
                                         " from " + std::to_string(shift);
                const double expected =
                    (rest + std::abs(TwiceArea(spike[2], spike[reversed ? 4 : 3], spike[5]))) * 0.5;
                std::vector<int> tris;
                ASSERT_TRUE(sweep.Run(pts, tris)) << name;
                EXPECT_EQ(tris.size(), 9u) << name;
                EXPECT_NEAR(CheckTriangles(pts, tris, name), expected, expected * 1e-6) << name;
                EXPECT_EQ(Triangulate(pts), tris) << name;
            }
        }
    }
}

}  // namespace

// A comb of 70 upright teeth has 70 regions side by side once the sweep is
// among the teeth, more than the sweep keeps: it is turned down, and ear
// clipping still cuts it exactly. On its side the comb is the sweep's.
TEST(MonotoneSweep, LeavesWideCombsToTheEarClipper) {
    const std::vector<Vec2> comb = Comb(70, 0.2f, 0.5f, 8);
    MonotoneSweep sweep;
    std::vector<int> tris;
    for (int q : {0, 2}) {
        const std::vector<Vec2> pts = Turned(comb, q);
        EXPECT_FALSE(sweep.Run(pts, tris)) << q;
        const std::vector<int> cut = Triangulate(pts);
        EXPECT_EQ(cut.size(), 3 * (pts.size() - 2)) << q;
        CheckTiling(pts, cut, "upright comb");
    }
    for (int q : {1, 3}) {
        const std::vector<Vec2> pts = Turned(comb, q);
        EXPECT_TRUE(sweep.Run(pts, tris)) << q;
        EXPECT_TRUE(CoversOutline(pts, tris)) << q;
    }
}
