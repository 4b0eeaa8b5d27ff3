#pragma once
// The round arena: its radius, the area percentages are measured against,
// how territories are drawn, the obstacle ring and the spawn-spot tests.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene.h"

namespace Kestrelbay::Gameplay {

class MainMeshController : public engine::Behaviour {
public:
    float _radiusCharacterSpawn = 4;
    float _radiusStackAreaSpawn = 1;
    float _radiusGameArea = 24.5f;
    std::uint32_t _characterAreaLayer = 1u << 10;
    std::uint32_t _stackBlockAreaLayer = 1u << 12;
    engine::Ref<engine::GameObject> _checker;
    engine::Prefab _obstaclePrefab;
    engine::Ref<engine::GameObject> _player;
    bool Is3D = false;
    static engine::Ref<MainMeshController> Instance;

    float RadiusGameArea() const { return _radiusGameArea; }
    void SetRadiusGameArea(float r) { _radiusGameArea = r; }

    bool IsCharacterAreaBusy(const engine::Vec3& pos) const;
    // The part of IsCharacterAreaBusy that asks no physics: within 20 of
    // the player.
    bool IsNearPlayer(const engine::Vec3& pos) const;
    bool IsStackAreaBusy(const engine::Vec3& pos) const;
    // The arena's area with the constant 3.14: 1884.785 for a radius of 24.5.
    float CalculateSurfaceArea() const { return _radiusGameArea * _radiusGameArea * 3.14f; }

    static constexpr int kObstacleCount = 100;

protected:
    void Awake() override;
};

// Holds territory-mesh settings for the editor; nothing in play reads it.
class CharacterMeshController : public engine::Behaviour {
public:
    int startAreaPoints = 45;
    float startAreaRadius = 3.0f;
    float minPointDistance = 0.1f;
    std::vector<engine::Vec3> areaVertices;
    std::vector<engine::Vec3> newAreaVertices;
    float _heightMesh = 0;
    engine::Vec3 _offsetMesh{0};
    std::vector<engine::Vec3>& AreaVertices() { return areaVertices; }
};

// Sits on the death-effect template: the effect removes itself after 5 s.
class DeathEffect : public engine::Behaviour {
protected:
    void Start() override;
};

}  // namespace Kestrelbay::Gameplay
