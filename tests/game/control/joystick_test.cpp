// The floating stick: where its two parts go and the direction it gives,
// driven through the UI's own pointer events.

#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui.h"
#include "game/control/player_movement.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// Builds a small HUD with a full-screen touch area and a two-part stick, then feeds it pointer
// states one frame at a time. Press, DragTo and Release each set the pointer and run a frame, so
// the result can be read straight after. The tests go through one cycle of rest, press, drag and
// release, comparing screen positions in pixels and the direction in joyVec.
class Stick : public ::testing::Test {
  protected:
    Stick() {
        engine::Screen::SetSize(720, 1280);
        engine.AddSystem(std::make_unique<engine::UiSystem>());
        auto& canvas = engine::ui::CreateCanvas(engine.scene(), "HUD");
        auto& area = engine::ui::CreateImage(canvas.transform(), "StickArea", engine::Color(0, 0, 0, 0));
        area.rectTransform()->Stretch();
        stick = &area.gameObject().AddComponent<JoystickController>();
        auto& big = engine::ui::CreateImage(area.transform(), "BigStick");
        // 230 wide but 231 high: a third of the height is exactly 77, a third of the width would
        // be 76.67, so the radius test tells the two apart.
        big.rectTransform()->Place({0, 0}, {0.5f, 0.5f}, kRest, {230, 231});
        auto& small = engine::ui::CreateImage(area.transform(), "SmallStick");
        small.rectTransform()->Place({0, 0}, {0.5f, 0.5f}, kRest, {96, 96});
        // Presses must reach the area underneath, which carries the controller, and not stop at
        // the pictures on top of it.
        big.raycastTarget = small.raycastTarget = false;
        stick->bigStick = big.rectTransform();
        stick->smallStick = small.rectTransform();
        Frame();  // the stick's first frame
    }

    void Frame() { engine.RunFrame(0.02); }
    void Press(Vec2 at) {
        engine.input().SetPointer(true, at);
        Frame();
    }
    // The same call as a press: with the pointer already down, the new position counts as a drag.
    void DragTo(Vec2 at) { Press(at); }
    void Release() {
        engine.input().SetPointer(false, engine.input().PointerPosition());
        Frame();
    }
    Vec2 Big() const { return stick->bigStick->screenPosition(); }
    Vec2 Small() const { return stick->smallStick->screenPosition(); }

    static constexpr Vec2 kRest{360, 240};
    engine::Engine engine;
    JoystickController* stick = nullptr;
};

void ExpectAt(Vec2 got, Vec2 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

TEST_F(Stick, RestsWhereTheBaseIsAndTravelsAThirdOfTheBasesHeight) {
    EXPECT_EQ(JoystickController::Instance.get(), stick);
    EXPECT_FLOAT_EQ(stick->stickRadius, 77.f);
    EXPECT_EQ(stick->_baseFirstPos, Vec3(kRest.x, kRest.y, 0));
    EXPECT_EQ(stick->joyVec, Vec3(0));
}

TEST_F(Stick, APressMovesTheStickUnderTheFingerWithoutGivingADirection) {
    const Vec2 at{500, 700};
    Press(at);
    ExpectAt(Big(), at);
    ExpectAt(Small(), at);
    EXPECT_EQ(stick->_stickFirstPos, Vec3(at.x, at.y, 0));
    EXPECT_EQ(stick->joyVec, Vec3(0));
    Press(at);  // held still
    EXPECT_EQ(stick->joyVec, Vec3(0));
}

TEST_F(Stick, DraggingGivesTheDirectionAndKeepsTheKnobWithinItsRadius) {
    const Vec2 at{300, 500};
    struct Case {
        const char* what;
        Vec2 finger;
        Vec3 dir;
        Vec2 knob;
    };
    const float r = 77.f;
    // Near or far, the direction has length one; only the knob depends on the distance. A finger
    // 20 to the left keeps the knob under it at 280, while (100, 100) is 141.4 long and is cut to
    // 77, about 54.4 on each axis.
    const Case cases[] = {
        {"right, far", {600, 500}, {1, 0, 0}, {300 + r, 500}},
        {"up, far", {300, 900}, {0, 1, 0}, {300, 500 + r}},
        {"left, near", {280, 500}, {-1, 0, 0}, {280, 500}},
        {"exactly the radius", {300, 500 - r}, {0, -1, 0}, {300, 500 - r}},
        {"diagonal, far",
         {400, 600},
         {0.70710678f, 0.70710678f, 0},
         {300 + r * 0.70710678f, 500 + r * 0.70710678f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Press(at);
        DragTo(c.finger);
        EXPECT_NEAR(stick->joyVec.x, c.dir.x, 1e-5f);
        EXPECT_NEAR(stick->joyVec.y, c.dir.y, 1e-5f);
        EXPECT_EQ(stick->joyVec.z, 0.f);
        ExpectAt(Small(), c.knob);
        ExpectAt(Big(), at);  // the base stays at the press
        // Lifts the finger so that the next case begins with a real press; otherwise Press would
        // only drag the held pointer.
        Release();
    }
}

TEST_F(Stick, ReleasingSendsItHomeAndClearsTheDirection) {
    Press({500, 700});
    DragTo({600, 650});
    // Makes sure there is a direction to clear, or the check after the release would prove
    // nothing.
    ASSERT_NE(stick->joyVec, Vec3(0));
    Release();
    EXPECT_EQ(stick->joyVec, Vec3(0));
    ExpectAt(Big(), kRest);
    ExpectAt(Small(), kRest);
    Press({100, 100});
    EXPECT_EQ(stick->joyVec, Vec3(0)) << "a new press starts without a direction";
}

}  // namespace
