#pragma once
// Keeps the camera rig at a fixed offset from the player and widens the
// view as the player's column of blocks grows.

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace engine {
class Camera;
}
namespace Kestrelbay::Gameplay {
class PlayerStackContainer;
}

class CameraMovement : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;
    engine::Vec3 startOffset{0};
    engine::Ref<Kestrelbay::Gameplay::PlayerStackContainer> _playerStackContainer;
    engine::Ref<engine::Camera> _cam;
    float _startFOV = 60;
    float _maxFOV = 65;
    float _speedFOV = 1.5f;
    int _minStackBlockCount = 20;
    int _maxStackBlockCount = 50;
    float _currentStackBlockCount = 0;

protected:
    void Awake() override;
    void Update() override;
};
