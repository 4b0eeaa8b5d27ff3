#pragma once
// Pop-up factory, the best-percent bar and the plain clickable button.

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene.h"
#include "engine/ui/pointer_events.h"

namespace engine {
class Text;
class RectTransform;
}  // namespace engine

namespace Kestrelbay::UI {

class FlyPopUpContainer : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> _parent;
    engine::Prefab _areaPercentAdding;  // carries a FlyAreaText
    engine::Prefab _kill;               // carries a FlyKillText

    void CreateAreaPercentPopUp(float value, const engine::Color& color);
    void CreateKillPoPup(const engine::Color& color);
};

class ProgressBarRect : public engine::Behaviour {
public:
    engine::Ref<engine::RectTransform> _fillRect;
    engine::Ref<engine::Text> _text;
    float _startValue = 200;

    void UpdateValue(float percentBest, float currentPercent, const engine::Color& color);
    float NormalizeValue(float percentBest) const { return _startValue - _startValue * percentBest; }

protected:
    void Start() override;
};

// A click (pressed and released on it or its children) calls Action(),
// which does nothing here.
class ButtonScript : public engine::Behaviour, public engine::IPointerClickHandler {
public:
    virtual void Action() {}
    void OnPointerClick(engine::PointerEventData& e) override { Action(); }
};

}  // namespace Kestrelbay::UI
