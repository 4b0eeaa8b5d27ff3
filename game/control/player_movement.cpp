#include "game/control/player_movement.h"

#include <algorithm>
#include <cstring>

#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "game/match/game_manager.h"

using namespace engine;

Ref<JoystickController> JoystickController::Instance;

// The base's height and the rest place are taken in screen pixels, which is
// what pointer positions are in, whatever the canvas's scale.
void JoystickController::Start() {
    if (!bigStick) return;
    stickRadius = bigStick->screenRect().height() / 3.f;
    Vec2 p = bigStick->screenPosition();
    _baseFirstPos = Vec3(p.x, p.y, 0);
    _bigRest = bigStick->anchoredPosition;
    if (smallStick) _smallRest = smallStick->anchoredPosition;
}

void JoystickController::MoveTo(RectTransform& rt, const Vec3& screen) { rt.SetScreenPosition({screen.x, screen.y}); }

void JoystickController::PointDown() {
    if (bigStick) stickRadius = bigStick->screenRect().height() / 3.f;  // the screen may have changed size
    Vec2 p = Engine::Current().input().PointerPosition();
    Vec3 at(p.x, p.y, 0);
    if (bigStick) MoveTo(*bigStick, at);
    if (smallStick) MoveTo(*smallStick, at);
    _stickFirstPos = at;
}

void JoystickController::Drag(const PointerEventData& e) {
    Vec3 p(e.position.x, e.position.y, 0);
    joyVec = math::Normalized(p - _stickFirstPos);
    float r = glm::length(p - _stickFirstPos);
    if (!(r < stickRadius)) r = stickRadius;
    if (smallStick) MoveTo(*smallStick, _stickFirstPos + joyVec * r);
}

void JoystickController::Drop() {
    joyVec = Vec3(0);
    // Back to the rest place of the layout: the screen point of
    // _baseFirstPos, unless the screen has changed size since.
    if (bigStick) {
        bigStick->anchoredPosition = _bigRest;
        Vec2 p = bigStick->screenPosition();
        _baseFirstPos = Vec3(p.x, p.y, 0);
    }
    if (smallStick) smallStick->anchoredPosition = _smallRest;
}

// ---- PlayerMovement ----

void PlayerMovement::FirstFrameStep() {
    Character::FirstFrameStep();
    _variableJoystick = nullptr;  // no third-party stick in this game
}

void PlayerMovement::FrameStep() {
    if (!IsAlive()) return;
    if (Engine::Current().input().PointerHeld()) {
        Vec3 joy = JoystickController::Instance ? JoystickController::Instance->joyVec : Vec3(0);
        _targetRotation = math::Normalized(Vec3(joy.x, 0, joy.y));
    }
    if (_targetRotation != Vec3(0)) {
        Transform& model = Model();
        float t = std::clamp(turnSpeed * Time::deltaTime(), 0.f, 1.f);
        // Compared bit for bit: a zero's sign could show in the turn.
        if (std::memcmp(&_targetRotation, &_lookedAlong, sizeof(Vec3)) != 0) {
            _lookRotation = math::LookRotation(_targetRotation);
            _lookedAlong = _targetRotation;
        }
        model.SetRotation(math::Slerp(model.rotation(), _lookRotation, t));
    }
    Character::FrameStep();
}

void PlayerMovement::Die() {
    if (!IsAlive()) return;
    SetIsAlive(false);
    if (GameManager::gm) GameManager::gm->GameOver(false);
    Engine::Current().publisher().MatchFinished(false, 0.0f);
    Character::Die();
}
