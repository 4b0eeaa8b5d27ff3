#pragma once
// The player's steering: a floating on-screen stick turns pointer events
// into a direction, and the player's model turns smoothly toward it.

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/ui/pointer_events.h"
#include "game/territory/character.h"

namespace engine {
class RectTransform;
}

class JoystickController : public engine::Behaviour,
                           public engine::IPointerDownHandler,
                           public engine::IDragHandler,
                           public engine::IPointerUpHandler {
public:
    static engine::Ref<JoystickController> Instance;
    engine::Ref<engine::RectTransform> smallStick;
    engine::Ref<engine::RectTransform> bigStick;
    engine::Vec3 _stickFirstPos{0};
    engine::Vec3 joyVec{0};
    float stickRadius = 0;
    engine::Vec3 _baseFirstPos{0};

    void PointDown();
    void Drag(const engine::PointerEventData& eventData);
    void Drop();

    // The touch area's pointer events.
    void OnPointerDown(engine::PointerEventData& e) override { PointDown(); }
    void OnDrag(engine::PointerEventData& e) override { Drag(e); }
    void OnPointerUp(engine::PointerEventData& e) override { Drop(); }

protected:
    void Awake() override { Instance = this; }
    void Start() override;

private:
    static void MoveTo(engine::RectTransform& rt, const engine::Vec3& screen);
    // The stick's rest place in its canvas, so that it goes back to the same
    // spot of the layout after the screen has changed size.
    engine::Vec2 _bigRest{0}, _smallRest{0};
};

class PlayerMovement : public Character {
public:
    engine::Vec3 mouseStartPos{0};
    engine::Ref<engine::Component> _variableJoystick;
    engine::Vec3 _targetRotation{0};

    void Die() override;

protected:
    void FirstFrameStep() override;
    void FrameStep() override;

private:
    // The turn that looks along _targetRotation, and the heading it was
    // made for: the heading changes only when the stick moves.
    engine::Vec3 _lookedAlong{0};
    engine::Quat _lookRotation{1, 0, 0, 0};
};
