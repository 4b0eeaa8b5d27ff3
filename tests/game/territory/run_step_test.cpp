// The per-frame run step: staying on the arena, the trail and its spheres,
// the blocks spent outside, and coming home.

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/physics/rigidbody.h"
#include "game/territory/capture_geometry.h"

#include "game/hud/number_format.h"
#include "game/territory/territory_fixture.h"

namespace territorytest {
namespace {

bool Contains(const std::vector<Vec3>& v, const Vec3& p) {
    return std::find(v.begin(), v.end(), p) != v.end();
}

// A trip of one or two points captures nothing for the runner, yet every
// territory it ran through is cut by those points.
class ShortTrip : public TerritoryTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShortTrip, CutsTheAttackedTerritoryButNotOnesOwn) {
    const int n = GetParam();
    auto r =
        World({{.minDistanceSetBlock = 0.01f}, {.name = "Rook", .position = {5, 0.5f, 0}, .player = false}});
    UntilAlive(r);
    Character& me = *r[0];
    Character& rook = *r[1];
    const std::vector<Vec3> mine = me.AreaVertices();
    const std::vector<Vec3> theirs = rook.AreaVertices();

    const Vec3 out[] = {{3.3f, 0.5f, 0}, {3.6f, 0.5f, 0.2f}};
    for (int i = 0; i < n; ++i) StepTo(r[0], out[i]);
    me.OnTriggerEnter(*rook.area->MeshCollider);
    me.OnTriggerEnter(*rook._areaColliders[0]);
    ASSERT_EQ(me.attackedCharacters.size(), 1u) << "the same territory is listed once";
    ASSERT_EQ(me.newAreaVertices.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(r[0].stack->_groundBlocks.size(), static_cast<std::size_t>(n))
        << "a block dropped on every frame";
    std::vector<engine::Ref<GameObject>> dropped = r[0].stack->_groundBlocks;
    std::vector<engine::Ref<engine::SphereCollider>> spheres = me.trailColls;
    r[1].animator->ResetTrigger("Run");

    StepTo(r[0], {0, 0.5f, 0});
    EXPECT_TRUE(r[1].animator->IsTriggerSet("Run"))
        << "the cut territory is re-measured while the match runs";
    EXPECT_EQ(me.AreaVertices(), mine) << "too short to capture";
    EXPECT_EQ(me.captureCount(), 0);
    EXPECT_NE(rook.AreaVertices(), theirs);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(Contains(rook.AreaVertices(), out[i] - Vec3(0, 0.5f, 0)));
    EXPECT_LT(rook.CurrentAreaPercent(), kStartArea / kArenaArea * 100);

    EXPECT_TRUE(me.newAreaVertices.empty());
    EXPECT_TRUE(me.trailColls.empty());
    EXPECT_TRUE(me.attackedCharacters.empty());
    EXPECT_EQ(me.distanceRun, 0.f);
    EXPECT_FALSE(r[0].trail->emitting);
    EXPECT_TRUE(r[0].stack->_groundBlocks.empty());
    for (auto& b : dropped) EXPECT_FALSE(b) << "the dropped blocks are cleared";
    for (auto& s : spheres) {
        // Kept on the holder for the next trip, but switched off: nothing
        // touches them any more.
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->enabled()) << "the trail spheres are switched off";
    }
}

INSTANTIATE_TEST_SUITE_P(Territory, ShortTrip, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "Points"; });

TEST_F(TerritoryTest, ALoopOfThreeOrMorePointsCapturesLand) {
    auto r = World({{.startBlocks = 10}});
    UntilAlive(r);
    Character& me = *r[0];
    const float before = me.CurrentAreaPercent();
    const std::size_t heavy = Heavy();

    // Out through +z, round a square and back in.
    std::vector<Vec3> loop;
    for (int i = 0; i <= 10; ++i) loop.push_back({-1.f, 0.5f, 2.5f + 0.3f * i});
    for (int i = 1; i <= 10; ++i) loop.push_back({-1.f + 0.3f * i, 0.5f, 5.5f});
    for (int i = 1; i <= 9; ++i) loop.push_back({2.f, 0.5f, 5.5f - 0.3f * i});
    for (const Vec3& p : loop) StepTo(r[0], p);
    const std::size_t trip = me.newAreaVertices.size();
    ASSERT_GE(trip, 20u);
    StepTo(r[0], {0, 0.5f, 0});

    EXPECT_EQ(me.captureCount(), 1);
    EXPECT_GT(me.CurrentAreaPercent(), before + 0.3f);
    EXPECT_FLOAT_EQ(board->scores()[0].Score, me.CurrentAreaPercent());
    EXPECT_EQ(Heavy(), heavy + 1);
    EXPECT_TRUE(me._psPositions.empty());
    // The capture effects play along the trail, every 10th point.
    for (std::size_t j = 0; j < me._newZoneEffectPool.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(me._newZoneEffectPool[j]->isPlaying(), j < trip / 10);
    }
    auto popUps = scene().FindObjectsOfType<UI::FlyAreaText>(true);
    ASSERT_FALSE(popUps.empty());
    EXPECT_EQ(popUps.back()->text(), "+ " + UI::FormatN2(me.CurrentAreaPercent() - before) + "%");
}

// The running distance counts time outside, not the ground covered.
class BlockCadence : public TerritoryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BlockCadence, StandingStillOutsideDropsBlocksLikeRunning) {
    const bool running = GetParam();
    auto r = World({{.startBlocks = 10}});
    UntilAlive(r);
    const int start = r[0].stack->StackAmount();
    ASSERT_EQ(start, 20);
    Vec3 at{-3, 0.5f, -6};
    int drops = 0;
    std::size_t seen = 0;
    for (int frame = 1; frame <= 130; ++frame) {
        StepTo(r[0], at);
        if (running) at.x += 0.2f;
        if (r[0].stack->_groundBlocks.size() != seen) {
            seen = r[0].stack->_groundBlocks.size();
            ++drops;
            EXPECT_EQ(frame % 13, 0) << "0.04 a frame: past 0.5 on every 13th frame";
            EXPECT_EQ(r[0]->distanceRun, 0.f) << "reset, not reduced";
        }
    }
    EXPECT_EQ(drops, 10);
    EXPECT_EQ(r[0].stack->StackAmount(), start - 10);
    if (running) {
        EXPECT_EQ(r[0]->newAreaVertices.size(), 130u);
    } else {
        EXPECT_EQ(r[0]->newAreaVertices.size(), 1u) << "no new point where it stands";
        EXPECT_EQ(r[0]->trailColls.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Territory, BlockCadence, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Running" : "Standing"; });

TEST_F(TerritoryTest, WithAnEmptyStackOutsideItJumpsOnceAndDropsNothing) {
    auto r = World({{.startBlocks = 0}});
    UntilAlive(r);
    ASSERT_EQ(r[0].stack->StackAmount(), 0);
    Character& me = *r[0];
    StepTo(r[0], {0, 0.5f, -5});
    EXPECT_TRUE(me.IsCheckingJumping());
    EXPECT_TRUE(r[0].animator->IsTriggerSet("Jump"));
    r[0].animator->ResetTrigger("Jump");
    bool resetSeen = false;
    for (int i = 0; i < 40; ++i) {
        StepTo(r[0], {0, 0.5f, -5.f - 0.05f * i});
        EXPECT_LE(me.distanceRun, 0.5f + 1e-6f);
        resetSeen = resetSeen || me.distanceRun == 0.f;
    }
    EXPECT_TRUE(resetSeen) << "the running distance still resets at each threshold";
    EXPECT_FALSE(r[0].animator->IsTriggerSet("Jump")) << "one jump per trip";
    EXPECT_TRUE(r[0].stack->_groundBlocks.empty());
    EXPECT_TRUE(me.IsAlive());
}

TEST_F(TerritoryTest, BeyondTheArenaTheRunnerIsPulledBackOntoItsRim) {
    struct Case {
        Vec3 at;
        Vec3 after;
    };
    const Vec3 far{30, 0.5f, 0};
    const Case cases[] = {
        {far, Vec3(std::sqrt(24.5f * 24.5f - 0.25f), 0.5f, 0)},
        {{10, 0.5f, 10}, {10, 0.5f, 10}},
    };
    auto r = World({{}});
    UntilAlive(r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x);
        StepTo(r[0], c.at);
        const Vec3 now = r[0].go->transform().position();
        EXPECT_NEAR(now.x, c.after.x, 1e-4f);
        EXPECT_EQ(now.y, c.at.y) << "it keeps its height";
        EXPECT_NEAR(now.z, c.after.z, 1e-4f);
        EXPECT_EQ(r[0]->newAreaVertices.back(), c.at - Vec3(0, 0.5f, 0))
            << "the trail takes the place before the pull";
    }
    EXPECT_NEAR(glm::length(cases[0].after), 24.5f, 1e-4f);
}

// Through the real physics step: a body with gravity off and its height
// frozen, pushed against the rim every fixed step for ten seconds.
TEST_F(TerritoryTest, ARunnerPressedAgainstTheRimStaysAtItsHeight) {
    // Its start territory reaches over the rim, so it stays at home.
    auto r = World({{.position = {24, 0.5f, 0}}});
    auto& body = r[0].go->AddComponent<engine::Rigidbody>();
    body.SetUseGravity(false);
    body.SetDrag(20);
    body.SetConstraints(engine::RigidbodyConstraints::FreezeRotation | engine::RigidbodyConstraints::FreezePositionY);
    r[0]->_rb = &body;
    UntilAlive(r);
    r[0].model->transform().SetRotation(engine::math::Euler(0, 90, 0));  // straight out
    float lowest = 0.5f;
    for (int i = 0; i < 500; ++i) {
        Frames(1);
        lowest = std::min(lowest, r[0].go->transform().position().y);
    }
    const Vec3 at = r[0].go->transform().position();
    EXPECT_FLOAT_EQ(lowest, 0.5f);
    EXPECT_NEAR(glm::length(at), 24.5f, 0.1f) << "held at the rim";
}

// The bounding box in front of the crossing test may only spare the walk:
// next to its edges, a float step away, the answer is the crossing test's.
TEST_F(TerritoryTest, TheInsideTestIsTheCrossingTestRightUpToTheBoxEdges) {
    struct Case {
        const char* what;
        std::vector<engine::Vec2> outline;
    };
    const Case cases[] = {
        // A triangle whose leftmost corner the crossing test counts as
        // inside from one float step further left.
        {"triangle", {{0x1.c934cp+0f, 0x1.49cfbcp+3f}, {0x1.66cd88p+3f, 0x1.967d98p+3f}, {-0x1.efb598p+2f, -0x1.364a74p+3f}}},
        {"square", {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}}},
        {"far from the origin", {{1000.1f, 2000.3f}, {1010.7f, 2001.1f}, {1004.2f, 2012.9f}, {999.3f, 2006.6f}}},
    };
    auto r = World({{}});
    UntilAlive(r);
    Character& me = *r[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vec3> area;
        for (auto p : c.outline) area.emplace_back(p.x, 0, p.y);
        me.SetAreaVertices(area);
        int disagreements = 0;
        for (const engine::Vec2& corner : c.outline) {
            for (int dx = -4; dx <= 4; ++dx)
                for (int dy = -4; dy <= 4; ++dy) {
                    engine::Vec2 q = corner;
                    for (int i = 0; i < std::abs(dx); ++i) q.x = std::nextafter(q.x, dx < 0 ? -INFINITY : INFINITY);
                    for (int i = 0; i < std::abs(dy); ++i) q.y = std::nextafter(q.y, dy < 0 ? -INFINITY : INFINITY);
                    const bool rule = IsPointInPolygon(q, c.outline);
                    disagreements += me.IsInsideTerritory(Vec3(q.x, 0.5f, q.y)) != rule;
                }
        }
        EXPECT_EQ(disagreements, 0);
    }
}

TEST_F(TerritoryTest, TheTwoNewestTrailSpheresAreOff) {
    auto r = World({{}});
    UntilAlive(r);
    Character& me = *r[0];
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        const Vec3 at{-3 + 0.6f * k, 0.5f, -5};
        StepTo(r[0], at);
        ASSERT_EQ(me.trailColls.size(), static_cast<std::size_t>(k)) << "moved more than the trail's width";
        for (int i = 0; i < k; ++i) EXPECT_EQ(me.trailColls[i]->enabled(), i < k - 2) << i;
        const auto& s = *me.trailColls.back();
        EXPECT_EQ(s.center(), at) << "centred on the runner, not lowered";
        EXPECT_FLOAT_EQ(s.radius(), 0.1f);
        EXPECT_TRUE(s.isTrigger());
        EXPECT_EQ(&s.gameObject(), &*me.trailCollidersHolder);
    }
    // Closer than the width from the newest sphere: a point but no sphere.
    StepTo(r[0], {0.9f, 0.5f, -5});
    EXPECT_EQ(me.newAreaVertices.size(), 7u);
    EXPECT_EQ(me.trailColls.size(), 6u);
}

TEST_F(TerritoryTest, APointTheTrailHoldsAlreadyIsNotTakenAgain) {
    // Back on an earlier point of the trip, far from the newest one: the
    // trail keeps it once. Points beside the trail's points, within their
    // span or beyond it, are taken. After a trip home the old trail counts
    // no more, and the new trip's points count at once.
    auto r = World({{}});
    UntilAlive(r);
    Character& me = *r[0];
    struct Step {
        Vec3 at;
        std::size_t points;
    };
    const Step first[] = {{{-2, 0.5f, -5}, 1}, {{0, 0.5f, -7}, 2}, {{2, 0.5f, -5}, 3},
                          {{-2, 0.5f, -5}, 3}, {{-2, 0.5f, -6}, 4}, {{0, 0.5f, -7}, 4},
                          {{5, 0.5f, -5}, 5},  {{2, 0.5f, -5}, 5}};
    // The first point of the second trip lies beyond the first trip's and
    // the later points' span.
    const Step second[] = {{{2, 0.5f, 9}, 1}, {{0, 0.5f, 6}, 2}, {{-2, 0.5f, 5}, 3}, {{2, 0.5f, 9}, 3},
                           {{0, 0.5f, 6}, 3}, {{-2, 0.5f, 6}, 4}};
    std::uint64_t trips = me.trailTrips();
    for (const auto& trip : {std::span<const Step>(first), std::span<const Step>(second)}) {
        std::vector<Vec3> expected;
        for (const Step& s : trip) {
            SCOPED_TRACE(testing::Message() << s.at.x << ", " << s.at.z);
            StepTo(r[0], s.at);
            if (s.points > expected.size()) expected.push_back(s.at - Vec3(0, 0.5f, 0));
            ASSERT_EQ(me.newAreaVertices, expected);
        }
        EXPECT_EQ(me.trailTrips(), trips) << "out on a trip";
        StepTo(r[0], {0, 0.5f, 0});
        ASSERT_TRUE(me.newAreaVertices.empty()) << "home";
        EXPECT_EQ(me.trailTrips(), ++trips) << "a trip home is counted once";
        StepTo(r[0], {0, 0.5f, 0.2f});
        EXPECT_EQ(me.trailTrips(), trips) << "staying home counts nothing";
    }
}

TEST_F(TerritoryTest, TheFirstTrailPointIsAlwaysTaken) {
    auto r = World({{}});
    r[0]->minPointDistance = 100;
    UntilAlive(r);
    StepTo(r[0], {0, 0.5f, -5});
    EXPECT_EQ(r[0]->newAreaVertices.size(), 1u);
    StepTo(r[0], {0, 0.5f, -8});
    EXPECT_EQ(r[0]->newAreaVertices.size(), 1u);
    EXPECT_TRUE(r[0].trail->emitting);
    EXPECT_GT(r[0].trail->positionCount(), 0);

    StepTo(r[0], {0, 0.5f, 0});
    EXPECT_FALSE(r[0].trail->emitting);
    EXPECT_EQ(r[0].trail->positionCount(), 0) << "the drawn trail is cleared on the way in";
}

TEST_F(TerritoryTest, OutOfPlayNothingRunsAndTheModelTiltsForward) {
    auto r = World({{}});
    UntilAlive(r);
    r[0].model->transform().SetRotation(engine::math::Euler(0, 30, 0));
    manager->SetIsPlaying(false);
    StepTo(r[0], {0, 0.5f, -5});
    EXPECT_TRUE(r[0]->newAreaVertices.empty());
    const Vec3 e = r[0].model->transform().eulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3f);
    EXPECT_NEAR(e.y, 30, 1e-3f);
    EXPECT_NEAR(e.z, 0, 1e-3f);
}

}  // namespace
}  // namespace territorytest
