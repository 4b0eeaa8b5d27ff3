// Frame pacing and the frame-rate readout, in a scene of their own.

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/engine.h"
#include "engine/ui/text.h"
#include "game/match/in_game_timer.h"

namespace {

using engine::Text;
using Kestrelbay::Gameplay::FPS;

// Steps an engine by hand with chosen frame lengths and checks what the FPS component reads and
// sets. The component waits half a second of real time, then takes the rate from the length of the
// frame in which the wait ends and writes it to its text. Its fields are filled in after it is
// added but before the first frame, which is when it sets the pacing and decides whether to read
// at all.
class FrameRate : public ::testing::Test {
  protected:
    FPS& Make(Text* text, int target = 60) {
        auto& fps = engine.scene().CreateGameObject("FPS").AddComponent<FPS>();
        fps._targetFrameRate = target;
        if (text) fps.display_Text = text;
        return fps;
    }
    Text& MakeText(bool active = true) {
        auto& go = engine.scene().CreateGameObject("FPSText");
        auto& t = go.AddComponent<Text>();
        // No reading gives this string, so finding it unchanged proves that nothing was written.
        t.SetText("none yet");
        go.SetActive(active);
        return t;
    }
    void Frames(int n, double dt) {
        for (int i = 0; i < n; ++i) engine.RunFrame(dt);
    }
    engine::Engine engine;
};

TEST_F(FrameRate, ReadsTheRateOfTheFrameItResumesIn) {
    struct Case {
        double frame;
        int rate;
    };
    // The rate is cut to a whole number: 1 / 0.016 is 62.5 and reads 62.
    const Case cases[] = {{0.016, 62}, {0.034, 29}, {0.02, 50}, {0.1, 10}, {0.5, 2}};
    Text& text = MakeText();
    FPS& fps = Make(&text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // Enough frames of this length that the half-second wait ends on one.
        Frames(static_cast<int>(0.5 / c.frame) + 2, c.frame);
        EXPECT_EQ(fps.FrameRate, c.rate);
        EXPECT_EQ(text.text(), "FPS: " + std::to_string(c.rate));
    }
}

TEST_F(FrameRate, ReadsTwiceASecondOfRealTimeEvenWhenTheGameIsPaused) {
    Text& text = MakeText();
    Make(&text);
    engine.clock().SetTimeScale(0);
    // The wait begins on the first frame (0.02 s), so it ends on the 26th.
    Frames(25, 0.02);
    EXPECT_EQ(text.text(), "none yet");
    Frames(1, 0.02);
    EXPECT_EQ(text.text(), "FPS: 50");
    // Puts a marker in place of the reading, since the next one would be the same string and could
    // not be told apart.
    text.SetText("read");
    // The next wait starts in the frame of the last reading, so it takes 25 frames this time and
    // not 26.
    Frames(24, 0.02);
    EXPECT_EQ(text.text(), "read");
    Frames(1, 0.02);
    EXPECT_EQ(text.text(), "FPS: 50");
}

TEST(FrameRatePacing, WithoutAShownTextNoReadingIsMadeButThePacingIsSet) {
    struct Case {
        const char* what;
        bool hasText;
        bool active;
    };
    for (const Case& c : {Case{"no text", false, true}, Case{"inactive text", true, false}}) {
        SCOPED_TRACE(c.what);
        engine::Engine own;
        // Starts at 1, so that the 0 found later must have been set by the component.
        own.clock().SetVSyncCount(1);
        Text* text = nullptr;
        if (c.hasText) {
            auto& go = own.scene().CreateGameObject("FPSText");
            text = &go.AddComponent<Text>();
            text->SetText("none yet");
            go.SetActive(c.active);
        }
        auto& fps = own.scene().CreateGameObject("FPS").AddComponent<FPS>();
        fps._targetFrameRate = 45;
        if (text) fps.display_Text = text;
        // Two seconds, long enough for several readings if any were being made.
        for (int i = 0; i < 100; ++i) own.RunFrame(0.02);
        EXPECT_EQ(fps.FrameRate, 0);
        EXPECT_EQ(own.clock().vSyncCount(), 0);
        EXPECT_EQ(own.clock().targetFrameRate(), 45);
        if (text) {
            // Showing the text later changes nothing, even after two more seconds.
            text->gameObject().SetActive(true);
            for (int i = 0; i < 100; ++i) own.RunFrame(0.02);
            EXPECT_EQ(text->text(), "none yet") << "the readout starts only from the first frame";
        }
    }
}

}  // namespace
