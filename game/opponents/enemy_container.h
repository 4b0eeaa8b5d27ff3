#pragma once
// The roster of computer-controlled opponents: one enemy per palette colour,
// each with its own colour, block material and nickname. A dying enemy is
// replaced at once, at a free spot, until the match ends.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene.h"

class EnemyMovement;

namespace engine {
class Material;
}

namespace Kestrelbay::Gameplay {

class EnemyContainer : public engine::Behaviour {
public:
    // Designer settings and state, in declaration order.
    std::vector<engine::Ref<EnemyMovement>> _enemies;  // living enemies, in spawn order
    std::vector<std::string> _enemyNicknames;          // in order of preference
    engine::Prefab _enemyPrefab;                       // carries an EnemyMovement on its root
    std::vector<engine::Color> _enemyColors;           // the palette: one enemy per colour
    std::vector<std::shared_ptr<engine::Material>> _enemyMaterials;  // block material per colour
    static engine::Ref<EnemyContainer> Instance;
    bool _canSpawn = true;

    std::vector<engine::Ref<EnemyMovement>>& Enemies() { return _enemies; }
    const std::vector<engine::Ref<EnemyMovement>>& Enemies() const { return _enemies; }
    bool canSpawn() const { return _canSpawn; }

    // Adds one enemy if spawning is allowed and the roster is not full.
    void SpawnEnemy();
    void RemoveEnemy(const EnemyMovement& enemy);
    // The match is over: no enemy is spawned any more. The ones on the arena
    // stay as they are.
    void KillAllCharacters() { _canSpawn = false; }

    // Enemies made since the scene was built, replacements included.
    int spawnedCount() const { return _spawned; }
    // Enemy deaths of the match by cause ("trail", "own-trail", "stack"),
    // for the run report.
    void NoteDeath(const std::string& cause) { ++_deaths[cause.empty() ? std::string("other") : cause]; }
    const std::map<std::string, int>& deaths() const { return _deaths; }
    // Spot candidates drawn by the last spawn (1 to 501).
    int lastSpotDraws() const { return _lastSpotDraws; }

    static constexpr int kMaxSpotRedraws = 500;
    static constexpr float kSpawnSpread = 0.85f;
    static constexpr float kSpawnHeight = 0.5f;

protected:
    void Awake() override { Instance = this; }
    void Start() override;

private:
    void SetMaterialColors();
    // Index of the first palette colour no enemy of the roster wears, or -1.
    int CheckFreeColor() const;
    // The first nickname no enemy of the roster carries, or empty.
    std::string CheckFreeName() const;
    engine::Vec3 FindSpot();

    int _spawned = 0;
    std::map<std::string, int> _deaths;
    int _lastSpotDraws = 0;
};

}  // namespace Kestrelbay::Gameplay
