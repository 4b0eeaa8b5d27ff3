// The life of a match in the real game scene: the stored level, the start
// page, starting, ending by time-out or death, the advert and the reload
// into the next level.

#include <optional>

#include "engine/platform/log.h"
#include "engine/render/animator.h"
#include "engine/ui/rect_transform.h"
#include "game/match/match_fixture.h"

namespace matchtest {
namespace {

using engine::Key;

// ---- the stored level ----

struct LevelCase {
    const char* what;
    std::optional<int> stored;
    int level;
};

class StoredLevel : public MatchTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(StoredLevel, IsReadOnTheFirstFrameAndReportedWhenTheMatchStarts) {
    const LevelCase& c = GetParam();
    if (c.stored) store->SetInt("CurrentLevel", *c.stored);
    Load(ShippedSettings());
    Frames(1);
    EXPECT_EQ(gm().CurrentLevel(), c.level);
    EXPECT_TRUE(publisher->calls.empty()) << "nothing is reported before the match starts";

    TapStartPage();
    ASSERT_EQ(publisher->calls.size(), 1u);
    EXPECT_EQ(publisher->calls[0].kind, Kind::MatchStarted);
    EXPECT_EQ(publisher->calls[0].level, c.level);
}

INSTANTIATE_TEST_SUITE_P(Match, StoredLevel,
                         ::testing::Values(LevelCase{"empty store", std::nullopt, 1},
                                           LevelCase{"stored 0", 0, 1}, LevelCase{"stored -3", -3, -3},
                                           LevelCase{"stored 7", 7, 7}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// ---- the first match waits for the start page ----

TEST_F(MatchTest, FirstMatchHoldsEverythingUntilTheStartPageIsTapped) {
    Load(ShippedSettings());
    const engine::Vec3 start = player()->transform().position();
    Seconds(10);

    EXPECT_TRUE(gm().IsFirstRound());
    EXPECT_FALSE(gm().IsPlaying());
    EXPECT_TRUE(StartPage().activeInHierarchy());
    EXPECT_TRUE(player()->IsAlive()) << "the column is built on the start page too";
    EXPECT_EQ(player()->transform().position(), start) << "nobody moves on the start page";
    EXPECT_EQ(timer()->currentValue(), 90) << "the countdown does not count";
    EXPECT_EQ(TimerText(), "01:30");
    EXPECT_TRUE(publisher->calls.empty());
    auto* camera = engine::Camera::main()->GetComponent<engine::Animator>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->state(), "Idle");

    TapStartPage();
    EXPECT_NE(camera->state(), "Idle") << "the camera's start move was triggered";
    EXPECT_TRUE(gm().IsPlaying());
    EXPECT_FALSE(gm().IsFirstRound());
    EXPECT_FALSE(StartPage().activeSelf());
    EXPECT_EQ(engine.clock().timeScale(), 1.f);
    Seconds(2);
    EXPECT_GT(player()->transform().position().z, start.z + 1) << "the player runs once the match plays";
    EXPECT_LE(timer()->currentValue(), 89);
    EXPECT_GE(timer()->currentValue(), 87);
}

TEST_F(MatchTest, TheDesignersGameSpeedLastsUntilTheMatchStarts) {
    SceneSettings s = CalmSettings();
    s.match.gameSpeed = 0.5f;
    Load(s);
    EXPECT_EQ(engine.clock().timeScale(), 0.5f) << "set when the manager is made";
    Frames(1);
    TapStartPage();
    EXPECT_EQ(engine.clock().timeScale(), 1.f);

    // The reloaded scene's own manager sets it again as it steps aside; the
    // player's first frame starts the match and puts it back to 1.
    engine.input().PressKey(Key::R);
    Frames(1);
    EXPECT_EQ(engine.clock().timeScale(), 0.5f);
    Frames(1);
    EXPECT_EQ(engine.clock().timeScale(), 1.f);
}

TEST_F(MatchTest, FromTheSecondMatchOnTheRoundStartsOnThePlayersFirstFrame) {
    Load(CalmSettings());
    Frames(1);
    TapStartPage();
    auto* firstManager = GameManager::gm.get();
    const int loads = scene().sceneLoadCount();

    engine.input().PressKey(Key::R);
    Frames(1);  // the reload happens at the end of this frame
    ASSERT_EQ(scene().sceneLoadCount(), loads + 1);
    EXPECT_TRUE(StartPage().activeSelf()) << "built with the scene";
    EXPECT_EQ(Count(Kind::MatchStarted), 1);

    Frames(1);  // the new player's first frame
    EXPECT_TRUE(gm().IsPlaying());
    // The frame of the reload draws nothing (the window test checks the
    // picture), so this is before the page is ever drawn.
    EXPECT_FALSE(StartPage().activeSelf()) << "hidden on the new player's first frame";
    EXPECT_EQ(GameManager::gm.get(), firstManager) << "the manager of the run stays in charge";
    EXPECT_EQ(scene().FindObjectsOfType<GameManager>(true).size(), 1u) << "the scene's copy stepped aside";
    EXPECT_EQ(gm().CurrentLevel(), 2);
    EXPECT_FALSE(gm().IsFirstRound());

    ASSERT_EQ(Count(Kind::MatchStarted), 2);
    EXPECT_EQ(publisher->calls.back().kind, Kind::MatchStarted);
    EXPECT_EQ(publisher->calls.back().level, 2);
}

// ---- every reload advances the level ----

// The next buttons reach the manager through the overlay's menu. That menu
// sits on the overlay, which the scene builds switched off, so it is never
// created and never registers with the manager: no overlay, no next button,
// no way on. The tests that need it wait for the scene to put the menu on an
// object that is on from the start.

enum class Ending { Death, TimeOut };

class Reload : public MatchTest, public ::testing::WithParamInterface<Ending> {
  protected:
    // Clicks a button by tapping the middle of it on the screen.
    void Click(GameObject& button) {
        engine::Vec2 at = button.GetComponent<engine::RectTransform>()->screenRect().center();
        engine.input().SetPointer(true, at);
        Frames(1);
        engine.input().SetPointer(false, at);
        Frames(1);
    }
    void Start() {
        store->SetInt("CurrentLevel", 4);
        SceneSettings s = CalmSettings();
        s.match.startValue = 3;
        Load(s);
        StartFirstMatch();
    }
    // After the reload: the level went up by one, was stored, and the next
    // match started at once with it.
    void ExpectNextLevel(int loads) {
        EXPECT_EQ(scene().sceneLoadCount(), loads + 1);
        EXPECT_EQ(store->GetInt("CurrentLevel"), 5);
        EXPECT_EQ(gm().CurrentLevel(), 5);
        Frames(1);
        EXPECT_TRUE(gm().IsPlaying());
        EXPECT_EQ(publisher->calls.back().kind, Kind::MatchStarted);
        EXPECT_EQ(publisher->calls.back().level, 5);

        // And again from the new scene.
        engine.input().PressKey(Key::R);
        Frames(2);
        EXPECT_EQ(store->GetInt("CurrentLevel"), 6);
        EXPECT_EQ(publisher->calls.back().level, 6);
    }
};

TEST_F(Reload, TheDebugKeyAdvancesTheLevelAndStoresIt) {
    Start();
    const int loads = scene().sceneLoadCount();
    engine.input().PressKey(Key::R);
    Frames(1);
    ExpectNextLevel(loads);
}

TEST_P(Reload, ANextButtonAdvancesTheLevelAndStoresIt) {
    Start();
    const int loads = scene().sceneLoadCount();
    if (GetParam() == Ending::Death) {
        player()->Die();
        Seconds(2.5);
        ASSERT_TRUE(OverlayNext().activeInHierarchy());
        Click(OverlayNext());
    } else {
        ASSERT_TRUE(RunUntil([&] { return FinalNext().activeInHierarchy(); }, 10));
        Frames(1);
        Click(FinalNext());
    }
    ExpectNextLevel(loads);
}

INSTANTIATE_TEST_SUITE_P(Match, Reload, ::testing::Values(Ending::Death, Ending::TimeOut),
                         [](const auto& info) {
                             return info.param == Ending::Death ? "AfterDeath" : "AfterTimeOut";
                         });

TEST_F(MatchTest, TheManagerDrivesTheOverlayMenuOfTheCurrentScene) {
    Load(CalmSettings());
    auto& overlay = Overlay().AddComponent<EnableProbe>();
    overlay.publisher = publisher;
    StartFirstMatch();
    ASSERT_TRUE(gm().mm);
    EXPECT_EQ(gm().mm->gameOver.get(), &Overlay());
    player()->Die();
    EXPECT_EQ(overlay.enables, 1);
    EXPECT_FALSE(overlay.playingAtEnable);
    EXPECT_EQ(overlay.callsAtEnable, 1u) << "the overlay is up before the advert is asked for";

    engine.input().PressKey(Key::R);
    Frames(2);
    ASSERT_TRUE(gm().mm);
    EXPECT_EQ(gm().mm->gameOver.get(), &Overlay()) << "the new scene's menu, not the old one's";
}

// ---- the endings ----

TEST_F(MatchTest, TimeOutShowsTheNoticeThenEndsTheMatchThenReportsIt) {
    SceneSettings s = CalmSettings();
    s.match.startValue = 2;
    Load(s);
    auto& notice = TimeOutNotice().AddComponent<EnableProbe>();
    notice.publisher = publisher;
    Frames(1);
    TapStartPage();

    ASSERT_TRUE(RunUntil([&] { return notice.enables > 0; }, 5));
    EXPECT_TRUE(notice.playingAtEnable) << "the notice comes before the match ends";
    EXPECT_EQ(notice.callsAtEnable, 1u);
    ASSERT_EQ(publisher->calls.size(), 3u);
    EXPECT_EQ(publisher->calls[1].kind, Kind::ShowInterstitial);
    EXPECT_EQ(publisher->calls[1].delaySeconds, -1.f);
    EXPECT_FALSE(publisher->calls[1].force);
    EXPECT_EQ(publisher->calls[2].kind, Kind::MatchFinished);
    EXPECT_TRUE(publisher->calls[2].complete);
    EXPECT_EQ(publisher->calls[2].score, 0.f);
    EXPECT_FALSE(gm().IsPlaying());
    EXPECT_EQ(gm().ending(), GameManager::Ending::TimeOut);
}

// At the end of a match the game is often paused: the two-second steps run
// on real time all the same. (These need the overlay's menu: see above.)
class EndingTimeline : public MatchTest, public ::testing::WithParamInterface<float> {};

TEST_P(EndingTimeline, TimeOutSwapsTheOverlayForTheFinalRankingAfterTwoRealSeconds) {
    SceneSettings s = CalmSettings();
    s.match.startValue = 1;
    Load(s);
    Frames(1);
    TapStartPage();
    ASSERT_TRUE(RunUntil([&] { return gm().ending() != GameManager::Ending::None; }, 5));
    engine.clock().SetTimeScale(GetParam());
    auto* board = scene().FindObjectOfType<FinalLeaderBoard>(true);
    ASSERT_NE(board, nullptr);

    Seconds(1.96);
    EXPECT_TRUE(Overlay().activeSelf());
    EXPECT_FALSE(board->shown());
    Seconds(0.06);
    EXPECT_FALSE(Overlay().activeSelf()) << "the overlay goes as the final ranking comes";
    EXPECT_TRUE(board->shown());
    EXPECT_TRUE(FinalPanel().activeSelf());
    EXPECT_FALSE(OverlayNext().activeSelf()) << "a time-out has no overlay next button";
    EXPECT_FALSE(FinalNext().activeSelf());
    Seconds(1.9);
    EXPECT_FALSE(FinalNext().activeSelf()) << "the ranking's own next button waits two more seconds";
    Seconds(0.14);
    EXPECT_TRUE(FinalNext().activeSelf());
}

TEST_P(EndingTimeline, DeathKeepsTheOverlayAndPopsInTheNextButtonAfterTwoRealSeconds) {
    Load(CalmSettings());
    StartFirstMatch();
    player()->Die();
    EXPECT_TRUE(Overlay().activeSelf());
    engine.clock().SetTimeScale(GetParam());
    auto* board = scene().FindObjectOfType<FinalLeaderBoard>(true);

    Seconds(1.96);
    EXPECT_FALSE(OverlayNext().activeSelf());
    Seconds(0.06);
    EXPECT_TRUE(OverlayNext().activeSelf());
    // It appeared on the 2-second frame at a tenth and has had one frame of
    // its pop-in since (the in-out-back start dips a little below).
    EXPECT_NEAR(OverlayNext().transform().localScale().x, 0.1f, 0.01f) << "it pops in from a tenth";
    engine.clock().SetTimeScale(1);
    Seconds(1.1);
    EXPECT_NEAR(OverlayNext().transform().localScale().x, 1.f, 1e-5f);
    Seconds(5);
    EXPECT_TRUE(Overlay().activeSelf()) << "a death keeps the overlay";
    EXPECT_FALSE(board->shown()) << "a death shows no final ranking";
}

INSTANTIATE_TEST_SUITE_P(Match, EndingTimeline, ::testing::Values(1.f, 0.f),
                         [](const auto& info) { return info.param == 0 ? "TimeScale0" : "TimeScale1"; });

// ---- the advert ----

struct AdvertCase {
    const char* what;
    bool accept;
    bool hold;
};

class Advert : public MatchTest, public ::testing::WithParamInterface<AdvertCase> {};

TEST_P(Advert, NeverHoldsUpTheEndOfTheMatch) {
    const AdvertCase& c = GetParam();
    publisher->acceptInterstitials = c.accept;
    publisher->holdInterstitials = c.hold;
    engine::ScopedLogCapture log;
    SceneSettings s = CalmSettings();
    s.match.startValue = 1;
    Load(s);
    StartFirstMatch();
    ASSERT_TRUE(RunUntil([&] { return gm().ending() != GameManager::Ending::None; }, 5));
    ASSERT_EQ(Count(Kind::ShowInterstitial), 1);
    EXPECT_EQ(Count(Kind::MatchFinished), 1) << "reported whatever the advert does";
    Seconds(2.1);
    EXPECT_TRUE(FinalPanel().activeSelf()) << "the final ranking comes all the same";

    auto shown = [&] {
        int n = 0;
        for (auto& line : log.Lines(engine::LogLevel::Info)) n += line == "Showed inter!";
        return n;
    };
    EXPECT_EQ(shown(), c.accept && !c.hold ? 1 : 0);
    if (c.hold) {
        EXPECT_EQ(publisher->CompletePendingInterstitials(), 1);
        EXPECT_EQ(shown(), 1) << "written when the advert is over";
    }
}

INSTANTIATE_TEST_SUITE_P(Match, Advert,
                         ::testing::Values(AdvertCase{"Completed", true, false},
                                           AdvertCase{"StillOpen", true, true},
                                           AdvertCase{"Declined", false, false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace matchtest
