#include "game/control/player_movement.h"

#include <algorithm>

#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "game/match/game_manager.h"

using namespace engine;

Ref<JoystickController> JoystickController::Instance;

void JoystickController::Start() {
    if (!bigStick) return;
    stickRadius = bigStick->rect().height() / 3.f;
    Vec2 p = bigStick->screenPosition();
    _baseFirstPos = Vec3(p.x, p.y, 0);
}

void JoystickController::MoveTo(RectTransform& rt, const Vec3& screen) { rt.SetScreenPosition({screen.x, screen.y}); }

void JoystickController::PointDown() {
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
    if (bigStick) MoveTo(*bigStick, _baseFirstPos);
    if (smallStick) MoveTo(*smallStick, _baseFirstPos);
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
        model.SetRotation(math::Slerp(model.rotation(), math::LookRotation(_targetRotation), t));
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
