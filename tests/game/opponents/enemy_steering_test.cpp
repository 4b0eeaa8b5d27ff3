// Enemy steering: excursions through waypoints and home, the block search
// of a low enemy, the turn rate, and an enemy with no land left.

#include <map>
#include <set>

#include "engine/scene/game_object.h"
#include "game/blocks/block_field.h"
#include "game/blocks/stack_container.h"
#include "game/opponents/opponents_fixture.h"
#include "game/territory/capture_geometry.h"

namespace matchtest {
namespace {

using engine::Vec3;

class EnemySteering : public OpponentsTest {
  protected:
    // A waypoint change seen from outside: what the enemy stood at and
    // where it then headed, with the excursion's counters.
    struct Change {
        bool alive;
        Vec3 at, target;
        int point, count, blocks;
        std::vector<Vec3> area;  // the territory as the frame began
        long long draws;         // waypoint draws made in that frame
    };    // Plays `seconds`, noting every change of waypoint of every enemy.
    std::vector<Change> Watch(double seconds) {
        std::vector<Change> out;
        // Keyed by creation, not address: a replacement may take a dead
        // enemy's memory.
        std::map<std::uint64_t, Vec3> last;
        std::map<std::uint64_t, std::vector<Vec3>> areas;
        for (int f = 0; f < std::lround(seconds * kFramesPerSecond); ++f) {
            for (EnemyMovement* e : Enemies()) areas[e->creationIndex()] = e->AreaVertices();
            const long long draws = EnemyMovement::waypointDraws;
            Frames(1);
            for (EnemyMovement* e : Enemies()) {
                const std::uint64_t id = e->creationIndex();
                auto it = last.find(id);
                if (it != last.end() && it->second != e->_targetPos)
                    out.push_back({e->IsAlive(), e->transform().position(), e->_targetPos, e->_currentPoint,
                                   e->_targetPointCount, e->_stackContainer->StackAmount(), areas[id],
                                   EnemyMovement::waypointDraws - draws});
                last[id] = e->_targetPos;
            }
        }
        return out;
    }
};

TEST_F(EnemySteering, ExcursionsRunThroughTwoOrThreeWaypointsWithinReachThenHome) {
    SceneSettings s = ShippedSettings();
    // 2 or 3 waypoints (the class default), 3 to 10 away.
    s.enemies.positionsTillReturningRange = {2, 4};
    s.enemies.minMaxMovementRadius = {3, 10};
    s.enemies.minBlocksAmount = -1;  // never goes for blocks
    Load(s);
    StartFirstMatch();
    // The player stays at home: its death would end the match, and the
    // enemies with it, long before the 40 seconds are up.
    player()->speed = 0;
    const auto changes = Watch(40);
    std::set<int> counts;
    int waypoints = 0, homes = 0;
    for (const Change& c : changes) {
        if (!c.alive) continue;
        if (c.point == 0) {
            // Home: the nearest point of its territory, at its own height.
            ++homes;
            counts.insert(c.count);
            if (c.area.empty()) continue;  // a replacement on its first frame
            const Vec3 v = c.area[static_cast<std::size_t>(GetClosestAreaVertice(c.area, c.at))];
            EXPECT_EQ(c.target, Vec3(v.x, c.at.y, v.z));
            continue;
        }
        ++waypoints;
        EXPECT_LE(c.point, 3) << "never a fourth waypoint";
        EXPECT_LE(c.point, c.count);
        // Unless all 50 redraws failed (near the rim, now and then), the
        // waypoint lies within reach.
        const float d = glm::distance(c.target, c.at);
        if (c.draws <= 50) {
            EXPECT_GE(d, 3.f - 1e-3f);
            EXPECT_LE(d, 10.f + 1e-3f);
        }
        EXPECT_FLOAT_EQ(c.target.y, c.at.y);
        EXPECT_LE(glm::length(engine::math::XZ(c.target)), 0.9f * s.arena.radiusGameArea + 1e-3f);
    }
    EXPECT_GT(homes, 5);
    EXPECT_GT(waypoints, 10);
    EXPECT_EQ(counts, (std::set<int>{2, 3}));
}

// At or under its threshold an enemy goes for the nearest active block
// instead of a random waypoint; over it, it keeps the waypoint; with no
// block about, it heads for the arena's middle at its own height.
TEST_F(EnemySteering, ALowEnemyGoesForTheNearestBlock) {
    struct Case {
        const char* name;
        int thresholdOverColumn;  // minBlocksAmount minus the column's blocks
        bool blocksAbout;
    };
    const Case cases[] = {{"exactly at the threshold", 0, true},
                          {"one over it", -1, true},
                          {"no block on the arena", 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SceneSettings s = Palette(1);
        Load(s);
        StartFirstMatch();
        EnemyMovement& e = *Enemies()[0];
        ASSERT_TRUE(RunUntil([&] { return e.IsAlive() && e._currentPoint == 0 && e.AreaVertices().size() > 0; }, 3));
        // The next waypoint change begins an excursion.
        e._minBlocksAmount = e._stackContainer->StackAmount() + k.thresholdOverColumn;
        if (!k.blocksAbout)
            for (auto* b : scene().FindObjectsOfType<Block>()) b->gameObject().SetActive(false);
        e._targetPos = e.transform().position();
        Frames(1);
        ASSERT_EQ(e._currentPoint, 1);
        const Vec3 p = e.transform().position();
        Vec3 nearest(0);
        float best = 1000;
        for (auto* b : scene().FindObjectsOfType<Block>()) {
            const float d = glm::distance(b->transform().position(), p);
            if (d < best) best = d, nearest = b->transform().position();
        }
        const Vec3 expected(nearest.x, p.y, nearest.z);
        if (k.thresholdOverColumn < 0) {
            EXPECT_NE(e._targetPos, expected);
        } else {
            EXPECT_LT(glm::distance(e._targetPos, expected), 0.1f) << "a frame's run apart at most";
        }
        if (!k.blocksAbout) {
            EXPECT_LT(glm::length(engine::math::XZ(e._targetPos)), 0.1f);
        }
    }
}

// Through the real physics step: the model turns towards its waypoint by
// at most turnSpeed degrees a fixed step, and gets there.
TEST_F(EnemySteering, TurnsAtMostTurnSpeedAFixedStep) {
    SceneSettings s = Palette(1);
    s.enemies.turnSpeed = 4;
    Load(s);
    StartFirstMatch();
    EnemyMovement& e = *Enemies()[0];
    const Vec3 from = e.transform().position();
    Send(e, from, from + Vec3(0, 0, 8));
    e.Model().SetRotation(engine::math::LookRotation({0, 0, -1}));  // facing away
    float largest = 0;
    int turning = 0;
    for (int f = 0; f < 60; ++f) {
        const engine::Quat before = e.Model().rotation();
        Frames(1);
        const float turned = engine::math::Angle(before, e.Model().rotation());
        largest = std::max(largest, turned);
        turning += turned > 3.9f;
    }
    EXPECT_LE(largest, 4.f + 1e-2f);
    EXPECT_GE(turning, 40) << "a half turn at 4 degrees a step";
    EXPECT_GT(e.Model().forward().z, 0.9f) << "now heading for the waypoint";
}

// Before the match the enemy stands: its fixed steps turn its model towards
// its waypoint and every frame ends with the model tipped forward, 10
// degrees, on its heading. Frames with and without a fixed step take turns,
// and each ends tipped.
TEST_F(EnemySteering, AStandingEnemysModelEndsEveryFrameTippedForwardOnItsHeading) {
    Load(Palette(1));
    Frames(3);  // the enemy has had its first frame
    EnemyMovement& e = *Enemies()[0];
    ASSERT_FALSE(GameManager::gm->IsPlaying());
    const Vec3 from = e.transform().position();
    e._targetPos = from + Vec3(-8, 0, 0);
    e._currentPoint = 1;
    e._targetPointCount = 2;
    e.Model().SetRotation(engine::math::LookRotation({0, 0, 1}));
    for (int f = 0; f < 60; ++f) {
        Frames(1);
        SCOPED_TRACE(f);
        const Vec3 angles = engine::math::EulerAngles(e.Model().rotation());
        EXPECT_NEAR(angles.x, 10.f, 1e-3f);
        EXPECT_NEAR(std::remainder(angles.z, 360.f), 0.f, 1e-3f);
    }
    ASSERT_EQ(e._targetPos, from + Vec3(-8, 0, 0));
    const Vec3 heading = e.Model().forward();
    EXPECT_LT(heading.x, -0.95f) << "turned to face the waypoint";
}

// A waypoint beside the runner, inside its turning circle, cannot be run
// onto: after a whole turn about it the enemy takes it as reached and goes on
// instead of circling it for the rest of the match.
TEST_F(EnemySteering, AWaypointInsideTheTurningCircleIsNotCircledForEver) {
    SceneSettings s = Palette(1);
    s.enemies.turnSpeed = 3;
    Load(s);
    StartFirstMatch();
    EnemyMovement& e = *Enemies()[0];
    const Vec3 from = e.transform().position();
    Send(e, from, from + Vec3(0.9f, 0, 0));
    e.Model().SetRotation(engine::math::LookRotation({0, 0, 1}));  // running past it
    const Vec3 target = e._targetPos;
    float nearest = 1e9f;
    int frames = 0;
    while (e._targetPos == target && frames < 10 * kFramesPerSecond) {
        Frames(1);
        ++frames;
        nearest = std::min(nearest, glm::distance(e.transform().position(), target));
    }
    EXPECT_GT(nearest, 0.5f) << "the waypoint was run onto after all: the case shows nothing";
    EXPECT_NE(e._targetPos, target) << "still circling after 10 s";
    EXPECT_EQ(e._currentPoint, 2);
}

// With no land left it cannot go home: it starts a new excursion at once.
TEST_F(EnemySteering, AnEnemyWithNoLandLeftRoamsOn) {
    Load(Palette(1));
    StartFirstMatch();
    EnemyMovement& e = *Enemies()[0];
    e.SetAreaVertices({});
    e._currentPoint = e._targetPointCount;
    e._targetPos = e.transform().position();
    Frames(1);
    EXPECT_EQ(e._currentPoint, 1);
    const float d = glm::distance(e._targetPos, e.transform().position());
    EXPECT_GE(d, e._minMaxMovementRadius.x - 0.2f);
    EXPECT_LE(d, e._minMaxMovementRadius.y + 0.2f);
    Seconds(1);
    EXPECT_TRUE(e.IsAlive());
}

}  // namespace
}  // namespace matchtest
