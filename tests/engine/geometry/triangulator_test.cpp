/*
 * Checks the cutting of outlines into triangles by running it over fixed, random and degenerate
 * shapes, then testing the returned index list. Where an outline can be covered, a test usually
 * sums the triangle areas through CheckTriangles, compares them with half of TwiceArea, checks the
 * number of indices, and passes the result to CheckTiling. SimpleShapes supplies the common
 * outlines, and ExpectExactCover holds that sequence of checks for several tests. Outlines that
 * cross themselves get weaker checks, because no exact area or count is defined for them.
 */
#include "engine/geometry/triangulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/geometry/polygons.h"

using namespace engine;
using namespace geomtest;

namespace {

// Gives 13 outlines and then the same 13 running the other way, 26 in all, so each test that loops
// over them covers both directions.
std::vector<Shape> SimpleShapes() {
    std::vector<Shape> shapes = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}},
        {"square", Square()},
        {"start territory", StartTerritory()},
        {"circle 200", Circle(200, 10, 5, -3)},
        {"star", Star(7, 5, 1)},
        {"sharp star", Star(40, 50, 0.5f)},
        {"comb", Comb(12, 0.2f, 0.5f, 8)},
        {"zigzag", Zigzag(30, 0.8f)},
        {"collinear runs", CollinearRuns()},
        {"ribbon", Ribbon(300, 60, 0.15f, 1)},
        {"long ribbon", Ribbon(3000, 400, 0.05f, 2)},
        {"lollipop", Lollipop(90, 400, 3, 40, 0.1f, 3)},
        {"far from origin", Circle(150, 2, 12000, -9000)},
    };
    // The size is read before the loop because the loop appends to the same vector; testing
    // against shapes.size() would never end.
    const std::size_t count = shapes.size();
    for (std::size_t i = 0; i < count; ++i) {
        shapes.push_back({shapes[i].name + " (reversed)", Reversed(shapes[i].points)});
    }
    return shapes;
}

// Area, count and tiling are checked together because overlaps and gaps can cancel out in the area
// alone. The area tolerance is relative, so it suits shapes of any size. Pass `distinct` as true
// only for outlines without repeated points; it makes the count apply to the full list.
void ExpectExactCover(const Shape& s, bool distinct) {
    const std::vector<int> tris = Triangulate(s.points);
    const double area = CheckTriangles(s.points, tris, s.name);
    const double expected = std::abs(TwiceArea(s.points)) * 0.5;
    EXPECT_NEAR(area, expected, expected * 1e-6) << s.name;
    // A simple outline of n corners splits into n - 2 triangles: a square has 4 corners, so 2
    // triangles and 6 indices. Counting distinct corners keeps this true when points are repeated.
    const std::size_t corners = DistinctOutline(s.points).size();
    EXPECT_EQ(tris.size(), 3 * (corners - 2)) << s.name;
    if (distinct) {
        EXPECT_EQ(corners, s.points.size()) << s.name;
    }
    CheckTiling(s.points, tris, s.name);
}

TEST(Triangulator, SimpleShapesAreTiledExactly) {
    for (const Shape& s : SimpleShapes()) ExpectExactCover(s, true);
}

TEST(Triangulator, RepeatedPointsAreUsedOnce) {
    for (const Shape& s : SimpleShapes()) {
        Shape repeated{s.name + " with repeats", WithRepeats(s.points)};
        ExpectExactCover(repeated, false);
    }
}

// Outlines that touch themselves at a point (a territory grown round until it
// meets itself) are still covered exactly.
TEST(Triangulator, PinchedOutlinesAreTiled) {
    // Three lobes that meet at the origin, which is listed once per lobe: 9 points with 2 pinches,
    // leaving 9 - 2 - 4 = 3 triangles, one per lobe.
    std::vector<Vec2> flower;
    for (int k = 0; k < 3; ++k) {
        const double t = 2 * M_PI * k / 3;
        flower.emplace_back(0.f, 0.f);
        flower.emplace_back(2 * std::cos(t - 0.4), 2 * std::sin(t - 0.4));
        flower.emplace_back(2 * std::cos(t + 0.4), 2 * std::sin(t + 0.4));
    }
    std::vector<Vec2> bigPinch = Circle(120, 5);  // a circle touching a smaller one
    std::vector<Vec2> small = Circle(80, 2, 7, 0);
    // Copying the point makes both circles share identical coordinates, so they truly touch
    // instead of nearly touching.
    small[40] = bigPinch[0];
    // The walk leaves the big circle at its first point, goes round the small one from point 40
    // back to point 40, then resumes. That adds 81 points to 120; one adjacent repeat drops out,
    // leaving 200 corners and 200 - 2 - 2 = 196 triangles, which is 118 + 78 for the circles cut
    // separately.
    bigPinch.insert(bigPinch.begin() + 1, small.begin() + 40, small.end());
    bigPinch.insert(bigPinch.begin() + 1 + 40, small.begin(), small.begin() + 41);
    struct Case {
        Shape shape;
        int pinches;
    };
    const std::vector<Case> cases = {
        {{"pinched square", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}}, 1},
        {{"corner to corner", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}}, 1},
        {{"three lobes", flower}, 2},
        {{"circles touching", bigPinch}, 1},
    };
    for (const Case& c : cases) {
        for (bool reverse : {false, true}) {
            const std::vector<Vec2> pts = reverse ? Reversed(c.shape.points) : c.shape.points;
            const std::vector<int> tris = Triangulate(pts);
            const double area = CheckTriangles(pts, tris, c.shape.name);
            const double expected = std::abs(TwiceArea(pts)) * 0.5;
            EXPECT_NEAR(area, expected, expected * 1e-6) << c.shape.name;
            // Each pinch joins two outlines that lose 2 corners apiece, so it costs 2 more
            // triangles. The pinched square has 6 - 2 - 2 = 2.
            EXPECT_EQ(tris.size(), 3 * (DistinctOutline(pts).size() - 2 - 2 * c.pinches)) << c.shape.name;
            CheckTiling(pts, tris, c.shape.name);
        }
    }
}

// Territories grown cell by cell: collinear runs everywhere and corners where
// the outline touches itself.
TEST(Triangulator, GridTerritoriesAreTiled) {
    int touching = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Every eighth seed grows a blob of 3000 cells; the others range from 37 cells at seed 1
        // to 683 at seed 39.
        const int cells = seed % 8 == 0 ? 3000 : 20 + 17 * seed;
        const std::vector<Vec2> pts = GridBlob(cells, seed);
        ASSERT_FALSE(pts.empty()) << seed;
        const std::string name = "grid blob " + std::to_string(seed);
        touching += Pinches(pts) > 0;
        for (bool reverse : {false, true}) {
            // The count of triangles depends on how the outline touches
            // itself (around a lobe or around a pocket); area and tiling
            // do not.
            const std::vector<Vec2> p = reverse ? Reversed(pts) : pts;
            const std::vector<int> tris = Triangulate(p);
            const double area = CheckTriangles(p, tris, name);
            EXPECT_NEAR(area, std::abs(TwiceArea(p)) * 0.5, 1e-6) << name;
            CheckTiling(p, tris, name);
        }
    }
    EXPECT_GT(touching, 5) << "the blobs should exercise outlines that touch themselves";
}

TEST(Triangulator, StartTerritoryGivesFortyThreeTriangles) {
    const std::vector<Vec2> pts = StartTerritory();
    ASSERT_LT(TwiceArea(pts), 0) << "the start territory runs clockwise";
    const std::vector<int> tris = Triangulate(pts);
    EXPECT_EQ(tris.size(), 43u * 3);
    // The territory is 45 equal slices from its centre, each with two sides of 3 and an angle of
    // 360 / 45 = 8 degrees, so each has area 0.5 * 9 * sin(8°). Its 45 corners give the 43
    // triangles.
    const double expected = 0.5 * 45 * 9 * std::sin(8 * M_PI / 180);
    EXPECT_NEAR(expected, 28.18, 0.005);
    EXPECT_NEAR(CheckTriangles(pts, tris, "start territory"), expected, 1e-4);
}

TEST(Triangulator, RandomStarShapedPolygons) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed * 7919);
        const int n = std::uniform_int_distribution<int>(3, seed % 10 == 0 ? 5000 : 400)(rng);
        Shape s{"star seed " + std::to_string(seed), RandomStar(n, seed)};
        if (seed % 2) s.points = Reversed(s.points);
        ExpectExactCover(s, true);
    }
}

TEST(Triangulator, TooFewOrFlatOutlinesGiveNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers lists that are too short, collapse to one point, lie on a line or double back along
    // it. The last case has five points, but only two are finite.
    const std::vector<std::vector<Vec2>> cases = {
        {},
        {{0, 0}},
        {{0, 0}, {1, 1}},
        {{0, 0}, {1, 1}, {0, 0}},
        {{2, 2}, {2, 2}, {2, 2}, {2, 2}},
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
        {{0, 0}, {1, 0}, {2, 0}, {1, 0}},
        {{nan, 0}, {1, nan}, {nan, nan}, {0, 0}, {1, 1}},
    };
    for (const auto& pts : cases) EXPECT_TRUE(Triangulate(pts).empty()) << pts.size() << " points";
}

TEST(Triangulator, NonFinitePointsAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vec2 bad[] = {{nan, 0}, {0, nan}, {inf, 0}, {0, -inf}, {inf, -inf}, {nan, inf}};
    const std::vector<Vec2> base = StartTerritory();
    for (const Vec2& b : bad) {
        // The bad point goes in three times at the front, in the middle and at the end. Returned
        // indices refer to the list with the bad points still in it, so the bounds use pts.size()
        // while the count stays 43.
        for (std::size_t at : {std::size_t{0}, std::size_t{17}, base.size()}) {
            std::vector<Vec2> pts = base;
            pts.insert(pts.begin() + at, 3, b);
            const std::vector<int> tris = Triangulate(pts);
            EXPECT_EQ(tris.size(), 43u * 3);
            for (int i : tris) {
                ASSERT_GE(i, 0);
                ASSERT_LT(i, static_cast<int>(pts.size()));
                EXPECT_TRUE(std::isfinite(pts[i].x) && std::isfinite(pts[i].y));
            }
        }
    }
}

TEST(Triangulator, HugeAndTinyCoordinates) {
    for (int spikes : {9, 60}) {  // short outlines are searched one way, long ones another
        // At 1e30 a product of two coordinates overflows a float, and at 1e-30 it underflows to
        // zero. Comparing areas as a ratio lets one tolerance serve all scales.
        for (float scale : {1e-30f, 1e-6f, 1e6f, 1e30f, 1e38f}) {
            std::vector<Vec2> pts = Star(spikes, 1, 0.3f);
            for (Vec2& p : pts) p *= scale;
            const std::vector<int> tris = Triangulate(pts);
            EXPECT_EQ(tris.size(), 3u * (pts.size() - 2)) << scale;
            const double area = CheckTriangles(pts, tris, "scaled star");
            EXPECT_NEAR(area / (std::abs(TwiceArea(pts)) * 0.5), 1.0, 1e-5) << scale;
        }
    }
}

// Many corners packed into a speck of a large outline (a trail's wiggle seen
// from across the whole arena) still come out exact.
TEST(Triangulator, DenseClusterInLargeOutline) {
    std::vector<Vec2> pts = {{0, 0}};
    // The 300 points span about 1.2 units of a 10000-wide outline. Near 5000 floats lie about
    // 0.0005 apart, so steps of 0.004 still give distinct points.
    for (int i = 0; i < 300; ++i) pts.emplace_back(5000.f + 0.004f * i, (i % 2) * 0.003f);
    pts.insert(pts.end(), {{10000, 0}, {10000, 10000}, {0, 10000}});
    for (const auto& p : {pts, Reversed(pts)}) {
        const std::vector<int> tris = Triangulate(p);
        const double area = CheckTriangles(p, tris, "cluster");
        EXPECT_NEAR(area, std::abs(TwiceArea(p)) * 0.5, 1e-3);
        EXPECT_EQ(tris.size(), 3 * (p.size() - 2));
        CheckTiling(p, tris, "cluster");
    }
}

// Crossing outlines cannot be tiled; what comes back must still be usable.
TEST(Triangulator, SelfCrossingOutlinesGiveValidTriangles) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(-100, 100);
    std::vector<Vec2> scribble(2000);
    for (Vec2& p : scribble) p = {u(rng), u(rng)};
    std::vector<Vec2> ring;  // a ring that winds round twice
    for (int i = 0; i < 300; ++i) {
        const double t = 4 * M_PI * i / 300;
        // The horizontal radius grows from 1 towards 1.1, so the second turn does not simply
        // retrace the first.
        ring.emplace_back(std::cos(t) * (1 + 0.1 * i / 300), std::sin(t));
    }
    std::vector<Vec2> collinearMess;
    // The two remainders repeat together every 35 steps, so 500 entries revisit the same 35
    // lattice points.
    for (int i = 0; i < 500; ++i) collinearMess.emplace_back(float(i % 7), float((i * 3) % 5));
    // Long enough for the index, with few corners that can stop an ear, and
    // a crossing that leaves the cutting stuck.
    std::vector<Vec2> twisted = Circle(150, 10);
    std::swap(twisted[10], twisted[13]);
    const std::vector<Shape> cases = {
        {"bow-tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
        {"twisted circle", twisted},
        {"twisted circle (reversed)", Reversed(twisted)},
        {"figure eight", {{0, 0}, {2, 2}, {4, 0}, {4, 2}, {2, 0}, {0, 2}}},
        {"scribble", scribble},
        {"double ring", ring},
        {"lattice mess", collinearMess},
    };
    for (const Shape& s : cases) {
        const std::vector<int> tris = Triangulate(s.points);
        CheckTriangles(s.points, tris, s.name);
        // A loose ceiling of three triangles per point, since n - 2 need not hold here: the
        // bow-tie may return up to 12.
        EXPECT_LE(tris.size(), 3 * (s.points.size() + 2 * s.points.size())) << s.name;
    }
}

TEST(Triangulator, ReusedTriangulatorMatchesFreshOne) {
    Triangulator t;
    // Both the triangulator and `out` carry over from shape to shape, and `out` starts with junk,
    // so leftovers from an earlier run would show. The index lists must match exactly, order
    // included.
    std::vector<int> out = {7, 7, 7};
    for (const Shape& s : SimpleShapes()) {
        t.Run(s.points, out);
        EXPECT_EQ(out, Triangulate(s.points)) << s.name;
    }
}

}  // namespace
