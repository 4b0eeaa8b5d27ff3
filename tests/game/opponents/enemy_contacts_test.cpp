// Enemies and the player meeting on the arena, through the real physics
// step: trails that kill, a loop that cuts an enemy's land, and the reward
// blocks a dead enemy leaves.

#include "engine/physics/collider.h"
#include "game/blocks/block_field.h"
#include "game/blocks/block_visuals.h"
#include "game/blocks/stack_container.h"
#include "game/hud/hud_widgets.h"
#include "game/opponents/opponents_fixture.h"
#include "game/scene/match_report.h"

namespace matchtest {
namespace {

using engine::Vec3;

class EnemyContacts : public OpponentsTest {
  protected:
    // One enemy, spawned far from the player; the match running.
    EnemyMovement& OneEnemy() {
        Load(Palette(1));
        StartFirstMatch();
        EnemyMovement* e = Enemies()[0];
        EXPECT_TRUE(RunUntil([&] { return e->IsAlive(); }, 1));
        return *e;
    }
    std::string Message() {
        auto* t = scene().FindObjectOfType<Kestrelbay::UI::GameOverText>(true);
        return t ? t->text() : "";
    }
};

TEST_F(EnemyContacts, ThePlayerRunningThroughAnEnemysTrailKillsItAndIsCredited) {
    EnemyMovement& enemy = OneEnemy();
    const std::string name = enemy.gameObject().name();
    // The enemy runs north along x = 6, far from its land, laying a trail;
    // the player runs east out of its home across that line.
    Send(enemy, {6, 0, -5}, {6, 0, 25});
    player()->Model().SetRotation(engine::math::LookRotation({1, 0, 0}));
    Head({1, 0, 0});
    ASSERT_TRUE(RunUntil([&] { return !enemy.IsAlive(); }, 3));
    EXPECT_TRUE(player()->IsAlive());
    EXPECT_EQ(enemy.deathReason(), "trail");
    EXPECT_EQ(player()->KilledEnemiesCount(), 1);
    auto* counter = scene().FindObjectOfType<Kestrelbay::UI::KIllCounterView>(true);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->text(), "x1");
    bool popUp = false;
    for (auto* fly : scene().FindObjectsOfType<Kestrelbay::UI::FlyKillText>()) popUp |= fly->_text && fly->_text->GetColor() == enemy.Color();
    EXPECT_TRUE(popUp) << "a kill pop-up in the enemy's colour";
    const auto report = MatchReport(scene(), 1);
    EXPECT_EQ(report["player"]["kills"], 1);
    EXPECT_EQ(report["enemies"]["deaths"]["trail"], 1);
    EXPECT_EQ(report["enemies"]["spawned"], 2) << "and replaced";
}

TEST_F(EnemyContacts, AnEnemyCrossingThePlayersTrailEndsTheMatch) {
    EnemyMovement& enemy = OneEnemy();
    const std::string name = enemy.gameObject().name();
    player()->Model().SetRotation(engine::math::LookRotation({1, 0, 0}));
    Head({1, 0, 0});
    // Out of home, with a few units of trail along z = 0.
    ASSERT_TRUE(RunUntil([&] { return player()->newAreaVertices.size() > 20; }, 2));
    Send(enemy, {4.5f, 0, -3}, {4.5f, 0, 25});
    ASSERT_TRUE(RunUntil([&] { return !player()->IsAlive(); }, 2));
    EXPECT_TRUE(enemy.IsAlive());
    EXPECT_EQ(Message(), "<color=red>" + name + "</color> killed you!");
    EXPECT_EQ(player()->deathReason(), "trail");
    EXPECT_EQ(gm().ending(), GameManager::Ending::Death);
}

TEST_F(EnemyContacts, ALoopThroughAnEnemysLandCutsIt) {
    EnemyMovement& enemy = OneEnemy();
    // Give the enemy a round territory east of the player's home, and keep
    // it still far away so only the player's loop changes that land.
    std::vector<Vec3> land;
    for (int i = 0; i < 45; ++i) {
        const float a = static_cast<float>(i) * 8.f * engine::math::kDeg2Rad;
        land.push_back(Vec3(7.5f, 0, 0) + 2.5f * Vec3(std::sin(a), 0, std::cos(a)));
    }
    enemy.SetAreaVertices(land);
    enemy.UpdateArea();
    enemy.speed = 0;
    Frames(2);
    const float before = enemy.CurrentAreaPercent();
    const float playerBefore = player()->CurrentAreaPercent();
    // East through the enemy's land, north, then west back home.
    player()->Model().SetRotation(engine::math::LookRotation({1, 0, 0}));
    Head({1, 0, 0});
    Seconds(2.0);
    Head({0, 0, 1});
    Seconds(0.8);
    Head({-1, 0, -0.35f});
    ASSERT_TRUE(RunUntil([&] { return player()->newAreaVertices.empty(); }, 4)) << "home again";
    EXPECT_TRUE(player()->IsAlive());
    EXPECT_GT(player()->CurrentAreaPercent(), playerBefore);
    EXPECT_LT(enemy.CurrentAreaPercent(), before * 0.85f) << "the northern part is cut off";
    EXPECT_GT(enemy.CurrentAreaPercent(), 0.f);
}

TEST_F(EnemyContacts, ADeadEnemysRewardBlocksCanBeCollectedByAnotherCharacter) {
    EnemyMovement& enemy = OneEnemy();
    enemy.transform().SetPosition({5, 0.5f, 0});
    enemy.Die();
    Frames(2);
    auto rewards = scene().FindObjectsOfType<RewardBlock>();
    ASSERT_FALSE(rewards.empty());
    auto* stack = player()->_stackContainer.get();
    const int column = stack->_targetBlockAmount;
    // Run the player for the nearest reward block until it is taken.
    engine::Ref<RewardBlock> goal;
    float best = 1e9f;
    for (auto* r : rewards)
        if (float d = glm::distance(r->transform().position(), player()->transform().position()); d < best)
            best = d, goal = r;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!goal || !goal->gameObject().activeInHierarchy()) return true;
            Head(goal->transform().position() - player()->transform().position());
            return false;
        },
        4));
    EXPECT_GT(stack->_targetBlockAmount, column) << "the block went into the player's column";
}

TEST_F(EnemyContacts, AFallingBodyStaysTouchableUntilItIsBelowEveryTrail) {
    EnemyMovement& enemy = OneEnemy();
    enemy.transform().SetPosition({5, 0.5f, 0});
    auto* sphere = enemy.GetComponent<engine::SphereCollider>();
    ASSERT_TRUE(sphere && sphere->enabled());
    const SceneSettings s = ShippedSettings();
    const float lowestTrail = 0.5f - s.character.trailWidth / 5.f;
    auto top = [&] { return enemy.transform().TransformPoint(sphere->center()).y + sphere->radius(); };
    enemy.Die();
    Frames(1);
    EXPECT_TRUE(sphere->enabled()) << "still within a trail's reach";
    ASSERT_TRUE(RunUntil([&] { return !sphere->enabled(); }, 1)) << "switched off early in the fall";
    EXPECT_LT(top(), lowestTrail);
    EXPECT_FALSE(enemy.destroyMarked()) << "long before the body is gone";
}

}  // namespace
}  // namespace matchtest
