/*
 * Checks a seeded random generator in two ways: exact outputs for known seeds, which pin the
 * sequence, and bounds and spread over many draws for the integer, float and disc helpers. The
 * seeds are fixed, so a run gives the same draws each time and the statistical limits can't fail
 * by chance from one run to the next.
 */
#include "engine/platform/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

using engine::Random;

TEST(Random, MatchesThePublishedPcg32Sequence) {
    // The reference output of PCG32 for seed 42, stream 54.
    Random r(42, 54);
    const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (std::uint32_t e : expected) EXPECT_EQ(r.NextUint(), e);
}

TEST(Random, SkipGoesOnAsTheSkippedDrawsWould) {
    // The reference sequence again, with outputs passed over.
    const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    // A skip of 0 must change nothing, and a skip of 5 must land on the last listed output.
    for (unsigned skip = 0; skip < 6; ++skip) {
        Random r(42, 54);
        r.Skip(skip);
        EXPECT_EQ(r.NextUint(), expected[skip]) << skip;
    }
    // On other streams too, far along.
    Random drawn(7, 3), skipped(7, 3);
    for (int i = 0; i < 1000; ++i) drawn.NextUint();
    skipped.Skip(1000);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(skipped.NextUint(), drawn.NextUint());
}

TEST(Random, SameSeedReplaysAndReseedRestarts) {
    Random a(2024), b(2024), c(2025);
    std::vector<int> first;
    for (int i = 0; i < 8; ++i) first.push_back(a.Range(0, 100));
    EXPECT_EQ(first, (std::vector<int>{80, 22, 25, 21, 13, 48, 8, 57}));  // fixed for every platform

    bool differs = false;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.Range(0, 100), first[i]);
        // Two seeds may agree on single draws, so one difference among the eight is enough.
        differs |= c.Range(0, 100) != first[i];
    }
    EXPECT_TRUE(differs);

    // These calls move the generator on by other routes; Seed must still bring back the same
    // sequence as a fresh Random(2024).
    a.Value();
    a.InsideUnitCircle();
    a.Seed(2024);
    for (int v : first) EXPECT_EQ(a.Range(0, 100), v);
}

TEST(Random, IntRangeIsHalfOpenAndCoversEveryValue) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {{0, 1}, {0, 2}, {-3, 3}, {10, 17}, {-5, -4}};
    Random r(7);
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = r.Range(c.min, c.max);
            ASSERT_GE(v, c.min) << c.min << ".." << c.max;
            ASSERT_LT(v, c.max) << c.min << ".." << c.max;
            seen.insert(v);
        }
        // Every value in the range must turn up: {-3, 3} has to give the six values -3 to 2.
        EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min) << c.min << ".." << c.max;
    }
}

TEST(Random, IntRangeEdges) {
    Random r(11);
    const int emptyOrReversed[][2] = {{5, 5}, {7, 2}, {INT_MAX, INT_MIN}};
    // With nothing to choose from, Range returns its first argument, so Range(7, 2) is 7.
    for (const auto& c : emptyOrReversed) EXPECT_EQ(r.Range(c[0], c[1]), c[0]);
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        // The width here is 2^32 - 1, which doesn't fit in an int, so computing max - min in
        // signed arithmetic would overflow.
        const int v = r.Range(INT_MIN, INT_MAX);
        EXPECT_NE(v, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Random, FloatValuesStayInTheirRanges) {
    Random r(3);
    for (int i = 0; i < 5000; ++i) {
        const float v = r.Value();
        ASSERT_GE(v, 0.f);
        ASSERT_LT(v, 1.f);
    }
    struct Case {
        float a, b, lo, hi;
    };
    // Float bounds may come in either order: {5, 2} must give values from 2 to 5. The upper bound
    // is allowed here, unlike in the integer Range, and {3, 3} can only give 3.
    const Case cases[] = {{2, 5, 2, 5}, {5, 2, 2, 5}, {-1, 1, -1, 1}, {3, 3, 3, 3}, {-1e30f, 1e30f, -1e30f, 1e30f}};
    for (const Case& c : cases) {
        // Each starts at the opposite end, so the draws have to pull it across the interval.
        float seenLo = c.hi, seenHi = c.lo;
        for (int i = 0; i < 2000; ++i) {
            const float v = r.Range(c.a, c.b);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            seenLo = std::min(seenLo, v);
            seenHi = std::max(seenHi, v);
        }
        // Spread over the whole interval, not stuck at one end.
        EXPECT_LE(seenLo - c.lo, (c.hi - c.lo) * 0.01f);
        // For {2, 5} the largest draw must come within 0.03 of 5. For {3, 3} both sides are 0 and
        // the check still holds.
        EXPECT_LE(c.hi - seenHi, (c.hi - c.lo) * 0.01f);
    }
}

TEST(Random, DiscPointsAreInsideAndSpreadByArea) {
    Random r(99);
    int inner = 0, quadrant[4] = {};
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const engine::Vec2 p = r.InsideUnitCircle();
        // Computed in double, so float rounding can't push a point just inside the circle up to 1.
        const double d2 = double(p.x) * p.x + double(p.y) * p.y;
        ASSERT_LT(d2, 1.0);
        inner += d2 < 0.25;  // radius below 1/2 holds a quarter of the area
        // A negative x adds 2 and a negative y adds 1, so (-0.5, 0.5) counts in quadrant 2.
        ++quadrant[(p.x < 0) * 2 + (p.y < 0)];
    }
    // About 5000 of the 20000 points should be inner, give or take 400. Picking the radius
    // uniformly would put about half of them there.
    EXPECT_NEAR(double(inner) / n, 0.25, 0.02);
    for (int q : quadrant) EXPECT_NEAR(double(q) / n, 0.25, 0.02);
}
