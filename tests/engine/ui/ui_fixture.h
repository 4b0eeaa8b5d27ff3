#pragma once
// A headless engine with a UiSystem and one screen-sized canvas.

#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui.h"

namespace uitest {

using namespace engine;

class UiFixture : public ::testing::Test {
protected:
    UiFixture() {
        Screen::SetSize(720, 1280);
        ui = &engine.AddSystem(std::make_unique<UiSystem>());
        canvasObject = &ui::CreateCanvas(engine.scene());
    }
    // The screen size and the overlay are process-wide: leave them as found.
    ~UiFixture() override {
        Screen::SetSize(720, 1280);
        CurrentOverlay().Clear();
    }

    Transform& canvas() { return canvasObject->transform(); }
    RectTransform& Element(const char* name, Transform* parent = nullptr) {
        return ui::CreateElement(parent ? *parent : canvas(), name);
    }
    void Frame() { engine.RunFrame(1.0 / 60.0); }
    // Sets the pointer and runs one frame.
    void Pointer(bool held, Vec2 at) {
        engine.input().SetPointer(held, at);
        Frame();
    }
    void Tap(Vec2 at) {
        Pointer(true, at);
        Pointer(false, at);
    }

    Engine engine;
    UiSystem* ui = nullptr;
    GameObject* canvasObject = nullptr;
};

inline void ExpectRect(const Rect& got, Vec2 min, Vec2 max, float tol = 1e-3f) {
    EXPECT_NEAR(got.min.x, min.x, tol);
    EXPECT_NEAR(got.min.y, min.y, tol);
    EXPECT_NEAR(got.max.x, max.x, tol);
    EXPECT_NEAR(got.max.y, max.y, tol);
}

}  // namespace uitest
