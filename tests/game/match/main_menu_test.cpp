// The match manager and its menu in a scene of their own: the end of a
// match, the delayed steps on real time, the next button, and the reload.

#include <gtest/gtest.h>

#include <memory>

#include "engine/platform/publisher.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/engine.h"
#include "game/match/game_manager.h"
#include "game/opponents/enemy_container.h"
#include "game/scoring/final_leader_board.h"
#include "game/scoring/leader_board.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using Kind = engine::RecordingPublisherSdk::Call::Kind;
using namespace Kestrelbay::Gameplay;

// What one build of the scene made.
struct Built {
    // These pointers own nothing and are good only while their scene lives. The manager is the
    // exception: the one from the first load outlives a reload, and the one a later build makes
    // does not stay.
    GameManager* manager = nullptr;
    MainMenu* menu = nullptr;
    GameObject* overlay = nullptr;
    GameObject* next = nullptr;
    FinalLeaderBoard* final = nullptr;
    EnemyContainer* roster = nullptr;
};

class Menu : public ::testing::Test {
  protected:
    Menu() : engine(Services()) {
        engine.scene().RegisterScene("Other", [](engine::Scene&) {});
        // Runs on each load of "Menu", reloads included, so `built` follows the newest scene while
        // `first` keeps what the constructor's load made.
        engine.scene().RegisterScene("Menu", [this](engine::Scene& s) { built = Build(s); });
        engine.scene().LoadSceneNow("Menu");
        first = built;
    }

    engine::EngineServices Services() {
        engine::EngineServices s;
        // The raw pointer is taken before the move, because the engine owns the store afterwards.
        // The publisher is handled the same way.
        auto st = std::make_unique<engine::InMemorySettingsStore>();
        store = st.get();
        s.settings = std::move(st);
        auto p = std::make_unique<engine::RecordingPublisherSdk>();
        publisher = p.get();
        s.publisher = std::move(p);
        return s;
    }

    // The manager first, then the menu on an object that is on, its overlay
    // and next button off, the final ranking and the roster.
    static Built Build(engine::Scene& s) {
        Built b;
        // Has to come before the menu, which registers itself with the current manager as it is
        // created.
        b.manager = &s.CreateGameObject("GameManager").AddComponent<GameManager>();
        // The load sets the clock's time scale to this, so tests that measure game time choose a
        // scale of their own.
        b.manager->_gameSpeed = 0.5f;
        GameObject& menuObj = s.CreateGameObject("Menu");
        b.menu = &menuObj.AddComponent<MainMenu>();
        b.overlay = &s.CreateGameObject("GameOver", &menuObj.transform());
        b.next = &s.CreateGameObject("ButtonNext", &b.overlay->transform());
        // Switched off in its own right, not just through its parent, so that showing the overlay
        // does not bring the button along.
        b.next->SetActive(false);
        b.overlay->SetActive(false);
        b.menu->gameOver = b.overlay;
        b.menu->_buttonNext = b.next;
        s.CreateGameObject("LeaderBoard").AddComponent<LeaderBoard>();
        GameObject& panel = s.CreateGameObject("FinalLeaderBoard");
        b.final = &panel.AddComponent<FinalLeaderBoard>();
        b.final->_leaderBoard = &panel;
        b.roster = &s.CreateGameObject("EnemyContainer").AddComponent<EnemyContainer>();
        return b;
    }

    void Frames(int n) {
        // A frame is 0.02 s of real time whatever the time scale, so 50 frames make a real second.
        for (int i = 0; i < n; ++i) engine.RunFrame(0.02);
    }

    // `store` and `publisher` must stay declared above `engine`. `Services()` fills them while
    // `engine` is being initialised, and members initialise in declaration order, so placed below
    // it their `nullptr` defaults would wipe the pointers.
    engine::InMemorySettingsStore* store = nullptr;
    engine::RecordingPublisherSdk* publisher = nullptr;
    engine::Engine engine;
    Built built, first;
};

// No frame is run here: the links and the time scale are in place as soon as the load returns.
TEST_F(Menu, TheMenuRegistersWithTheManagerOnCreation) {
    EXPECT_EQ(GameManager::gm.get(), first.manager);
    EXPECT_EQ(first.manager->mm.get(), first.menu);
    EXPECT_EQ(engine.clock().timeScale(), 0.5f);
}

// `timeOut` is handed to `GameOver`, false meaning a death; `timeScale` is set right after that
// call.
struct EndCase {
    const char* what;
    bool timeOut;
    float timeScale;
};

class MatchEnd : public Menu, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MatchEnd, TheOverlayComesAtOnceAndTheNextStepTwoRealSecondsLater) {
    const EndCase& c = GetParam();
    Frames(1);
    first.manager->StartGame();
    first.manager->GameOver(c.timeOut);
    // Set once the delayed step is already waiting. With a scale of 0 game time stands still, so
    // the step can only arrive if its delay counts real time.
    engine.clock().SetTimeScale(c.timeScale);
    EXPECT_FALSE(first.manager->IsPlaying());
    EXPECT_TRUE(first.overlay->activeSelf());
    EXPECT_FALSE(first.roster->canSpawn()) << "no more enemies";
    ASSERT_EQ(publisher->calls.size(), 2u);
    EXPECT_EQ(publisher->calls[1].kind, Kind::ShowInterstitial);
    EXPECT_EQ(publisher->calls[1].delaySeconds, -1.f);
    EXPECT_FALSE(publisher->calls[1].force);

    // Two real seconds are 100 frames. 98 frames (1.96 s) must show no change, and three more
    // (2.02 s) must have brought the step.
    Frames(98);
    EXPECT_TRUE(first.overlay->activeSelf());
    EXPECT_FALSE(first.final->shown());
    EXPECT_FALSE(first.next->activeSelf());
    Frames(3);
    if (c.timeOut) {
        EXPECT_FALSE(first.overlay->activeSelf()) << "the overlay goes as the final ranking comes";
        EXPECT_TRUE(first.final->shown());
        EXPECT_FALSE(first.next->activeSelf());
    } else {
        EXPECT_TRUE(first.overlay->activeSelf()) << "a death keeps the overlay";
        EXPECT_FALSE(first.final->shown());
        EXPECT_TRUE(first.next->activeSelf());
        if (c.timeScale == 0) {
            EXPECT_EQ(first.next->transform().localScale(), Vec3(0.1f)) << "its pop-in runs on game time";
        }
    }
    // Four more seconds, to show that no later step brings the overlay back or takes it away.
    Frames(200);
    EXPECT_EQ(first.overlay->activeSelf(), !c.timeOut);
}

INSTANTIATE_TEST_SUITE_P(Match, MatchEnd,
                         ::testing::Values(EndCase{"TimeOut", true, 1}, EndCase{"TimeOutPaused", true, 0},
                                           EndCase{"Death", false, 1}, EndCase{"DeathPaused", false, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Menu, TheNextButtonPopsInFromATenthOverOneSecond) {
    // At the scene's own scale of 0.5 the pop-in would last 100 frames; at 1 it lasts 50, so 25
    // frames are halfway and 51 are just past the end.
    engine.clock().SetTimeScale(1);
    first.menu->ShowButtonNext();
    EXPECT_TRUE(first.next->activeSelf());
    EXPECT_EQ(first.next->transform().localScale(), Vec3(0.1f));
    Frames(25);
    EXPECT_NE(first.next->transform().localScale(), Vec3(1));
    Frames(26);
    EXPECT_NEAR(first.next->transform().localScale().x, 1.f, 1e-5f);
}

// `GameOver` does not guard against a second call, so a caller that invokes it twice asks for two
// interstitials.
TEST_F(Menu, EveryCallOfGameOverRepeatsItsSteps) {
    first.manager->GameOver(false);
    first.manager->GameOver(false);
    int asked = 0;
    for (auto& call : publisher->calls) asked += call.kind == Kind::ShowInterstitial;
    EXPECT_EQ(asked, 2);
}

TEST_F(Menu, RetryReloadsIntoTheNextLevelAndTheNewMenuTakesOver) {
    Frames(1);
    ASSERT_EQ(first.manager->CurrentLevel(), 1);
    first.manager->StartGame();
    first.manager->GameOver(false);
    // The next level is stored at once, even after a death, but the scene itself is replaced only
    // at the end of the next frame.
    first.menu->Retry();
    EXPECT_EQ(store->GetInt("CurrentLevel"), 2);
    Frames(1);  // the reload at the end of the frame
    EXPECT_NE(built.menu, first.menu);
    EXPECT_EQ(GameManager::gm.get(), first.manager) << "the manager of the run survives the reload";
    EXPECT_EQ(first.manager->mm.get(), built.menu);
    // Each build adds a manager, so a count of one, inactive objects included, means the newcomer
    // was removed.
    EXPECT_EQ(engine.scene().FindObjectsOfType<GameManager>(true).size(), 1u);
    EXPECT_EQ(first.manager->CurrentLevel(), 2);
    EXPECT_FALSE(first.manager->IsFirstRound());

    first.manager->GameOver(false);
    EXPECT_TRUE(built.overlay->activeSelf()) << "it drives the new scene's overlay";
}

TEST_F(Menu, TheSceneControllerReloadsWithoutTouchingTheLevel) {
    store->SetInt("CurrentLevel", 7);
    Frames(1);
    // A baseline is needed because the constructor's load has already been counted.
    const int loads = engine.scene().sceneLoadCount();
    SceneController::ReloadScene();
    Frames(1);
    EXPECT_EQ(engine.scene().sceneLoadCount(), loads + 1);
    EXPECT_EQ(engine.scene().activeSceneName(), "Menu");
    // Still 7: unlike `Retry`, which moves the level on by one, a plain reload leaves both the
    // manager's level and the stored one alone.
    EXPECT_EQ(first.manager->CurrentLevel(), 7);
    EXPECT_EQ(store->GetInt("CurrentLevel"), 7);
}

TEST_F(Menu, ClearingTheSavesWipesTheStore) {
    store->SetInt("CurrentLevel", 7);
    store->SetFloat("BestAreaPercent", 3.5f);
    // The whole store is emptied, not a list of known keys, so this entry has to go as well.
    store->SetInt("Other", 1);
    first.manager->ClearSaves();
    EXPECT_TRUE(store->values().empty());
}

}  // namespace
