// The kill tally: kills in quick succession add up on one label, which is
// let go to rise and fade once no kill has come for the wait time.

#include "game/hud/trap_kill_score.h"

#include <vector>

#include "engine/ui/ui.h"
#include "game/hud/hud_fixture.h"

namespace hudtest {
namespace {

namespace UI = Kestrelbay::UI;

// Feeds kills to the tally and steps frames of 0.02 s to watch when its label is let go. The
// fixture builds the tally with a wait of 0.5 s, and each test then calls UpdateScore and looks
// the labels up in the scene. While the wait lasts, a kill raises the count on the held label and
// starts the wait again. After the release the label flies and fades by itself, and the tally is
// free to make another.
class TallyTest : public HudTest {
  public:
    TallyTest() {
        engine::RectTransform& at = engine::ui::CreateElement(canvas->transform(), "TrapKillScore");
        tally = &at.gameObject().AddComponent<UI::TrapKillScore>();
        tally->_killScorePrefab = {"KillScore", [](GameObject& root) {
                                       root.AddComponent<engine::RectTransform>().sizeDelta = {160, 64};
                                       auto& t = root.AddComponent<engine::Text>();
                                       // The item gets its Text while the template is built, so a
                                       // copy can show its count at once.
                                       root.AddComponent<UI::TrapKillScoreItem>()._text = &t;
                                       root.SetActive(false);
                                   }};
        tally->_offset = {10, -20, 0};
        tally->_waitTime = 0.5f;
        tally->_flySpeed = 50;
        tally->_fadeSpeed = 0.25f;
        // Gets the first frame over with, so that the times in the tests are counted from the kill
        // alone.
        Frames(1);  // the tally's first frame
    }

    // Searches the scene anew on each call, so destroyed labels drop out. A pointer kept from an
    // earlier call is good only while its label lives.
    std::vector<UI::TrapKillScoreItem*> Labels() {
        return engine.scene().FindObjectsOfType<UI::TrapKillScoreItem>();
    }
    static float Alpha(const UI::TrapKillScoreItem& l) { return l._text->alpha(); }
    static float Height(const UI::TrapKillScoreItem& l) {
        return l.GetComponent<engine::RectTransform>()->anchoredPosition.y;
    }

    // Belongs to its game object in the scene; the fixture does not delete it.
    UI::TrapKillScore* tally = nullptr;
};

TEST_F(TallyTest, OneKillShowsPlusOneThenTheLabelRisesFadesAndGoes) {
    tally->UpdateScore();
    auto labels = Labels();
    ASSERT_EQ(labels.size(), 1u);
    UI::TrapKillScoreItem& label = *labels[0];
    EXPECT_EQ(label.text(), "+1");
    EXPECT_EQ(label.transform().parent(), &tally->transform());
    EXPECT_EQ(label.GetComponent<engine::RectTransform>()->anchoredPosition, Vec2(10, -20));
    EXPECT_EQ(label.transform().localScale(), Vec3(1));
    Frames(1);
    EXPECT_FALSE(label.effectDone()) << "the count is punched";

    Frames(22);  // 0.46 s after the kill
    EXPECT_FALSE(label._isFlying);
    EXPECT_EQ(Alpha(label), 1.f);
    EXPECT_EQ(Height(label), -20.f);
    // The release is due at 0.5 s, so 0.46 s is safely before it and 0.52 s just after, with a
    // frame to spare for rounding in the timer.
    Frames(3);  // 0.52 s
    ASSERT_TRUE(label._isFlying);
    EXPECT_EQ(label._flySpeed, 50.f);
    EXPECT_EQ(label._fadeSpeed, 0.25f);
    EXPECT_FALSE(tally->_isCountTimer);
    // The tally has let go of the label, so a later kill cannot count on one that is already
    // fading.
    EXPECT_FALSE(tally->_killScoreItem);

    // A quarter of the alpha a frame, one unit a frame upwards (50 a second).
    float alpha = Alpha(label), height = Height(label);
    EXPECT_LT(alpha, 1.f);
    EXPECT_GT(height, -20.f);
    // Runs while another step leaves some alpha. From 0.75 it checks 0.5 and 0.25, then stops,
    // because the next step removes the label and it could no longer be read. The small margin
    // absorbs float rounding.
    for (int i = 0; alpha - 0.25f > 1e-4f; ++i) {
        ASSERT_LT(i, 4);
        Frames(1);
        ASSERT_EQ(Labels().size(), 1u);
        EXPECT_NEAR(Alpha(label), alpha - 0.25f, 1e-5);
        EXPECT_NEAR(Height(label), height + 1.f, 1e-4);
        alpha = Alpha(label);
        height = Height(label);
    }
    Frames(1);
    EXPECT_TRUE(Labels().empty()) << "the faded label is gone";
}

// The kills fall at 0, 0.3 and 0.6 s. A wait counted from the first kill would let go at 0.5 s,
// before the third, so the label lasting past 1 s shows that each kill restarts it.
TEST_F(TallyTest, KillsWithinTheWaitAddUpOnOneLabelReleasedAWaitAfterTheLast) {
    tally->UpdateScore();
    UI::TrapKillScoreItem* label = Labels().at(0);
    for (const char* shown : {"+2", "+3"}) {
        Frames(15);  // 0.3 s: within the wait
        tally->UpdateScore();
        ASSERT_EQ(Labels().size(), 1u);
        EXPECT_EQ(Labels()[0], label);
        EXPECT_EQ(label->text(), shown);
    }
    EXPECT_EQ(label->_killScoreValue, 3);
    Frames(24);  // 0.48 s after the third kill, 1.08 s after the first
    EXPECT_FALSE(label->_isFlying);
    Frames(2);
    EXPECT_TRUE(label->_isFlying);
}

TEST_F(TallyTest, AKillAfterTheReleaseStartsANewLabelWhileTheOldOneFades) {
    tally->UpdateScore();
    // Two kills with no frame between them still share one label and count as two.
    tally->UpdateScore();
    UI::TrapKillScoreItem* old = Labels().at(0);
    Frames(26);
    ASSERT_TRUE(old->_isFlying);
    // The old label must still be visible here, or there would be only one label to find after the
    // next kill.
    ASSERT_GT(Alpha(*old), 0.f);

    tally->UpdateScore();
    auto labels = Labels();
    ASSERT_EQ(labels.size(), 2u);
    // Picks the one that is not the old label, so the order of the search result does not matter.
    UI::TrapKillScoreItem* fresh = labels[0] == old ? labels[1] : labels[0];
    EXPECT_EQ(fresh->text(), "+1");
    EXPECT_EQ(old->text(), "+2");
    EXPECT_FALSE(fresh->_isFlying);
    EXPECT_EQ(Height(*fresh), -20.f) << "a new label starts at the tally's offset";
    Frames(1);
    EXPECT_TRUE(old->_isFlying);
    EXPECT_FALSE(fresh->_isFlying);
}

TEST_F(TallyTest, TheWaitIsInScaledTimeAndTheFadeIsCountedInFrames) {
    engine.clock().SetTimeScale(0.5f);
    tally->UpdateScore();
    UI::TrapKillScoreItem* label = Labels().at(0);
    // At half speed each frame adds only 0.01 s of game time, so a wait in real time would have
    // ended long before.
    Frames(48);  // 0.96 s of real time, 0.48 s of game time
    EXPECT_FALSE(label->_isFlying);
    // Allows up to four more frames, 0.04 s of game time, for the wait to end.
    for (int i = 0; i < 4 && !label->_isFlying; ++i) Frames(1);
    ASSERT_TRUE(label->_isFlying) << "let go by 0.52 s of game time";

    // Frames of any length take the same step off the alpha.
    const float alpha = Alpha(*label);
    // A frame of 0.1 s and one of 0.005 s each take 0.25 off; from 0.75, say, to 0.5 and then
    // 0.25.
    engine.RunFrame(0.1);
    EXPECT_NEAR(Alpha(*label), alpha - 0.25f, 1e-5);
    engine.RunFrame(0.005);
    EXPECT_NEAR(Alpha(*label), alpha - 0.5f, 1e-5);
}

}  // namespace
}  // namespace hudtest
