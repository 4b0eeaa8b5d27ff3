#pragma once
// Something on a canvas that draws: a tinted image or a text.

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/overlay.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Graphic : public Component {
public:
    // Whether the pointer can hit it. A fully transparent graphic still can
    // (an invisible touch area).
    bool raycastTarget = true;

    Color GetColor() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }
    float alpha() const { return color_.a; }
    void SetAlpha(float a) { color_.a = a; }

    // The RectTransform on the same object (null: the graphic neither draws
    // nor takes the pointer).
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

    // Appends its quads for the given layout (its RectTransform's, computed
    // by the caller walking the tree).
    virtual void Populate(OverlayDrawList& out, const UiLayout& layout) const = 0;
    // Whether a screen point hits it; by default, inside its rect.
    virtual bool HitTest(Vec2 screen, const UiLayout& layout) const { return layout.ContainsScreenPoint(screen); }

protected:
    Color color_ = Color::White();
};

}  // namespace engine
