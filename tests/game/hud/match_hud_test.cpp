// The opponents' HUD in the real game scene: an arrow for every enemy of the
// roster, and the kill tally counting a kill the player makes through the
// physics step.

#include <string>

#include "engine/physics/collider.h"
#include "engine/ui/image.h"
#include "game/hud/enemy_indicators.h"
#include "game/hud/trap_kill_score.h"
#include "game/match/match_fixture.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"

namespace matchtest {
namespace {

namespace UI = Kestrelbay::UI;

TEST_F(MatchTest, EveryEnemyHasItsArrowAndThePlayersKillShowsOnTheTally) {
    Load(ShippedSettings());
    StartFirstMatch();
    if (HasFatalFailure()) return;
    auto* indicators = scene().FindObjectOfType<UI::EnemyIndicatorController>(true);
    ASSERT_NE(indicators, nullptr);
    ASSERT_EQ(indicators->_arrows.size(), static_cast<std::size_t>(settings.hud.enemyArrows));
    auto& roster = EnemyContainer::Instance->Enemies();
    ASSERT_EQ(roster.size(), settings.enemies.colors.size());

    // The player waits at home while the enemies run out and lay trails.
    PlayerMovement& me = *player();
    const engine::Vec3 home = me.transform().position();
    EnemyMovement* victim = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            me.transform().SetPosition(home);
            for (auto& e : roster)
                if (e && e->IsAlive() && e->trailColls.size() >= 8) victim = e.get();
            return victim != nullptr;
        },
        20));

    // Each arrow serves the enemy of its slot: shown with its name and colour
    // when that enemy is out of view, hidden when it is in view. The arrows
    // are set in frames that are drawn.
    engine.SetRenderEnabled(true);
    Frames(1);
    engine.SetRenderEnabled(false);
    const engine::Camera& cam = *engine::Camera::main();
    for (std::size_t i = 0; i < indicators->_arrows.size(); ++i) {
        SCOPED_TRACE(i);
        UI::EnemyIndicatorItem& arrow = *indicators->_arrows[i];
        if (i >= roster.size()) {
            EXPECT_FALSE(arrow.gameObject().activeSelf()) << "no enemy in this slot";
            continue;
        }
        const engine::Vec3 s = cam.WorldToScreenPoint(roster[i]->transform().position());
        const bool inView = s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= engine::Screen::width() &&
                            s.y <= engine::Screen::height();
        EXPECT_EQ(arrow.gameObject().activeSelf(), !inView);
        if (inView) continue;
        EXPECT_EQ(arrow._enemyName->text(), roster[i]->gameObject().name());
        EXPECT_EQ(arrow._arrowImage->GetColor(), roster[i]->Color());
    }

    // The player steps onto the victim's oldest trail sphere.
    auto* tally = scene().FindObjectOfType<UI::TrapKillScore>(true);
    ASSERT_NE(tally, nullptr);
    const std::string name = victim->gameObject().name();
    me.transform().SetPosition(victim->trailColls[0]->center());
    Frames(2);
    EXPECT_EQ(me.KilledEnemiesCount(), 1);
    auto labels = scene().FindObjectsOfType<UI::TrapKillScoreItem>();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text(), "+1");
    EXPECT_EQ(labels[0]->transform().parent(), &tally->transform());
    EXPECT_EQ(roster.size(), settings.enemies.colors.size()) << "the victim was replaced at once";
}

}  // namespace
}  // namespace matchtest
