// The match countdown in the real game scene.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/scene/engine.h"
#include "game/match/match_fixture.h"

namespace matchtest {
namespace {

// Notes every value the countdown hands it, with the frame it came in.
class RecordingTimer : public Kestrelbay::UI::TimerWidget {
  public:
    // A pair is (frame number, value), so a test can check when a refresh came as well as what it
    // said.
    std::vector<std::pair<std::int64_t, int>> shown;
    using TimerWidget::UpdateValue;
    // Records first and then forwards to the base, which still writes the text. Without the
    // forward, the `text()` checks below would have nothing to read.
    void UpdateValue(int value) override {
        shown.emplace_back(engine::Time::frameCount(), value);
        TimerWidget::UpdateValue(value);
    }
};

// Call `Record` after the last load. The reload in `ToSecondMatch` builds the scene anew with its
// own timer, so a widget placed earlier would stay with the old one.
class Countdown : public MatchTest {
  protected:
    // Puts a recording widget in place of the HUD timer of the current
    // scene, before the countdown's first frame.
    RecordingTimer& Record() {
        auto& go = scene().CreateGameObject("RecordedTimer");
        auto& w = go.AddComponent<RecordingTimer>();
        w._text = &go.AddComponent<engine::Text>();
        timer()->_timerWidget = &w;
        return w;
    }
    // Plays the first match, then reloads into the second one: from then on
    // the match plays from the countdown's first frame.
    void ToSecondMatch() {
        StartFirstMatch();
        engine.input().PressKey(engine::Key::R);
        Frames(1);
    }
};

// A refresh shows the count and then lowers it, so 90 appears after one second and 0 after 91, not
// 90. That last refresh also ends the match.
TEST_F(Countdown, NinetySecondsShowNinetyAtOneSecondAndEndTheMatchAtNinetyOne) {
    Load(CalmSettings());
    ToSecondMatch();
    RecordingTimer& rec = Record();
    const std::int64_t first = engine.clock().frameCount() + 1;  // the countdown's first frame

    // These 4550 frames end on `first` + 4549, one short of the refresh that shows 0.
    Frames(91 * kFramesPerSecond);
    EXPECT_TRUE(gm().IsPlaying()) << "one frame before 91 s";
    EXPECT_FALSE(TimeOutNotice().activeSelf());
    Frames(1);
    EXPECT_FALSE(gm().IsPlaying());
    EXPECT_EQ(gm().ending(), GameManager::Ending::TimeOut);
    EXPECT_TRUE(TimeOutNotice().activeSelf());

    ASSERT_EQ(rec.shown.size(), 91u);
    for (int k = 0; k <= 90; ++k) {
        SCOPED_TRACE(k);
        // k = 0 is 90 at `first` + 50; k = 90 is 0 at `first` + 4550.
        EXPECT_EQ(rec.shown[k].first, first + kFramesPerSecond * (k + 1)) << "once a second";
        EXPECT_EQ(rec.shown[k].second, 90 - k);
    }
    EXPECT_EQ(rec.text(), "00:00");
    Seconds(3);
    EXPECT_EQ(rec.shown.size(), 91u) << "the countdown is over";
    EXPECT_EQ(Count(Kind::MatchFinished), 1);
}

TEST_F(Countdown, WaitingOnTheStartPageKeepsTheFullCount) {
    Load(CalmSettings());
    RecordingTimer& rec = Record();
    // This is the countdown's first frame, which refreshes nothing. Without it the ten seconds
    // below would end one frame before the tenth refresh.
    Frames(1);
    Seconds(10);
    ASSERT_EQ(rec.shown.size(), 10u) << "refreshed every second before the match starts";
    for (auto& [frame, value] : rec.shown) EXPECT_EQ(value, 90);

    TapStartPage();
    // Drops the ten waiting values. The tap took two frames, so the next refresh is 48 frames away
    // and three fit into the 150 frames that follow.
    rec.shown.clear();
    Seconds(3);
    ASSERT_EQ(rec.shown.size(), 3u);
    EXPECT_EQ(rec.shown[0].second, 90);
    EXPECT_EQ(rec.shown[1].second, 89);
    EXPECT_EQ(rec.shown[2].second, 88);
}

TEST_F(Countdown, PlayersDeathFreezesTheCountAndNoTimeOutFollows) {
    SceneSettings s = CalmSettings();
    s.match.startValue = 40;
    Load(s);
    ToSecondMatch();
    RecordingTimer& rec = Record();
    // The count reads 37 once 40, 39 and 38 have been shown. `RunUntil` stops right on that
    // refresh, so the next twelve seconds hold exactly twelve more.
    ASSERT_TRUE(RunUntil([&] { return timer()->currentValue() == 37; }, 5));
    ASSERT_TRUE(player()->IsAlive());
    player()->Die();
    rec.shown.clear();

    Seconds(12);
    ASSERT_EQ(rec.shown.size(), 12u) << "still refreshed every second";
    for (auto& [frame, value] : rec.shown) EXPECT_EQ(value, 37);
    EXPECT_EQ(rec.text(), "00:37");
    EXPECT_FALSE(TimeOutNotice().activeSelf());
    EXPECT_EQ(gm().ending(), GameManager::Ending::Death);
    ASSERT_EQ(Count(Kind::MatchFinished), 1);
    // A death reports the match as not complete, while running out of time reports it as complete.
    for (auto& c : publisher->calls) {
        if (c.kind == Kind::MatchFinished) {
            EXPECT_FALSE(c.complete);
        }
    }
}

// Start values of zero or less: the first refresh already ends the match, with no tap on the start
// page needed.
class NoSeconds : public Countdown, public ::testing::WithParamInterface<int> {};

TEST_P(NoSeconds, EndTheMatchAfterOneSecondEvenOnTheStartPage) {
    SceneSettings s = CalmSettings();
    s.match.startValue = GetParam();
    Load(s);
    RecordingTimer& rec = Record();
    // Fifty frames reach one frame before the first refresh, so nothing is shown and no ending is
    // set yet.
    Frames(kFramesPerSecond);
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(gm().ending(), GameManager::Ending::None);
    Frames(1);
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].second, GetParam());
    // A negative start value is not clamped: its sign goes in front of the padded digits.
    EXPECT_EQ(rec.text(), GetParam() == 0 ? "00:00" : "00:-03");
    EXPECT_TRUE(TimeOutNotice().activeSelf());
    EXPECT_EQ(gm().ending(), GameManager::Ending::TimeOut);
    ASSERT_EQ(Count(Kind::MatchFinished), 1);
    EXPECT_TRUE(publisher->calls.back().complete);
}
// The names are spelled out because a test name may hold only letters, digits and underscores,
// which rules out "-3".
INSTANTIATE_TEST_SUITE_P(Countdown, NoSeconds, ::testing::Values(0, -3),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 0 ? std::string("Zero") : std::string("MinusThree"); });

TEST_F(Countdown, TimeScaleZeroHoldsTheCount) {
    Load(CalmSettings());
    ToSecondMatch();
    RecordingTimer& rec = Record();
    // 125 frames hold two refreshes, 90 and 89, and stop midway to the third, leaving the count at
    // 88.
    Seconds(2.5);
    ASSERT_EQ(rec.shown.size(), 2u);
    engine.clock().SetTimeScale(0);
    Seconds(5);
    EXPECT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(timer()->currentValue(), 88);
}

}  // namespace
}  // namespace matchtest
