/*
 * Rings the arena with obstacles at start-up and tells whether a spot is taken. Awake stores the
 * shared instance and the player, which the distance test reads later. The spot tests change no
 * state.
 */
#include "game/territory/main_mesh_controller.h"

#include <cmath>

#include "engine/physics/physics.h"
#include "engine/scene/game_object.h"
#include "game/control/player_movement.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

Ref<MainMeshController> MainMeshController::Instance;

void MainMeshController::Awake() {
    Instance = this;
    if (auto* player = gameObject().scene().FindObjectOfType<PlayerMovement>(true)) _player = &player->gameObject();
    // Must stay below the two assignments above: without a prefab only the ring is skipped.
    if (!_obstaclePrefab) return;
    const Vec3 start = transform().position() - Vec3(0, 1.5f, 0);
    for (int i = 0; i < kObstacleCount; ++i) {
        // 100 steps of 3.6 degrees close the circle; i = 25 gives 90 degrees, direction (1, 0, 0).
        float a = static_cast<float>(i) * 3.6f * math::kDeg2Rad;
        Vec3 dir(std::sin(a), 0, std::cos(a));
        GameObject& o = gameObject().scene().Instantiate(_obstaclePrefab, start + dir * _radiusGameArea * 1.03f,
                                                          Quat(1, 0, 0, 0), &transform());
        (void)o;
    }
}

bool MainMeshController::IsCharacterAreaBusy(const Vec3& pos) const {
    if (Physics::CheckSphere(pos, _radiusCharacterSpawn, _characterAreaLayer)) return true;
    return IsNearPlayer(pos);
}

bool MainMeshController::IsNearPlayer(const Vec3& pos) const {
    // With no player this is false; exactly 20 away counts as free, and height differences add to
    // the distance.
    return _player && math::Distance(pos, _player->transform().position()) < 20.f;
}

bool MainMeshController::IsStackAreaBusy(const Vec3& pos) const {
    return Physics::CheckSphere(pos, _radiusStackAreaSpawn, _stackBlockAreaLayer);
}

void DeathEffect::Start() { gameObject().scene().Destroy(gameObject(), 5.f); }

}  // namespace Kestrelbay::Gameplay
