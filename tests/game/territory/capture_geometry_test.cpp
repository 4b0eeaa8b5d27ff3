#include "game/territory/capture_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/geometry/triangulator.h"

// The slow reference below must round like the game does: no fused
// multiply-adds.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

using engine::Vec2;
using engine::Vec3;
using namespace Kestrelbay::Gameplay;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A ground point given as (x, z), with its height last.
Vec3 P(float x, float z, float y = 0) { return {x, y, z}; }

using Polygon = std::vector<Vec3>;

// The old territory of most cases: the 4 x 4 square, clockwise from above.
const Polygon kSquare = {P(0, 0), P(0, 4), P(4, 4), P(4, 0)};

// Bit-for-bit equality, so -0 versus +0 and NaN positions are checked too.
bool SameBits(const Polygon& a, const Polygon& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            if (std::bit_cast<std::uint32_t>(a[i][c]) != std::bit_cast<std::uint32_t>(b[i][c])) return false;
        }
    }
    return true;
}

std::string Show(const Polygon& polygon) {
    std::ostringstream out;
    out << "[";
    for (const Vec3& p : polygon) out << " (" << p.x << ", " << p.y << ", " << p.z << ")";
    out << " ]";
    return out.str();
}

void ExpectArea(float actual, float expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_NEAR(actual, expected, 1e-4f);
    }
}

// The territory a character gets on its first frame at `center`.
Polygon StartTerritory(Vec3 center, int points = 45, float radius = 3) {
    Polygon area;
    const float step = 360.f / static_cast<float>(points);
    for (int i = 0; i < points; ++i) {
        const float angle = step * static_cast<float>(i) * engine::math::kDeg2Rad;
        area.push_back({center.x + radius * std::sin(angle), center.y - 0.5f, center.z + radius * std::cos(angle)});
    }
    return area;
}

// A capture done the slow, obvious way: insert the chain into a copy, then
// drop what equals a point of the arc or an earlier point.
struct ReferenceCapture {
    int start = -1, end = -1;
    Polygon clockwise, counterClockwise;
};

int ReferenceClosest(const Polygon& area, Vec3 from) {
    int best = area.empty() ? -1 : 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < area.size(); ++i) {
        const float d = glm::length(area[i] - from);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

Polygon ReferenceFilter(const Polygon& list, const Polygon& arc) {
    Polygon kept;
    for (const Vec3& p : list) {
        bool drop = false;
        for (const Vec3& q : arc) drop = drop || p == q;
        for (const Vec3& q : kept) drop = drop || p == q;
        if (!drop) kept.push_back(p);
    }
    return kept;
}

ReferenceCapture Reference(const Polygon& area, const Polygon& chain) {
    ReferenceCapture r;
    const int n = static_cast<int>(area.size());
    const int m = static_cast<int>(chain.size());
    r.start = ReferenceClosest(area, chain.front());
    r.end = ReferenceClosest(area, chain.back());
    Polygon forwardArc, backwardArc;
    for (int i = r.start;; i = (i + 1) % n) {
        forwardArc.push_back(area[i]);
        if (i == r.end) break;
    }
    for (int i = r.start;; i = (i + n - 1) % n) {
        backwardArc.push_back(area[i]);
        if (i == r.end) break;
    }
    Polygon cw = area, ccw = area;
    for (int k = 0; k < m; ++k) cw.insert(cw.begin() + r.start + k, chain[k]);
    for (int k = 0; k < m; ++k) ccw.insert(ccw.begin() + r.start, chain[k]);
    r.clockwise = ReferenceFilter(cw, forwardArc);
    r.counterClockwise = ReferenceFilter(ccw, backwardArc);
    return r;
}

}  // namespace

TEST(Vertices2D, TakesXAndZInOrder) {
    const std::vector<Vec2> planar = Vertices2D({{1, 2, 3}, {-4, 5, -6}, {0, 0, 0}});
    ASSERT_EQ(planar.size(), 3u);
    EXPECT_EQ(planar[0], Vec2(1, 3));
    EXPECT_EQ(planar[1], Vec2(-4, -6));
    EXPECT_EQ(planar[2], Vec2(0, 0));
    EXPECT_TRUE(Vertices2D({}).empty());
}

TEST(IsPointInPolygon, EvenOddRule) {
    const std::vector<Vec2> square = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    const std::vector<Vec2> squareReversed = {{4, 0}, {4, 4}, {0, 4}, {0, 0}};
    std::vector<Vec2> pentagram;
    for (int k = 0; k < 5; ++k) {
        const float a = (90.f + 144.f * static_cast<float>(k)) * engine::math::kDeg2Rad;
        pentagram.emplace_back(10 * std::cos(a), 10 * std::sin(a));
    }
    const std::vector<Vec2> bowTie = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    // One slanted edge crossed by the test row, placed so that the quotient
    // rounded after the product keeps the point outside; dividing first,
    // comparing px against the crossing's x, or working in double all let it in.
    const std::vector<Vec2> roundingEdge = {
        {-4.74832487f, -9.50201511f}, {8.59056282f, 8.62412071f}, {-100.f, 0.f}};

    struct Case {
        const char* name;
        std::vector<Vec2> polygon;
        Vec2 point;
        bool inside;
    } cases[] = {
        {"empty polygon", {}, {0, 0}, false},
        {"single point", {{1, 1}}, {1, 1}, false},
        {"square centre", square, {2, 2}, true},
        {"square centre, reversed winding", squareReversed, {2, 2}, true},
        {"right of square", square, {5, 2}, false},
        {"left of square, reversed winding", squareReversed, {-1, 2}, false},
        {"above square", square, {2, 4.5f}, false},
        {"on left edge", square, {0, 2}, true},
        {"on right edge", square, {4, 2}, false},
        {"on bottom edge", square, {2, 0}, true},
        {"on top edge", square, {2, 4}, false},
        {"pentagram centre covered twice", pentagram, {0, 0}, false},
        {"pentagram tip", pentagram, {0, 8}, true},
        {"bow tie left lobe", bowTie, {0.3f, 1}, true},
        {"bow tie right lobe", bowTie, {1.7f, 1}, true},
        {"bow tie between lobes", bowTie, {1, 0.3f}, false},
        {"rounding on a slanted edge", roundingEdge, {2.28104377f, 0.0501525402f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPointInPolygon(c.point, c.polygon), c.inside) << c.name;
    }
}

TEST(GetClosestAreaVertice, SmallestDistanceLowestIndexOnTies) {
    struct Case {
        const char* name;
        Polygon area;
        Vec3 from;
        int expected;
    } cases[] = {
        {"empty territory", {}, {0, 0, 0}, -1},
        {"single point", {P(7, 7)}, {0, 0, 0}, 0},
        {"nearest in the middle", {P(5, 0), P(1, 1), P(-3, 2)}, {1, 0, 0.5f}, 1},
        {"tie keeps the first", {P(1, 0), P(-1, 0), P(0, 1)}, {0, 0, 0}, 0},
        {"tie after a farther point", {P(5, 0), P(0, -1), P(1, 0)}, {0, 0, 0}, 1},
        {"height counts", {Vec3(0.5f, 5, 0), P(0, 1)}, {0, 0, 0}, 1},
        // The squares differ by one step but their roots are the same float:
        // the later point is not strictly nearer, so the first stays.
        {"equal after the root", {P(1.37f, -7.98000002f), P(-5.67000008f, -5.78000021f)}, {0, 0, 0}, 0},
        {"NaN point never wins", {P(kNaN, 0), P(9, 9)}, {0, 0, 0}, 1},
        {"overflowing distances still give an index", {P(3e38f, 0), P(-3e38f, 0)}, {0, 0, 0}, 0},
        {"NaN position still gives an index", {P(1, 1), P(2, 2)}, {kNaN, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetClosestAreaVertice(c.area, c.from), c.expected) << c.name;
    }
}

TEST(ShoelaceArea, TrapezoidRuleOverXZ) {
    struct Case {
        const char* name;
        Polygon polygon;
        float expected;
    } cases[] = {
        {"empty", {}, 0},
        {"one point", {P(3, 4)}, 0},
        {"two points", {P(3, 4), P(-1, 7)}, 0},
        {"square clockwise", kSquare, 16},
        {"square counter-clockwise", {P(4, 0), P(4, 4), P(0, 4), P(0, 0)}, 16},
        {"height ignored", {P(0, 0, 1), P(0, 4, -3), P(4, 4, 9), P(4, 0, 2)}, 16},
        {"bow tie lobes cancel", {P(0, 0), P(2, 2), P(2, 0), P(0, 2)}, 0},
        // Far from the origin: summing the float terms in float, or doing
        // the whole sum in double, gives 1.33300781 or 1.33251953 instead.
        {"terms summed in double",
         {P(1001.640625f, 5002.265625f), P(1002.34375f, 5002.453125f), P(1000.921875f, 5000.765625f),
          P(1000.671875f, 5002.671875f)},
         1.33276367f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShoelaceArea(c.polygon), c.expected) << c.name;
    }
}

TEST(ShoelaceArea, StartTerritory) {
    const Polygon start = StartTerritory({0, 0, 0});
    ASSERT_EQ(start.size(), 45u);
    EXPECT_EQ(start[0].y, -0.5f);
    const double expected = 0.5 * 45 * 9 * std::sin(8.0 * 3.14159265358979323846 / 180);
    EXPECT_NEAR(ShoelaceArea(start), expected, 1e-3);
    EXPECT_NEAR(ShoelaceArea(start), 28.18f, 0.01f);
    EXPECT_TRUE(IsPointInPolygon({0, 0}, Vertices2D(start)));
    EXPECT_FALSE(IsPointInPolygon({3.1f, 0}, Vertices2D(start)));
}

TEST(MeshSurfaceArea, HalfTheCrossProductLengths) {
    const std::vector<Vec3> vertices = {{0, 0, 0}, {3, 0, 0}, {0, 0, 4}, {0, 1, 1}, {1, 0, 0}};
    struct Case {
        const char* name;
        std::vector<int> triangles;
        float expected;
    } cases[] = {
        {"no triangles", {}, 0},
        {"right triangle", {0, 2, 1}, 6},
        {"either winding", {0, 1, 2}, 6},
        {"tilted", {0, 4, 3}, std::sqrt(2.f) / 2},
        {"two triangles", {0, 2, 1, 0, 4, 3}, 6 + std::sqrt(2.f) / 2},
        {"leftover indices ignored", {0, 2, 1, 0, 2}, 6},
        {"degenerate", {0, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(MeshSurfaceArea(vertices, c.triangles), c.expected) << c.name;
    }
}

TEST(MeshSurfaceArea, SumsInDouble) {
    // One triangle of area 2^24 and a thousand of area 1/2: a float running
    // sum would swallow every small one.
    const std::vector<Vec3> vertices = {{0, 0, 0}, {0, 0, 4096}, {8192, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    std::vector<int> triangles = {0, 1, 2};
    for (int i = 0; i < 1000; ++i) triangles.insert(triangles.end(), {3, 4, 5});
    EXPECT_EQ(MeshSurfaceArea(vertices, triangles), 16777716.f);
}

TEST(MeshSurfaceArea, RefusesIndicesOutsideTheVertices) {
    const std::vector<Vec3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    EXPECT_THROW(MeshSurfaceArea(vertices, std::vector<int>{0, 1, 3}), std::out_of_range);
    EXPECT_THROW(MeshSurfaceArea(vertices, std::vector<int>{0, -1, 2}), std::out_of_range);
    EXPECT_THROW(MeshSurfaceArea({}, std::vector<int>{0, 0, 0}), std::out_of_range);
}

TEST(FlatMeshSurfaceArea, KeepingTheTermsOfKeptTrianglesGivesTheSameFloat) {
    // Rounds of meshes that keep some triangles of the one before (first, in
    // order, as a re-cut does) and add new ones: the kept sum must be the
    // full sum to the last bit every time, with terms of very different
    // sizes so that the order of the double sum shows.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-30.f, 30.f), tiny(-1e-3f, 1e-3f);
    std::vector<Vec3> vertices;
    for (int i = 0; i < 400; ++i) {
        const float x = coord(rng), z = coord(rng);
        vertices.emplace_back(x, 0.25f, z);
        vertices.emplace_back(x + tiny(rng), 0.25f, z + tiny(rng));
    }
    std::uniform_int_distribution<int> corner(0, static_cast<int>(vertices.size()) - 1);
    auto randomTriangles = [&](int count, std::vector<int>& out) {
        for (int t = 0; t < 3 * count; ++t) out.push_back(corner(rng));
    };
    std::vector<int> triangles;
    randomTriangles(300, triangles);
    std::vector<float> terms;
    std::vector<double> sums;
    ASSERT_EQ(FlatMeshSurfaceAreaKeeping(vertices, triangles, {}, terms, sums),
              FlatMeshSurfaceArea(vertices, triangles));
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int old = static_cast<int>(triangles.size() / 3);
        // Keep a run at the start untouched (sometimes all of it), then drop
        // some of the rest, then add new triangles.
        const int untouched = std::uniform_int_distribution<int>(0, old)(rng);
        std::vector<int> keptFrom, next;
        std::bernoulli_distribution keep(0.8);
        for (int t = 0; t < old; ++t) {
            if (t >= untouched && !keep(rng)) continue;
            keptFrom.push_back(t);
            next.insert(next.end(), triangles.begin() + 3 * t, triangles.begin() + 3 * t + 3);
        }
        randomTriangles(std::uniform_int_distribution<int>(0, 60)(rng), next);
        triangles = std::move(next);
        ASSERT_EQ(FlatMeshSurfaceAreaKeeping(vertices, triangles, keptFrom, terms, sums),
                  FlatMeshSurfaceArea(vertices, triangles));
        ASSERT_EQ(terms.size(), triangles.size() / 3);
    }
}

TEST(CaptureCandidates, BothLoops) {
    struct Case {
        const char* name;
        Polygon area;
        Polygon chain;
        int start, end;
        Polygon clockwise;
        Polygon counterClockwise;
        float clockwiseArea, counterClockwiseArea;
        bool clockwiseWins;
    } cases[] = {
        {"trip over the top, start before end", kSquare, {P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f)}, 1, 2,
         {P(0, 0), P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f), P(4, 0)},
         {P(4, 4.2f), P(4, 6), P(0, 6), P(0, 4.2f)}, 24, 7.2f, true},
        {"same trip run the other way, start after end", kSquare, {P(4, 4.2f), P(4, 6), P(0, 6), P(0, 4.2f)}, 2, 1,
         {P(4, 4.2f), P(4, 6), P(0, 6), P(0, 4.2f)},
         {P(0, 0), P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f), P(4, 0)}, 7.2f, 24, false},
        {"one point replaces its nearest point", kSquare, {P(0, 4.5f)}, 1, 1,
         {P(0, 0), P(0, 4.5f), P(4, 4), P(4, 0)},
         {P(0, 0), P(0, 4.5f), P(4, 4), P(4, 0)}, 17, 17, false},
        {"both ends nearest one point", kSquare, {P(-1, 3), P(-1, 5)}, 1, 1,
         {P(0, 0), P(-1, 3), P(-1, 5), P(4, 4), P(4, 0)},
         {P(0, 0), P(-1, 5), P(-1, 3), P(4, 4), P(4, 0)}, 21, 15, true},
        {"forward arc wraps from last to first", kSquare, {P(4, -0.2f), P(4, -2), P(0, -2), P(0, -0.2f)}, 3, 0,
         {P(0, 4), P(4, 4), P(4, -0.2f), P(4, -2), P(0, -2), P(0, -0.2f)},
         {P(0, -0.2f), P(0, -2), P(4, -2), P(4, -0.2f)}, 24, 7.2f, true},
        {"backward arc wraps from first to last", kSquare, {P(0, -0.2f), P(0, -2), P(4, -2), P(4, -0.2f)}, 0, 3,
         {P(0, -0.2f), P(0, -2), P(4, -2), P(4, -0.2f)},
         {P(4, -0.2f), P(4, -2), P(0, -2), P(0, -0.2f), P(0, 4), P(4, 4)}, 7.2f, 24, false},
        {"equal areas keep counter-clockwise", kSquare, {P(0.5f, 3.5f), P(3.5f, 0.5f)}, 1, 3,
         {P(0, 0), P(0.5f, 3.5f), P(3.5f, 0.5f)},
         {P(3.5f, 0.5f), P(0.5f, 3.5f), P(4, 4)}, 6, 6, false},
        {"chain point on the removed arc goes with it", kSquare, {P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4)}, 1, 2,
         {P(0, 0), P(0, 4.2f), P(0, 6), P(4, 6), P(4, 0)},
         {P(4, 6), P(0, 6), P(0, 4.2f)}, 24, 3.6f, true},
        {"repeated chain point stays at its first place", kSquare,
         {P(0, 4.2f), P(0, 6), P(4, 6), P(0, 6), P(4, 4.2f)}, 1, 2,
         {P(0, 0), P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f), P(4, 0)},
         {P(4, 4.2f), P(0, 6), P(4, 6), P(0, 4.2f)}, 24, 0, true},
        {"old point repeated by the chain keeps the chain's place", kSquare, {P(0, 4.2f), P(4, 0), P(4, 4.2f)}, 1, 2,
         {P(0, 0), P(0, 4.2f), P(4, 0), P(4, 4.2f)},
         // Walking backward, (4, 0) lies on the removed arc, so the chain's copy goes too.
         {P(4, 4.2f), P(0, 4.2f)}, 0, 0, false},
        {"minus zero is the same point as zero", kSquare, {P(-0.f, 4.2f), P(0, 6), P(4, 6), P(4, 4, -0.f)}, 1, 2,
         {P(0, 0), P(-0.f, 4.2f), P(0, 6), P(4, 6), P(4, 0)},
         {P(4, 6), P(0, 6), P(-0.f, 4.2f)}, 24, 3.6f, true},
        {"NaN points equal nothing, not even each other", kSquare,
         {P(0, 4.2f), P(kNaN, 5), P(kNaN, 5), P(0, 6), P(4, 6), P(4, 4.2f)}, 1, 2,
         {P(0, 0), P(0, 4.2f), P(kNaN, 5), P(kNaN, 5), P(0, 6), P(4, 6), P(4, 4.2f), P(4, 0)},
         {P(4, 4.2f), P(4, 6), P(0, 6), P(kNaN, 5), P(kNaN, 5), P(0, 4.2f)}, kNaN, kNaN, false},
        {"territory with a repeated point", {P(0, 0), P(0, 4), P(4, 4), P(0, 0), P(4, 0)},
         {P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f)}, 1, 2,
         {P(0, 0), P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f), P(4, 0)},
         {P(4, 4.2f), P(4, 6), P(0, 6), P(0, 4.2f)}, 24, 7.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureCandidates got = BuildCaptureCandidates(c.area, c.chain);
        EXPECT_TRUE(got.joined);
        EXPECT_EQ(got.start, c.start);
        EXPECT_EQ(got.end, c.end);
        EXPECT_TRUE(SameBits(got.clockwise, c.clockwise)) << Show(got.clockwise);
        EXPECT_TRUE(SameBits(got.counterClockwise, c.counterClockwise)) << Show(got.counterClockwise);
        ExpectArea(got.clockwiseArea, c.clockwiseArea);
        ExpectArea(got.counterClockwiseArea, c.counterClockwiseArea);
        EXPECT_EQ(got.ClockwiseWins(), c.clockwiseWins);

        // A winner that encloses nothing leaves the territory as it was.
        const Polygon& winner = c.clockwiseWins ? c.clockwise : c.counterClockwise;
        const bool enclosesNothing = winner.size() < 3 || std::fmax(c.clockwiseArea, c.counterClockwiseArea) == 0;
        const Polygon result = DeformArea(c.area, c.chain);
        EXPECT_TRUE(SameBits(result, enclosesNothing ? c.area : winner)) << Show(result);
    }
}

TEST(DeformArea, WorkedExampleBecomesTheTallRectangle) {
    const Polygon chain = {P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f)};
    const Polygon result = DeformArea(kSquare, chain);
    EXPECT_EQ(result, (Polygon{P(0, 0), P(0, 4.2f), P(0, 6), P(4, 6), P(4, 4.2f), P(4, 0)}));
    EXPECT_EQ(ShoelaceArea(result), 24.f);
}

TEST(DeformArea, NothingToJoin) {
    const Polygon chain = {P(0, 4.2f), P(0, 6)};
    EXPECT_EQ(DeformArea(kSquare, {}), kSquare);
    EXPECT_TRUE(DeformArea({}, chain).empty());
    EXPECT_TRUE(DeformArea({}, {}).empty());

    const CaptureCandidates none = BuildCaptureCandidates(kSquare, {});
    EXPECT_FALSE(none.joined);
    EXPECT_EQ(none.start, -1);
    EXPECT_TRUE(none.clockwise.empty());
    EXPECT_TRUE(none.counterClockwise.empty());
}

TEST(DeformArea, MoverLoopAddsLandToTheStartTerritory) {
    const Polygon start = StartTerritory({0, 0, 0});
    // Out of the top, round the far corner of the quadrant, back in at the
    // right-hand side; trail points carry the same ground height.
    const Polygon trail = {Vec3(0, -0.5f, 3.3f), Vec3(0, -0.5f, 6), Vec3(6, -0.5f, 6), Vec3(6, -0.5f, 0),
                           Vec3(3.3f, -0.5f, 0)};
    const CaptureCandidates c = BuildCaptureCandidates(start, trail);
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.end, 11);
    ASSERT_TRUE(c.ClockwiseWins());

    const Polygon result = DeformArea(start, trail);
    // The chain, then the rest of the circle from point 12 on.
    ASSERT_EQ(result.size(), trail.size() + 33);
    EXPECT_TRUE(std::equal(trail.begin(), trail.end(), result.begin()));
    EXPECT_TRUE(std::equal(start.begin() + 12, start.end(), result.begin() + 5));
    // The rest of the circle is the stretch the mesh can keep.
    const SplicedArea spliced = DeformAreaKeepingRun(start, trail);
    EXPECT_EQ(spliced.vertices, result);
    EXPECT_EQ(spliced.kept.oldStart, 12);
    EXPECT_EQ(spliced.kept.newStart, 5);
    EXPECT_EQ(spliced.kept.count, 33);
    EXPECT_GT(ShoelaceArea(result), ShoelaceArea(start) + 20);
    const std::vector<Vec2> planar = Vertices2D(result);
    EXPECT_TRUE(IsPointInPolygon({5, 5}, planar));
    EXPECT_TRUE(IsPointInPolygon({0, 0}, planar));
    EXPECT_FALSE(IsPointInPolygon({6.5f, 3}, planar));
}

TEST(DeformArea, VictimLosesTheSmallerPiece) {
    const Polygon victim = StartTerritory({0, 0, 0});
    // The part of someone's trail that ran through the victim, top to bottom.
    Polygon cut;
    for (int k = 0; k <= 10; ++k) cut.push_back({0.5f, -0.5f, 2.9f - 0.58f * static_cast<float>(k)});
    const CaptureCandidates c = BuildCaptureCandidates(victim, cut);
    EXPECT_EQ(c.start, 1);
    EXPECT_EQ(c.end, 21);

    const Polygon result = DeformArea(victim, cut);
    const float area = ShoelaceArea(result);
    EXPECT_GT(area, ShoelaceArea(victim) / 2);
    EXPECT_LT(area, ShoelaceArea(victim) - 5);
    const std::vector<Vec2> planar = Vertices2D(result);
    EXPECT_TRUE(IsPointInPolygon({-2, 0}, planar));
    EXPECT_FALSE(IsPointInPolygon({2, 0}, planar));
}

TEST(DeformArea, MatchesTheStraightforwardConstruction) {
    // Points on a coarse grid with both signs of zero, so that chains hit the
    // arcs and repeat themselves often; and free points, for crossings.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> grid(-3, 3);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_real_distribution<float> spread(-10, 10);
    auto gridPoint = [&] {
        auto coordinate = [&] {
            const float v = 0.5f * static_cast<float>(grid(rng));
            return (v == 0 && coin(rng)) ? -0.f : v;
        };
        return Vec3(coordinate(), coin(rng) ? 0.f : -0.f, coordinate());
    };
    auto freePoint = [&] { return P(spread(rng), spread(rng), -0.5f); };

    for (int trial = 0; trial < 400; ++trial) {
        const bool onGrid = trial % 2 == 0;
        const int n = 1 + static_cast<int>(rng() % 40);
        const int m = 1 + static_cast<int>(rng() % 25);
        Polygon area, chain;
        for (int i = 0; i < n; ++i) area.push_back(onGrid ? gridPoint() : freePoint());
        for (int i = 0; i < m; ++i) chain.push_back(onGrid ? gridPoint() : freePoint());
        SCOPED_TRACE("trial " + std::to_string(trial));

        const ReferenceCapture want = Reference(area, chain);
        const CaptureCandidates got = BuildCaptureCandidates(area, chain);
        ASSERT_EQ(got.start, want.start);
        ASSERT_EQ(got.end, want.end);
        ASSERT_TRUE(SameBits(got.clockwise, want.clockwise)) << Show(area) << Show(chain);
        ASSERT_TRUE(SameBits(got.counterClockwise, want.counterClockwise)) << Show(area) << Show(chain);
        EXPECT_TRUE(std::isfinite(got.clockwiseArea));
        EXPECT_TRUE(std::isfinite(got.counterClockwiseArea));

        const Polygon result = DeformArea(area, chain);
        const Polygon& winner = got.ClockwiseWins() ? want.clockwise : want.counterClockwise;
        const bool enclosesNothing =
            winner.size() < 3 || std::fmax(got.clockwiseArea, got.counterClockwiseArea) == 0;
        EXPECT_TRUE(SameBits(result, enclosesNothing ? area : winner));
        // The stretch said to be kept is the old points, in their old order.
        const SplicedArea spliced = DeformAreaKeepingRun(area, chain);
        ASSERT_TRUE(SameBits(spliced.vertices, result));
        // Told that the old points are all distinct, when they are, the
        // splice looks up only the chain and comes out the same.
        bool distinct = true;
        for (std::size_t i = 0; i < area.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) distinct = distinct && !(area[i] == area[j]);
        ASSERT_EQ(AllPointsDistinct(area), distinct);
        if (distinct) {
            const SplicedArea told = DeformAreaKeepingRun(area, chain, true);
            ASSERT_TRUE(SameBits(told.vertices, spliced.vertices)) << Show(area) << Show(chain);
            EXPECT_EQ(told.kept.oldStart, spliced.kept.oldStart);
            EXPECT_EQ(told.kept.newStart, spliced.kept.newStart);
            EXPECT_EQ(told.kept.count, spliced.kept.count);
        }
        if (spliced.distinct) {
            EXPECT_TRUE(AllPointsDistinct(spliced.vertices));
        }
        const engine::KeptRun kept = spliced.kept;
        ASSERT_LE(kept.count, static_cast<int>(std::min(area.size(), result.size())));
        for (int k = 0; k < kept.count; ++k) {
            const Vec3& was = area[(kept.oldStart + k) % area.size()];
            const Vec3& is = result[(kept.newStart + k) % result.size()];
            ASSERT_TRUE(SameBits({was}, {is})) << "kept point " << k;
        }
        for (std::size_t i = 0; i < result.size() && !enclosesNothing; ++i) {
            for (std::size_t j = 0; j < i; ++j) ASSERT_FALSE(result[i] == result[j]) << "repeat in the result";
        }
        // The even-odd test copes with whatever loop came out.
        const std::vector<Vec2> planar = Vertices2D(result);
        for (int probe = 0; probe < 5; ++probe) IsPointInPolygon({spread(rng), spread(rng)}, planar);
    }
}

TEST(DeformArea, DistinctOldPointsGiveTheSameSplice) {
    // Chains that meet the old points in the ways the look-up must notice:
    // the splice told that the old points are distinct is the one worked
    // out without being told.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Polygon square = {P(0, 0), P(0, 4), P(4, 4), P(4, 0), P(-0.f, 2)};
    struct Case {
        const char* what;
        Polygon chain;
    };
    const Case cases[] = {
        {"a plain loop outside", {P(1, 5), P(2, 6), P(3, 5)}},
        {"through an old corner", {P(1, 5), P(4, 4), P(5, 3)}},
        {"through an old corner twice", {P(1, 5), P(4, 4), P(5, 3), P(4, 4), P(5, 1)}},
        {"a point of its own twice", {P(1, 5), P(2, 6), P(1, 5), P(3, 5)}},
        {"an old point with its zero signed the other way", {P(-1, 1), P(0, 2), P(-1, 3)}},
        {"a point with no number", {P(1, 5), P(nan, 6), P(3, 5)}},
        {"only old corners", {P(0, 4), P(4, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(AllPointsDistinct(square));
        const SplicedArea plain = DeformAreaKeepingRun(square, c.chain);
        const SplicedArea told = DeformAreaKeepingRun(square, c.chain, true);
        EXPECT_TRUE(SameBits(told.vertices, plain.vertices)) << Show(told.vertices) << Show(plain.vertices);
        EXPECT_EQ(told.kept.oldStart, plain.kept.oldStart);
        EXPECT_EQ(told.kept.newStart, plain.kept.newStart);
        EXPECT_EQ(told.kept.count, plain.kept.count);
        EXPECT_TRUE(told.distinct);
    }
    EXPECT_FALSE(AllPointsDistinct({P(0, 0), P(1, 1), P(-0.f, 0)}));
    EXPECT_TRUE(AllPointsDistinct({P(nan, 0), P(nan, 0), P(1, 1)}));
}

TEST(DeformArea, AChainAlongTheOutlineTakesNothingAway) {
    // Both loops of these splices enclose no land (the rules' loops have two
    // points and none, or are flat): the territory stays as it was instead
    // of collapsing to nothing.
    struct Case {
        const char* what;
        Polygon area, chain;
    };
    const Case cases[] = {
        {"two neighbouring corners", kSquare, {P(0, 4), P(4, 4)}},
        {"the same corners the other way", kSquare, {P(4, 4), P(0, 4)}},
        {"three corners", kSquare, {P(0, 0), P(0, 4), P(4, 4)}},
        {"every corner", kSquare, {P(0, 0), P(0, 4), P(4, 4), P(4, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReferenceCapture loops = Reference(c.area, c.chain);
        ASSERT_EQ(ShoelaceArea(loops.clockwise), 0.f);
        ASSERT_EQ(ShoelaceArea(loops.counterClockwise), 0.f);
        const SplicedArea spliced = DeformAreaKeepingRun(c.area, c.chain);
        EXPECT_EQ(spliced.vertices, c.area) << Show(spliced.vertices);
        EXPECT_EQ(spliced.kept.count, static_cast<int>(c.area.size()));
        EXPECT_EQ(DeformArea(c.area, c.chain), c.area);
    }
}

TEST(DeformArea, ReCutOfAStretchWithoutWidth) {
    // An eight-corner home of radius 3 and a trail from its centre out to
    // corner 3. The splice runs corner 0, the centre, corner 4: a straight
    // line along x = 0, so the re-cut's grid over it has no width across,
    // and the kept edges beside it lie far off that grid's scale.
    const float d = 2.12132025f;
    const Polygon home = {P(0, 3), P(d, d), P(3, 0), P(d, -d), P(0, -3), P(-d, -d), P(-3, 0), P(-d, d)};
    const Polygon trail = {P(0, 0), home[3]};
    const std::vector<Vec2> before = Vertices2D(home);
    const std::vector<int> oldTriangles = engine::Triangulate(before);
    const SplicedArea spliced = DeformAreaKeepingRun(home, trail);
    const std::vector<Vec2> after = Vertices2D(spliced.vertices);
    ASSERT_EQ(spliced.vertices, (Polygon{home[0], P(0, 0), home[4], home[5], home[6], home[7]}));
    // Whether the re-cut is taken depends on the old cut (a diagonal from
    // corner 0 to corner 4 would lie right under the new stretch); either
    // way it must get there without undefined arithmetic.
    std::vector<int> out;
    if (engine::TriangulateEdit(after, oldTriangles, static_cast<int>(home.size()), spliced.kept, out))
        EXPECT_TRUE(engine::CoversOutline(after, out));
    else
        EXPECT_TRUE(out.empty());
    EXPECT_TRUE(engine::CoversOutline(after, engine::Triangulate(after)));
}
