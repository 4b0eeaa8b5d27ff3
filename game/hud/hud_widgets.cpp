#include "game/hud/hud_widgets.h"

#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/hud/number_format.h"
#include "game/hud/text_widget.h"

using namespace engine;

namespace Kestrelbay::UI {

namespace {
// Places a pop-up at a point of the overlay, in canvas pixels.
void PlaceAt(GameObject& popUp, const Vec3& where) {
    if (auto* rt = popUp.GetComponent<RectTransform>())
        rt->SetScreenPosition({where.x, where.y});
    else
        popUp.transform().SetPosition(where);
}

Vec3 AnchorOf(const GameObject& obj) {
    if (auto* rt = obj.GetComponent<RectTransform>()) {
        Vec2 p = rt->screenPosition();
        return {p.x, p.y, 0};
    }
    return obj.transform().position();
}

// An upward step of `units` from a HUD element, in screen pixels: HUD units
// grow with the screen, so a pop-up stands as far above its container on a
// small phone as on a large one. Off the HUD it is a step in world units.
Vec3 Above(const GameObject& obj, float units) {
    if (auto* rt = obj.GetComponent<RectTransform>()) {
        Vec2 v = rt->layout().toScreen.ApplyVector({0, units});
        return {v.x, v.y, 0};
    }
    return {0, units, 0};
}
}  // namespace

void FlyPopUpContainer::CreateAreaPercentPopUp(float value, const Color& color) {
    Scene& scene = gameObject().scene();
    Transform* parent = _parent ? &_parent->transform() : &transform();
    GameObject& made = scene.Instantiate(_areaPercentAdding, parent);
    PlaceAt(made, AnchorOf(gameObject()) + Above(gameObject(), 100));
    made.transform().SetRotation(transform().rotation());
    made.SetActive(true);
    if (auto* fly = made.GetComponentInChildren<FlyText>(true)) fly->UpdateValue(value);
}

void FlyPopUpContainer::CreateKillPoPup(const Color& color) {
    Scene& scene = gameObject().scene();
    Transform* parent = _parent ? &_parent->transform() : &transform();
    GameObject& made = scene.Instantiate(_kill, parent);
    PlaceAt(made, AnchorOf(gameObject()));
    made.transform().SetRotation(transform().rotation());
    if (auto* fly = made.GetComponentInChildren<FlyText>(true)) fly->SetColor(color);
    made.SetActive(true);
}

void ProgressBarRect::Start() {
    if (!_fillRect) return;
    Vec2 off = _fillRect->offsetMax();
    _fillRect->SetOffsetMax({-_startValue, off.y});
}

void ProgressBarRect::UpdateValue(float percentBest, float currentPercent, const Color& color) {
    if (_fillRect) {
        Vec2 off = _fillRect->offsetMax();
        _fillRect->SetOffsetMax({-NormalizeValue(percentBest), off.y});
    }
    if (_text) {
        _text->SetText(FormatN2(currentPercent) + "%");
        _text->SetColor(color);
    }
}

}  // namespace Kestrelbay::UI
