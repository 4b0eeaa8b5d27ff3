#pragma once
// The on-screen UI in one include, and shorthands for building it.
//
//   GameObject& canvas = ui::CreateCanvas(scene);
//   Text& score = ui::CreateText(canvas.transform(), "Score", "0.00%", 48);
//   score.rectTransform()->Place({0.5f, 1}, {0.5f, 1}, {0, -40}, {400, 60});

#include <string>

#include "engine/ui/button.h"
#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer_events.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_tween.h"
#include "engine/ui/world_label.h"

namespace engine {

class Scene;

namespace ui {

// A root object with a Canvas and a RectTransform covering the screen.
GameObject& CreateCanvas(Scene& scene, std::string name = "Canvas");
// A child object with a RectTransform (centred, 100 x 100 by default).
RectTransform& CreateElement(Transform& parent, std::string name);
Image& CreateImage(Transform& parent, std::string name, const Color& color = Color::White(),
                   ImageShape shape = ImageShape::Rectangle);
// A text whose rect is sized to fit it (centred on its anchor).
Text& CreateText(Transform& parent, std::string name, std::string text, float fontSize = 32.f,
                 const Color& color = Color::White());

}  // namespace ui
}  // namespace engine
