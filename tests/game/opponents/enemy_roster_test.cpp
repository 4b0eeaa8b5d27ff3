// The enemy roster: one enemy per palette colour, in palette and nickname
// order, at free spots; the dead replaced at once until the match ends.

#include <set>

#include "engine/ui/world_label.h"
#include "game/blocks/block_visuals.h"
#include "game/scoring/leader_board.h"
#include "game/territory/main_mesh_controller.h"
#include "game/opponents/opponents_fixture.h"

namespace matchtest {
namespace {

using engine::Vec3;

class Roster : public OpponentsTest {};

TEST_F(Roster, TheFirstFrameFieldsOneEnemyPerColourInPaletteAndNicknameOrder) {
    SceneSettings s = Palette(5);
    s.stackBlockMultiplier = 0.5f;
    Load(s);
    Frames(1);
    const auto enemies = Enemies();
    ASSERT_EQ(enemies.size(), 5u);
    const float r = s.arena.radiusGameArea;
    for (std::size_t i = 0; i < enemies.size(); ++i) {
        SCOPED_TRACE(i);
        EnemyMovement& e = *enemies[i];
        EXPECT_EQ(e.Color(), s.enemies.colors[i]);
        EXPECT_EQ(e.gameObject().name(), s.enemies.nicknames[i]);
        ASSERT_TRUE(e.SelfMaterial);
        EXPECT_EQ(e.SelfMaterial, roster()._enemyMaterials[i]) << "the palette's shared material";
        const engine::Color c = s.enemies.colors[i];
        EXPECT_EQ(e.SelfMaterial->color, engine::Color(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 1));
        EXPECT_EQ(e.transform().parent(), &roster().transform());
        const Vec3 p = e.transform().position();
        EXPECT_FLOAT_EQ(p.y, 0.5f);
        EXPECT_LE(glm::length(engine::math::XZ(p)), 0.85f * r + 1e-3f);
        EXPECT_GE(glm::distance(p, player()->transform().position()), 20.f) << "a free spot exists";
    }
    // Their first frame has built their territories and set their tags.
    Frames(1);
    for (EnemyMovement* e : enemies) {
        EXPECT_EQ(e->AreaVertices().size(), static_cast<std::size_t>(s.character.startAreaPoints));
        ASSERT_TRUE(e->_nicknameUI);
        EXPECT_EQ(e->_nicknameUI->text(), e->gameObject().name());
    }
    EXPECT_EQ(roster().spawnedCount(), 5);
}

TEST_F(Roster, ADeathIsReplacedAtOnceWithTheSameColourAndNameUntilTheMatchEnds) {
    Load(Palette(3));
    StartFirstMatch();
    auto enemies = Enemies();
    ASSERT_EQ(enemies.size(), 3u);
    EnemyMovement& dying = *enemies[1];
    const std::string name = dying.gameObject().name();
    const engine::Color colour = dying.Color();
    const Vec3 where = dying.transform().position();
    engine::Ref<engine::GameObject> territory = &dying.area->gameObject();

    dying.Die();
    auto now = Enemies();
    ASSERT_EQ(now.size(), 3u) << "replaced at once";
    EXPECT_EQ(now[0], enemies[0]);
    EXPECT_EQ(now[1], enemies[2]) << "the ones behind move up";
    EnemyMovement& fresh = *now[2];
    EXPECT_EQ(fresh.gameObject().name(), name);
    EXPECT_EQ(fresh.Color(), colour);
    EXPECT_EQ(fresh.SelfMaterial, dying.SelfMaterial);
    EXPECT_NE(fresh.transform().position(), where);
    EXPECT_EQ(roster().spawnedCount(), 4);

    // A second death of the same enemy throws nothing more and spawns nobody.
    const auto rewards = scene().FindObjectsOfType<RewardBlock>(true).size();
    dying.Die();
    EXPECT_EQ(scene().FindObjectsOfType<RewardBlock>(true).size(), rewards);
    EXPECT_EQ(roster().spawnedCount(), 4);

    Frames(1);
    EXPECT_FALSE(territory) << "the territory goes at once";
    EXPECT_TRUE(dying.gameObject().activeSelf()) << "the body falls first";
    for (const auto& e : LeaderBoard::Instance->scores()) EXPECT_NE(e.Character.get(), &dying);
    engine::Ref<EnemyMovement> body = &dying;
    Seconds(3.1);
    EXPECT_FALSE(body) << "gone when the fall ends";

    // Not a member: nothing changes.
    roster().RemoveEnemy(dying);
    EXPECT_EQ(Enemies().size(), 3u);

    // After the end of the match the dead are not replaced.
    gm().GameOver(true);
    Enemies()[0]->Die();
    EXPECT_EQ(Enemies().size(), 2u);
    EXPECT_EQ(roster().spawnedCount(), 4);
}

TEST_F(Roster, StaysFullThroughAPlayedMatchWithRealDeaths) {
    SceneSettings s = ShippedSettings();
    s.match.startValue = 40;
    settings = s;
    RegisterGameScene(engine.scene(), s, GameSceneOptions{true});
    engine.scene().LoadSceneNow(kGameSceneName);
    const std::size_t full = s.enemies.colors.size();
    Frames(1);
    bool alwaysFull = true;
    RunUntil(
        [&] {
            if (gm().IsPlaying() && Enemies().size() != full) alwaysFull = false;
            return gm().ending() != GameManager::Ending::None;
        },
        45);
    EXPECT_TRUE(alwaysFull);
    EXPECT_GT(roster().spawnedCount(), static_cast<int>(full)) << "enemies died and were replaced";
    EXPECT_FALSE(roster().canSpawn());
}

// With the whole arena within 20 of the player every spot is busy: the
// search gives up after its 501st candidate and takes that one.
TEST_F(Roster, ASpotSearchWithNoFreeSpotTakesThe501stCandidate) {
    SceneSettings s = Palette(2);
    s.arena.radiusGameArea = 15;
    Load(s);
    Frames(1);
    EXPECT_EQ(roster().lastSpotDraws(), EnemyContainer::kMaxSpotRedraws + 1);
    EXPECT_EQ(Enemies().size(), 2u);

}

}  // namespace
}  // namespace matchtest
