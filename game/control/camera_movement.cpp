/*
 * Awake records the rig's offset from its target and the camera's starting field of view, and
 * Update works from both every frame.
 */
#include "game/control/camera_movement.h"

#include <algorithm>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "game/blocks/stack_container.h"

using namespace engine;

void CameraMovement::Awake() {
    if (target) startOffset = transform().position() - target->transform().position();
    _playerStackContainer = gameObject().scene().FindObjectOfType<Kestrelbay::Gameplay::PlayerStackContainer>(true);
    _cam = Camera::main();
    if (!_cam) _cam = GetComponentInChildren<Camera>(true);
    if (_cam) _startFOV = _cam->fieldOfView;
}

void CameraMovement::Update() {
    if (target) transform().SetPosition(target->transform().position() + startOffset);
    if (!_cam) return;
    int amount = _playerStackContainer ? _playerStackContainer->StackAmount() : 0;
    _currentStackBlockCount = std::clamp(static_cast<float>(amount - _minStackBlockCount), 0.f, 1000000.f);
    // With the default limits, 45 blocks count as 25, so t is 0.5 and a starting view of 60 aims
    // for 62.5.
    float t = std::clamp(_currentStackBlockCount / static_cast<float>(_maxStackBlockCount), 0.f, 1.f);
    float goal = _startFOV + (_maxFOV - _startFOV) * t;
    // The cap at 1 makes a very long frame land on the goal instead of overshooting it.
    float s = std::clamp(_speedFOV * Time::deltaTime(), 0.f, 1.f);
    _cam->fieldOfView = _cam->fieldOfView + (goal - _cam->fieldOfView) * s;
}
