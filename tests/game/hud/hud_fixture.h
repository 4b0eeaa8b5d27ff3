#pragma once
// A headless engine with one screen-sized canvas for the HUD widgets.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui.h"

namespace hudtest {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

class HudTest : public ::testing::Test {
  public:
    HudTest() {
        engine::Screen::SetSize(720, 1280);
        engine.AddSystem(std::make_unique<engine::UiSystem>());
        canvas = &engine::ui::CreateCanvas(engine.scene(), "HUD");
    }

    // A widget on a text of its own.
    template <class W>
    W& Widget(const std::string& name = "Widget", engine::Transform* parent = nullptr) {
        engine::Text& t = engine::ui::CreateText(parent ? *parent : canvas->transform(), name, "");
        W& w = t.gameObject().AddComponent<W>();
        w._text = &t;
        return w;
    }

    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine.RunFrame(0.02);
    }

    engine::Engine engine;
    GameObject* canvas = nullptr;
};

}  // namespace hudtest
