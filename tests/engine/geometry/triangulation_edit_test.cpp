#include "engine/geometry/triangulation_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "engine/geometry/polygons.h"
#include "engine/geometry/triangulator.h"

using namespace engine;
using namespace geomtest;

namespace {

// An outline with the arc strictly between corners a and b (walking
// forward, wrapping) replaced by `chain`, which runs from near a to near b.
// The new list starts at old corner b.
struct Edit {
    std::vector<Vec2> points;
    KeptRun kept;
};

Edit Replace(const std::vector<Vec2>& old, int a, int b, const std::vector<Vec2>& chain) {
    const int n = static_cast<int>(old.size());
    Edit e;
    for (int i = b;; i = (i + 1) % n) {
        e.points.push_back(old[i]);
        if (i == a) break;
    }
    e.kept = {b, 0, static_cast<int>(e.points.size())};
    e.points.insert(e.points.end(), chain.begin(), chain.end());
    return e;
}

// A bump from corner a to corner b of a round outline centred on `centre`:
// `count` points at the outline's radius plus `height` times a half sine
// (negative heights dig in).
std::vector<Vec2> Bump(const std::vector<Vec2>& old, Vec2 centre, int a, int b, int count, float height) {
    const int n = static_cast<int>(old.size());
    const Vec2 pa = old[a] - centre, pb = old[b] - centre;
    const double ta = std::atan2(pa.y, pa.x);
    double tb = std::atan2(pb.y, pb.x);
    const bool ccw = TwiceArea(old) > 0;
    // Sweep the way the outline runs from a to b.
    if (ccw && tb < ta) tb += 2 * M_PI;
    if (!ccw && tb > ta) tb -= 2 * M_PI;
    const double ra = glm::length(pa), rb = glm::length(pb);
    std::vector<Vec2> chain;
    for (int i = 1; i <= count; ++i) {
        const double f = double(i) / (count + 1);
        const double t = ta + (tb - ta) * f;
        const double r = ra + (rb - ra) * f + height * std::sin(M_PI * f);
        chain.emplace_back(centre.x + float(r * std::cos(t)), centre.y + float(r * std::sin(t)));
    }
    (void)n;
    return chain;
}

std::vector<Vec2> Wavy(int n, float r, int lobes, float depth) {
    std::vector<Vec2> v;
    for (int i = 0; i < n; ++i) {
        const double t = -2 * M_PI * i / n;  // clockwise
        const double rr = r + depth * std::sin(t * lobes);
        v.emplace_back(float(rr * std::cos(t)), float(rr * std::sin(t)));
    }
    return v;
}

// Runs the edit; when it is taken, the result must tile the new outline.
bool RunAndCheck(const std::vector<Vec2>& old, const Edit& e, const std::string& what) {
    const std::vector<int> before = Triangulate(old);
    std::vector<int> out = {1, 2, 3};
    const bool taken = TriangulateEdit(e.points, before, static_cast<int>(old.size()), e.kept, out);
    if (!taken) {
        EXPECT_TRUE(out.empty()) << what;
        return false;
    }
    EXPECT_EQ(out.size(), 3 * (e.points.size() - 2)) << what;
    const double area = CheckTriangles(e.points, out, what);
    const double expected = std::abs(TwiceArea(e.points)) * 0.5;
    EXPECT_NEAR(area, expected, expected * 1e-6) << what;
    CheckTiling(e.points, out, what);
    return true;
}

TEST(TriangulateEdit, CapturesOnRoundTerritoriesReuseTheOldCut) {
    struct Case {
        std::string name;
        std::vector<Vec2> outline;
        int a, span, count;
        float height;
    };
    const std::vector<Case> cases = {
        {"start territory, small bump", StartTerritory(), 3, 4, 6, 1.5f},
        {"start territory, half round", StartTerritory(), 40, 22, 30, 2.5f},
        {"circle, neighbours", Circle(200, 10), 10, 1, 12, 3},
        {"circle, across the wrap", Circle(200, 10), 190, 25, 40, 6},
        {"circle reversed", Reversed(Circle(200, 10)), 50, 30, 20, 4},
        {"wavy, wide loop", Wavy(4000, 10, 40, 0.3f), 100, 200, 60, 2.4f},
        {"wavy, long loop", Wavy(4000, 10, 40, 0.3f), 3000, 1500, 400, 5},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.outline.size());
        const int b = (c.a + c.span) % n;
        const Edit e = Replace(c.outline, c.a, b, Bump(c.outline, Vec2(0), c.a, b, c.count, c.height));
        EXPECT_TRUE(RunAndCheck(c.outline, e, c.name)) << c.name << ": re-cut from scratch";
    }
}

TEST(TriangulateEdit, RandomEditsAreTiledExactlyWhenTaken) {
    // Bumps out and cuts in, shallow and deep, short and long: whatever is
    // taken must be an exact cut; digging through kept triangles is refused.
    std::mt19937 rng(5);
    const std::vector<std::vector<Vec2>> outlines = {Circle(300, 10), Wavy(2000, 10, 25, 0.4f), RandomStar(400, 9),
                                                     Reversed(Wavy(1500, 8, 12, 1.5f))};
    int taken = 0, tried = 0;
    for (const auto& outline : outlines) {
        const int n = static_cast<int>(outline.size());
        for (int k = 0; k < 60; ++k) {
            const int a = std::uniform_int_distribution<int>(0, n - 1)(rng);
            const int span = std::uniform_int_distribution<int>(1, n / 3)(rng);
            const int count = std::uniform_int_distribution<int>(0, 80)(rng);
            const float height = std::uniform_real_distribution<float>(-9, 6)(rng);
            const int b = (a + span) % n;
            const Edit e = Replace(outline, a, b, Bump(outline, Vec2(0), a, b, count, height));
            ++tried;
            if (RunAndCheck(outline, e, "edit " + std::to_string(k) + " of outline " + std::to_string(n))) ++taken;
        }
    }
    // Most outward bumps on these outlines are reusable.
    EXPECT_GT(taken, tried / 4);
}

TEST(TriangulateEdit, RefusesWhatItCannotShowSound) {
    const std::vector<Vec2> circle = Circle(100, 10);
    const std::vector<int> cut = Triangulate(circle);
    const Edit bump = Replace(circle, 10, 20, Bump(circle, Vec2(0), 10, 20, 8, 3));
    std::vector<int> out;
    ASSERT_TRUE(TriangulateEdit(bump.points, cut, 100, bump.kept, out));

    struct Case {
        std::string name;
        std::vector<Vec2> points;
        std::vector<int> oldTriangles;
        int oldCount;
        KeptRun kept;
    };
    std::vector<Vec2> across = bump.points;
    // A chain point flung across the territory: the new outline crosses itself.
    across[across.size() - 4] = Vec2(-30, 1);
    std::vector<Vec2> nan = bump.points;
    nan.back().x = std::numeric_limits<float>::quiet_NaN();
    std::vector<int> shortCut(cut.begin(), cut.end() - 3);
    std::vector<int> outOfRange = cut;
    outOfRange[7] = 100;
    KeptRun tooLong = bump.kept;
    tooLong.count = static_cast<int>(bump.points.size()) + 1;
    KeptRun badStart = bump.kept;
    badStart.oldStart = -1;
    const std::vector<Case> cases = {
        {"self-crossing chain", across, cut, 100, bump.kept},
        {"NaN point", nan, cut, 100, bump.kept},
        {"old cut missing a triangle", bump.points, shortCut, 100, bump.kept},
        {"old cut out of range", bump.points, outOfRange, 100, bump.kept},
        {"kept run longer than the outline", bump.points, cut, 100, tooLong},
        {"kept run starting nowhere", bump.points, cut, 100, badStart},
        {"too few points", {Vec2(0), Vec2(1, 0)}, cut, 100, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        out = {1, 2, 3};
        EXPECT_FALSE(TriangulateEdit(c.points, c.oldTriangles, c.oldCount, c.kept, out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(TriangulateEdit, AnUnchangedOutlineKeepsItsTrianglesRenumbered) {
    const std::vector<Vec2> star = Star(9, 5, 2);
    const std::vector<int> cut = Triangulate(star);
    // The same outline, listed from its fifth corner on.
    std::vector<Vec2> rotated(star.begin() + 4, star.end());
    rotated.insert(rotated.end(), star.begin(), star.begin() + 4);
    std::vector<int> out;
    ASSERT_TRUE(TriangulateEdit(rotated, cut, static_cast<int>(star.size()), {4, 0, 18}, out));
    CheckTiling(rotated, out, "rotated star");
}

}  // namespace

TEST(CoversOutline, ACrossedOutlineIsNotCoveredEvenWhereTheAreasAgree) {
    // A territory after a few captures by a trail that doubled back: one
    // point (-8.938, -0.741) lies beyond the edge after it, so the outline
    // crosses itself. Its ear-clipped triangles fold over one another and
    // add up to its area all the same.
    const std::vector<Vec2> crossed = {
        {0, 8.96875f},           {2.91214824f, 8.48279858f},   {5.50871992f, 7.07760429f},
        {7.50833702f, 4.90544128f}, {8.69430923f, 2.20169806f},   {8.93811703f, -0.740634441f},
        {8.21334171f, -3.60270572f}, {6.59852362f, -6.07436895f}, {4.26865339f, -7.88778019f},
        {1.47620797f, -8.84642792f}, {-1.47620964f, -8.84642792f}, {-2.5f, -2.5f},
        {-8.93811703f, -0.740633905f}, {-3.5f, -1.5f},            {-3, -4},
        {-4, -4},                 {-8.21334267f, -3.60270429f}, {-8.69430828f, 2.2016995f},
        {-7.50833702f, 4.90544128f}, {-5.50872231f, 7.07760239f}, {-2.91214871f, 8.48279858f}};
    EXPECT_FALSE(CoversOutline(crossed, Triangulate(crossed)));
    // Without the stray point it is simple again, and covered.
    std::vector<Vec2> simple = crossed;
    simple.erase(simple.begin() + 12);
    EXPECT_TRUE(CoversOutline(simple, Triangulate(simple)));
}
