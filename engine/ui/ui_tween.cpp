/*
 * Builds the tweens that move, resize and recolour UI elements. The callbacks hold a Ref to the
 * element and test it at each use, because a tween can outlast its element. Colours go through
 * ColorOf and rect fields through RectField, while Fade assembles its own Tween.
 */
#include "engine/ui/ui_tween.h"

#include <memory>

#include "engine/scene/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/world_label.h"

namespace engine::tween {

namespace {

// Works for any component with GetColor and SetColor, which lets graphics and world labels share
// it.
template <class T>
TweenPtr ColorOf(T& element, const Color& end, float duration) {
    Ref<T> r(element);
    TweenPtr t = ColorTo([r] { return r ? r->GetColor() : Color(); },
                         [r](const Color& c) {
                             if (r) r->SetColor(c);
                         },
                         end, duration);
    t->SetTarget(element.gameObject());
    return t;
}

// A 2D field of a rect transform, picked by `field`.
TweenPtr RectField(RectTransform& rt, Vec2 RectTransform::*field, Vec2 end, bool yOnly, float duration) {
    // The member pointer lets one function serve anchoredPosition and sizeDelta. The 2D value
    // travels as a Vec3 with z 0.
    Ref<RectTransform> r(rt);
    TweenPtr t = Vector([r, field] { return r ? Vec3((*r).*field, 0) : Vec3(0); },
                        [r, field, yOnly](const Vec3& v) {
                            if (!r) return;
                            Vec2& f = (*r).*field;
                            // With yOnly the current x is written back, so x can be changed by
                            // something else meanwhile, and the 0 that AnchoredPositionY passes as
                            // x has no effect.
                            f = yOnly ? Vec2(f.x, v.y) : Vec2(v.x, v.y);
                        },
                        Vec3(end, 0), duration);
    t->SetTarget(rt.gameObject());
    return t;
}

}  // namespace

TweenPtr GraphicColor(Graphic& g, const Color& end, float duration) { return ColorOf(g, end, duration); }
TweenPtr TextColor(Text& t, const Color& end, float duration) { return ColorOf<Graphic>(t, end, duration); }
TweenPtr ImageColor(Image& i, const Color& end, float duration) { return ColorOf<Graphic>(i, end, duration); }
TweenPtr LabelColor(WorldLabel& l, const Color& end, float duration) { return ColorOf(l, end, duration); }

TweenPtr Fade(Graphic& g, float endAlpha, float duration) {
    Ref<Graphic> r(g);
    // Shared by both callbacks, as the first stores the starting alpha and the second reads it
    // after this function has returned.
    auto start = std::make_shared<float>(0.f);
    auto t = std::make_shared<Tween>(
        duration, [r, start] { *start = r ? r->alpha() : 0.f; },
        [r, start, endAlpha](float e) {
            // From 0.8 to 0.2, e = 0.5 gives 0.8 - 0.6 * 0.5 = 0.5.
            if (r) r->SetAlpha(*start + (endAlpha - *start) * e);
        });
    TweenManager::Current().Add(t);
    t->SetTarget(g.gameObject());
    return t;
}

TweenPtr AnchoredPosition(RectTransform& rt, Vec2 end, float duration) {
    return RectField(rt, &RectTransform::anchoredPosition, end, false, duration);
}

TweenPtr AnchoredPositionY(RectTransform& rt, float endY, float duration) {
    return RectField(rt, &RectTransform::anchoredPosition, {0, endY}, true, duration);
}

TweenPtr SizeDelta(RectTransform& rt, Vec2 end, float duration) {
    return RectField(rt, &RectTransform::sizeDelta, end, false, duration);
}

}  // namespace engine::tween
