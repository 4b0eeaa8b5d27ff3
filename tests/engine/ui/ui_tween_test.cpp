/*
 * Runs tweens on UI elements and compares the values they hold partway and after the end. Elements
 * hang on the fixture's canvas, and time moves only when a test steps the engine, so with linear
 * easing the midpoint is plain arithmetic. The last test follows the engine's count of active
 * tweens as their targets are destroyed.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace engine;

namespace {

class UiTweens : public uitest::UiFixture {
protected:
    // Steps are a tenth of a second, so five of them are half of a one-second tween.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.RunFrame(0.1);
    }
};

TEST_F(UiTweens, ColourTweensMoveTheElementsColour) {
    Image& img = ui::CreateImage(canvas(), "flash", Color(0, 0, 0, 1));
    tween::ImageColor(img, Color(1, 0.5f, 0, 0), 1.f)->SetEase(Ease::Linear);
    Frames(5);
    EXPECT_NEAR(img.GetColor().r, 0.5f, 1e-4);
    EXPECT_NEAR(img.GetColor().g, 0.25f, 1e-4);
    EXPECT_NEAR(img.GetColor().a, 0.5f, 1e-4);
    Frames(10);
    EXPECT_EQ(img.GetColor(), Color(1, 0.5f, 0, 0));

    // Fade keeps the colour and moves the alpha from where it is when it starts.
    Text& t = ui::CreateText(canvas(), "popup", "+1", 40, Color(0.2f, 0.4f, 0.6f, 0.8f));
    tween::Fade(t, 0, 1.f)->SetEase(Ease::Linear);
    Frames(5);
    EXPECT_NEAR(t.GetColor().a, 0.4f, 1e-4);
    EXPECT_NEAR(t.GetColor().b, 0.6f, 1e-6);
    Frames(5);
    EXPECT_EQ(t.GetColor(), Color(0.2f, 0.4f, 0.6f, 0));
    tween::TextColor(t, Color::Red(), 0.5f);
    Frames(10);
    EXPECT_EQ(t.GetColor(), Color::Red());
}

TEST_F(UiTweens, PositionTweensMoveTheAnchoredPosition) {
    RectTransform& rt = Element("popup");
    rt.anchoredPosition = {30, 100};
    tween::AnchoredPositionY(rt, 300, 1.f)->SetEase(Ease::Linear);
    Frames(5);
    EXPECT_NEAR(rt.anchoredPosition.y, 200, 1e-3);
    rt.anchoredPosition.x = 50;  // someone else moving x meanwhile is kept
    Frames(10);
    EXPECT_EQ(rt.anchoredPosition, Vec2(50, 300));
    tween::SizeDelta(rt, {0, 0}, 1.f)->SetEase(Ease::Linear);
    // Without linear easing set, only the end value is compared; eleven steps go past one second.
    tween::AnchoredPosition(rt, {0, 0}, 1.f);
    Frames(11);
    EXPECT_EQ(rt.sizeDelta, Vec2(0, 0));
    EXPECT_EQ(rt.anchoredPosition, Vec2(0, 0));
}

TEST_F(UiTweens, TweensDieWithTheirElement) {
    Image& a = ui::CreateImage(canvas(), "a");
    Image& b = ui::CreateImage(canvas(), "b");
    tween::ImageColor(a, Color::Clear(), 1.f);
    tween::AnchoredPositionY(*a.rectTransform(), 100, 1.f);
    tween::Fade(b, 0, 1.f);
    const std::size_t before = engine.tweens().activeCount();
    Frames(2);
    engine.scene().Destroy(a.gameObject());
    engine.scene().Destroy(b);  // only the image: its object stays
    Frames(1);
    // The two tweens lost are the colour and position ones on a. The fade on b still counts
    // although its image is gone, and ends by its own duration.
    EXPECT_EQ(engine.tweens().activeCount(), before - 2);
    Frames(12);  // the tween on b's object runs on, touching nothing
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
}

}  // namespace
