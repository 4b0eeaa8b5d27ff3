// The HUD's text widgets, their formats and punch, the fly-up pop-ups and
// the best-percent bar.

#include "game/hud/text_widget.h"

#include <functional>
#include <vector>

#include "engine/platform/input.h"
#include "engine/platform/log.h"
#include "engine/ui/image.h"
#include "game/hud/hud_fixture.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/leader_board_view.h"
#include "game/hud/number_format.h"

namespace hudtest {
namespace {

namespace UI = Kestrelbay::UI;

// Drives the HUD's text widgets through values, frames and pointer states, and compares the
// strings, colours, scales and positions that result. A table runs most of the number formats
// through one loop, and later tests follow punches, pop-ups and the bar over time. The tests wire
// fields such as the text, icon or fill by hand after adding a component, and do so before the
// first update or frame that needs them. Effects move only when frames are run, so the counts of
// frames are part of what is checked.
struct FormatCase {
    const char* what;
    // Hands the widget back through the reference, so the loop can read it after the call. The
    // fixture comes in as an argument, so the lambdas need no captures.
    std::function<void(HudTest&, UI::TextWidget*&)> show;
    std::string text;
};

// The updates go through a TextWidget pointer, so a widget's own format has to be reached from the
// base class. The type of the argument matters as well: 12 is an int, 7.f a float, and the message
// a string.
TEST_F(HudTest, WidgetsWriteTheirValuesInTheGamesFormats) {
    using W = UI::TextWidget*&;
    const FormatCase cases[] = {
        {"best 7",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::BestPercent>();
             w->UpdateValue(7.f);
         },
         "Best: 7.00%"},
        {"best 0.006",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::BestPercent>();
             // Two decimals are rounded, not cut off: 0.006 shows as 0.01.
             w->UpdateValue(0.006f);
         },
         "Best: 0.01%"},
        {"kills 12",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::KIllCounterView>();
             w->UpdateValue(12);
         },
         "x12"},
        {"timer 59",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::TimerWidget>();
             w->UpdateValue(59);
         },
         "00:59"},
        {"timer 60",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::TimerWidget>();
             // The first value that carries into the minutes; 59 just before it still shows 00:59.
             w->UpdateValue(60);
         },
         "01:00"},
        {"timer 75",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::TimerWidget>();
             w->UpdateValue(75);
         },
         "01:15"},
        {"timer 0",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::TimerWidget>();
             w->UpdateValue(0);
         },
         "00:00"},
        {"timer 6000",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::TimerWidget>();
             // There is no hours part: 6000 / 60 gives 100 minutes, and that field grows to three
             // digits.
             w->UpdateValue(6000);
         },
         "100:00"},
        {"stack 20",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::PlayerStackCounter>();
             w->UpdateValue(20);
         },
         "20"},
        {"plain int",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::GameOverText>();
             w->UpdateValue(-5);
         },
         "-5"},
        {"plain float",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::GameOverText>();
             w->UpdateValue(2.5f);
         },
         "2.5"},
        {"message with tags",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::GameOverText>();
             // Markup passes through unchanged, so the string read back still holds its tags.
             w->UpdateValue(std::string("<color=red>Rook</color> killed you!"));
         },
         "<color=red>Rook</color> killed you!"},
        {"gain",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::FlyAreaText>();
             // The float nearest to 1.495 lies slightly above it, which is why two decimals give
             // 1.50 and not 1.49.
             w->UpdateValue(1.495f);
         },
         "+ 1.50%"},
        {"tiny gain",
         [](HudTest& t, W w) {
             w = &t.Widget<UI::FlyAreaText>();
             // The plus sign stays even when the gain rounds down to zero.
             w->UpdateValue(0.004f);
         },
         "+ 0.00%"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        UI::TextWidget* w = nullptr;
        c.show(*this, w);
        // Ends the test before the reads below could go through a null pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->text(), c.text);
        // The Text component must hold the same string that the widget reports.
        EXPECT_EQ(w->_text->text(), c.text);
    }
}

TEST(HudFormat, PanelRowsAndNumbers) {
    EXPECT_EQ(UI::LeaderBoardViewItem::Format(2, "Player", 7.5f), "2- Player 7.50%");
    EXPECT_EQ(UI::LeaderBoardViewItem::Format(10, "Zed", 0), "10- Zed 0.00%");
    EXPECT_EQ(UI::FormatN2(2.5f), "2.50");
    // Rounding may carry into a new digit: 99.999 becomes 100.00.
    EXPECT_EQ(UI::FormatN2(99.999f), "100.00");
    EXPECT_EQ(UI::TimerWidget::Format(3599), "59:59");
    // A designer's count of 0 or less is shown once, before the match ends.
    EXPECT_EQ(UI::TimerWidget::Format(-3), "00:-03");
    // Both parts carry the sign, as with division that truncates towards zero: -75 splits into -1
    // and -15. With -3 the minutes are a plain 0, so only the seconds show a minus, padded to two
    // digits after it.
    EXPECT_EQ(UI::TimerWidget::Format(-75), "-01:-15");
}

// The count and the punch are separate: each update writes the text, but a new punch starts only
// once the running one is done. The number of active tweens in the whole engine shows whether a
// second one was stacked on the first.
TEST_F(HudTest, ASecondKillWithinTheSkullsPunchChangesTheCountButNotThePunch) {
    auto& kills = Widget<UI::KIllCounterView>("Kills");
    GameObject& skull = engine::ui::CreateElement(canvas->transform(), "Skull").gameObject();
    kills._skullIcon = &skull;

    kills.UpdateValue(1);
    EXPECT_EQ(engine.tweens().activeCount(), 1u);
    Frames(1);
    EXPECT_FALSE(kills.effectDone()) << "playing from its first update";
    EXPECT_NE(skull.transform().localScale(), Vec3(1));
    // Frames last 0.02 s, so the second kill comes 0.22 s into a punch of 0.6 s.
    Frames(10);
    kills.UpdateValue(2);
    EXPECT_EQ(kills.text(), "x2");
    EXPECT_EQ(engine.tweens().activeCount(), 1u) << "no second punch over the first";
    Frames(20);  // 0.62 s after the first punch began
    EXPECT_TRUE(kills.effectDone());
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
    EXPECT_NEAR(skull.transform().localScale().x, 1.f, 1e-5f) << "a punch ends where it began";

    // With the effect done, the same call that was held back at the second kill starts a tween
    // again.
    kills.UpdateValue(3);
    EXPECT_EQ(engine.tweens().activeCount(), 1u) << "the next kill punches again";
    EXPECT_EQ(kills.text(), "x3");
}

// Shows the small punch of its own text.
class PunchingWidget : public UI::TextWidget {
public:
    // Lets a test start the punch directly, without a value update.
    void Punch() { PunchScaleEffect(); }
};

// Samples the scale finely over the whole punch and checks the shape of the swing, not exact
// values. A tween that only grew and shrank back would end at the right size too, so the end value
// alone would not tell them apart.
TEST_F(HudTest, BothPunchesShakeAndOvershoot) {
    struct Case {
        const char* what;
        float seconds;
    };
    for (const Case& c : {Case{"skull of the kill counter", 0.6f}, Case{"a widget's own text", 0.2f}}) {
        SCOPED_TRACE(c.what);
        engine::Transform* punched = nullptr;
        // The length of the punch also picks the case: 0.6 s takes the skull, 0.2 s the label.
        if (c.seconds > 0.5f) {
            auto& kills = Widget<UI::KIllCounterView>("Kills");
            GameObject& skull = engine::ui::CreateElement(canvas->transform(), "Skull").gameObject();
            kills._skullIcon = &skull;
            kills.UpdateValue(1);
            punched = &skull.transform();
        } else {
            auto& w = Widget<PunchingWidget>("Label");
            w.Punch();
            punched = &w._text->transform();
        }
        std::vector<float> swing;
        // Steps of 1/120 s give even the 0.2 s punch about thirty samples. The extra 0.05 s lets
        // it finish, which the last check on the scale relies on.
        for (int i = 0; i * (1.0 / 120) < c.seconds + 0.05; ++i) {
            engine.RunFrame(1.0 / 120);
            swing.push_back(punched->localScale().x - 1.f);
        }
        int turns = 0, lastSign = 0;
        float out = 0, back = 0;
        for (std::size_t i = 0; i < swing.size(); ++i) {
            out = std::max(out, swing[i]);
            back = std::min(back, swing[i]);
            // Samples close to rest have no reliable sign. Skipping them leaves lastSign as it
            // was, so 0.1, 0.00001, -0.05 counts as one turn.
            if (std::abs(swing[i]) < 1e-4f) continue;
        if (lastSign != 0 && (swing[i] > 0) != (lastSign > 0)) ++turns;
        lastSign = swing[i] > 0 ? 1 : -1;
        }
        EXPECT_GE(turns, 3) << "shakes back and forth, not a single swell";
        // With a largest swing of 0.2 above rest, the scale must also drop more than 0.1 below it.
        EXPECT_LT(back, -0.5f * out) << "and swings well past its resting size";
        EXPECT_NEAR(punched->localScale().x, 1.f, 1e-5f);
    }
}

// Counts the calls to Action, so a click that fires twice is noticed as well as one that never
// fires.
class CountingButton : public UI::ButtonScript {
public:
    int actions = 0;
    void Action() override { ++actions; }
};

TEST_F(HudTest, AButtonActsOnAClickAndOnlyOnAClick) {
    engine::Image& bg = engine::ui::CreateImage(canvas->transform(), "Button");
    // The pointer position {360, 640} used below lies on this button, and {40, 40} lies outside
    // it.
    bg.rectTransform()->Place({.5f, .5f}, {.5f, .5f}, {0, 0}, {300, 100});
    auto& button = bg.gameObject().AddComponent<CountingButton>();
    auto pointer = [&](bool held, Vec2 at) {
        // A frame follows each pointer state. Without it the release would replace the press
        // before the button had seen it.
        engine.input().SetPointer(held, at);
        Frames(1);
    };
    pointer(true, {360, 640});
    pointer(false, {360, 640});
    EXPECT_EQ(button.actions, 1) << "pressed and released on it";
    pointer(true, {360, 640});
    pointer(true, {40, 40});
    pointer(false, {40, 40});
    EXPECT_EQ(button.actions, 1) << "released elsewhere: no click";
    pointer(true, {40, 40});
    pointer(false, {40, 40});
    EXPECT_EQ(button.actions, 1) << "a tap beside it";
}

// UpdateValue is not called here, so the pop-up has to rise and fade without being given a value.
// The fade is a fixed step for each frame, while the rise goes by time: 60 a second over 0.02 s is
// 1.2.
TEST_F(HudTest, APopUpRisesFadesByAFixedAmountEachFrameAndGoes) {
    auto& fly = Widget<UI::FlyKillText>("Kill");
    fly._flySpeed = 60;
    fly._fadeSpeed = 0.25f;
    fly._text->SetAlpha(1);
    // Turns false once the object is destroyed. The plain references to the widget and its rect
    // must not be used after that, so the last check asks only this one.
    engine::Ref<GameObject> popUp(fly.gameObject());
    auto& rt = *fly.GetComponent<engine::RectTransform>();
    const float y0 = rt.anchoredPosition.y;

    const float alphas[] = {0.75f, 0.5f, 0.25f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Frames(1);
        ASSERT_TRUE(popUp);
        EXPECT_FLOAT_EQ(fly._text->alpha(), alphas[i]);
        EXPECT_NEAR(rt.anchoredPosition.y, y0 + 1.2f * (i + 1), 1e-4f) << "60 a second";
    }
    // The fourth step takes the alpha from 0.25 to 0, and that removes the object.
    Frames(1);
    EXPECT_FALSE(popUp) << "gone on its fourth frame";
}

TEST_F(HudTest, OnlyThePlainPopUpWritesTheFlyTextLine) {
    // Has to exist before the updates, since it collects the lines written during its lifetime.
    engine::ScopedLogCapture log;
    auto& plain = Widget<UI::FlyKillText>("Plain");
    plain.UpdateValue(3.5f);
    EXPECT_EQ(plain.text(), "3.5");
    EXPECT_TRUE(plain._isFlying);
    auto& gain = Widget<UI::FlyAreaText>("Gain");
    gain.UpdateValue(3.5f);
    int lines = 0;
    for (auto& line : log.Lines(engine::LogLevel::Info)) lines += line == "Fly text";
    EXPECT_EQ(lines, 1);
}

// The pop-ups are parented to the holder but placed by the container's position. The two are
// separate elements, so mixing them up would show in the checks.
TEST_F(HudTest, ThePopUpContainerMakesGainAndKillPopUps) {
    auto& pops = engine::ui::CreateElement(canvas->transform(), "PopUps");
    pops.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {10, 10});
    auto& holder = engine::ui::CreateElement(canvas->transform(), "Holder");
    auto& container = pops.gameObject().AddComponent<UI::FlyPopUpContainer>();
    container._parent = &holder.gameObject();
    auto prefab = [](bool area) {
        // The flag is captured by value because the builder runs later, after this function has
        // returned.
        return engine::Prefab{area ? "Gain" : "Kill", [area](GameObject& root) {
                                  root.AddComponent<engine::RectTransform>();
                                  auto& t = root.AddComponent<engine::Text>();
                                  t.SetText("Kill!");
                                  // The conditional needs one common type. Casting one branch to
                                  // the base lets the other convert to it.
                                  UI::FlyText* fly =
                                      area ? static_cast<UI::FlyText*>(&root.AddComponent<UI::FlyAreaText>())
                                           : &root.AddComponent<UI::FlyKillText>();
                                  fly->_text = &t;
                                  // The template is switched off, so the container has to switch
                                  // on each copy it makes.
                                  root.SetActive(false);
                              }};
    };
    container._areaPercentAdding = prefab(true);
    container._kill = prefab(false);
    const Vec2 at = pops.screenPosition();

    const Color blue(0.2f, 0.5f, 1, 1), red(1, 0.2f, 0.2f, 1);
    container.CreateAreaPercentPopUp(1.495f, blue);
    container.CreateKillPoPup(red);
    auto gains = engine.scene().FindObjectsOfType<UI::FlyAreaText>(true);
    auto killsMade = engine.scene().FindObjectsOfType<UI::FlyKillText>(true);
    ASSERT_EQ(gains.size(), 1u);
    ASSERT_EQ(killsMade.size(), 1u);

    GameObject& gain = gains[0]->gameObject();
    EXPECT_TRUE(gain.activeSelf());
    EXPECT_EQ(gain.transform().parent(), &holder.transform());
    EXPECT_EQ(gains[0]->text(), "+ 1.50%");
    // Compared on the screen, because an anchored position would be relative to the holder and not
    // to the container.
    const Vec2 g = gain.GetComponent<engine::RectTransform>()->screenPosition();
    EXPECT_NEAR(g.x, at.x, 1e-3f);
    EXPECT_NEAR(g.y, at.y + 100, 1e-3f) << "a hundred above the container";

    GameObject& kill = killsMade[0]->gameObject();
    EXPECT_TRUE(kill.activeSelf());
    EXPECT_EQ(kill.transform().parent(), &holder.transform());
    EXPECT_EQ(killsMade[0]->_text->GetColor(), red) << "the victim's colour";
    EXPECT_EQ(killsMade[0]->text(), "Kill!") << "the words come from the template";
    const Vec2 k = kill.GetComponent<engine::RectTransform>()->screenPosition();
    EXPECT_NEAR(k.x, at.x, 1e-3f);
    EXPECT_NEAR(k.y, at.y, 1e-3f);
}

// The fill is stretched over the bar, and its right edge is pulled in by the part not reached:
// (fraction - 1) * 200. A fraction of 0.25 gives -150 and a full bar gives 0.
TEST_F(HudTest, TheBarFillsTheFractionOfItsWidth) {
    auto& back = engine::ui::CreateElement(canvas->transform(), "ProgressBar");
    // The width is set before the component is added, as _startValue already holds 200 before any
    // frame has run.
    back.sizeDelta = {200, 26};
    auto& fill = engine::ui::CreateElement(back.transform(), "Fill");
    fill.Stretch({0, 3}, {0, -3});
    auto& bar = back.gameObject().AddComponent<UI::ProgressBarRect>();
    bar._fillRect = &fill;
    bar._text = &engine::ui::CreateText(back.transform(), "Percent", "");
    EXPECT_EQ(bar._startValue, 200.f);
    Frames(1);
    EXPECT_EQ(fill.offsetMax(), Vec2(-200, -3)) << "empty until told";

    struct Case {
        // The two are independent: the fraction moves the fill, and the percent is only written on
        // the label.
        float fraction, percent;
        float offset;
        const char* text;
    };
    const Color c(0.2f, 0.5f, 1, 1);
    // Going from full to a quarter shows that each update works from the stored width, not from
    // where the last one left the edge.
    for (const Case& k :
         {Case{0.5f, 7.5f, -100, "7.50%"}, Case{1, 12.345f, 0, "12.35%"}, Case{0.25f, 1, -150, "1.00%"}}) {
        SCOPED_TRACE(k.fraction);
        bar.UpdateValue(k.fraction, k.percent, c);
        EXPECT_FLOAT_EQ(fill.offsetMax().x, k.offset);
        EXPECT_FLOAT_EQ(fill.offsetMax().y, -3) << "the height is kept";
        // NormalizeValue gives the width left empty as a positive number: 150 for a quarter.
        EXPECT_FLOAT_EQ(bar.NormalizeValue(k.fraction), -k.offset);
        EXPECT_EQ(bar._text->text(), k.text);
        EXPECT_EQ(bar._text->GetColor(), c);
    }
}

}  // namespace
}  // namespace hudtest
