/*
 * Keeps the arena stocked with enemies, one per palette colour. Start tints the block materials
 * and then asks for as many enemies as there are colours. EnemyMovement::Die calls RemoveEnemy
 * before SpawnEnemy, and that order frees the dead enemy's place, colour and nickname for its
 * replacement. The roster is the only record of what is taken: free colours and names are found by
 * searching it.
 */
#include "game/opponents/enemy_container.h"

#include <algorithm>

#include "engine/render/material.h"
#include "engine/scene/engine.h"
#include "game/match/game_manager.h"
#include "game/opponents/enemy_movement.h"
#include "game/territory/main_mesh_controller.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

Ref<EnemyContainer> EnemyContainer::Instance;

void EnemyContainer::Start() {
    SetMaterialColors();
    for (std::size_t i = 0; i < _enemyColors.size(); ++i) SpawnEnemy();
}

void EnemyContainer::SetMaterialColors() {
    const float m = GameManager::gm ? GameManager::gm->StackBlockMultiplier : 1.f;
    const std::size_t n = std::min(_enemyColors.size(), _enemyMaterials.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Color& c = _enemyColors[i];
        // The material is changed in place, and SpawnEnemy hands the same one to the enemy of this
        // colour index. Only red, green and blue are scaled; alpha is set to 1.
        if (_enemyMaterials[i]) _enemyMaterials[i]->color = Color(c.r * m, c.g * m, c.b * m, 1);
    }
}

// With three colours and the second one's enemy removed, this gives 1, while the replacement joins
// the end of the roster. An empty Ref takes no colour.
int EnemyContainer::CheckFreeColor() const {
    for (std::size_t i = 0; i < _enemyColors.size(); ++i) {
        const bool taken = std::any_of(_enemies.begin(), _enemies.end(), [&](const Ref<EnemyMovement>& e) {
            return e && e->Color() == _enemyColors[i];
        });
        if (!taken) return static_cast<int>(i);
    }
    return -1;
}

std::string EnemyContainer::CheckFreeName() const {
    for (const std::string& name : _enemyNicknames) {
        const bool taken = std::any_of(_enemies.begin(), _enemies.end(), [&](const Ref<EnemyMovement>& e) {
            return e && e->gameObject().name() == name;
        });
        if (!taken) return name;
    }
    return {};
}

Vec3 EnemyContainer::FindSpot() {
    auto& arena = MainMeshController::Instance;
    const float spread = kSpawnSpread * (arena ? arena->RadiusGameArea() : 24.5f);
    Random& random = Engine::Current().random();
    Vec3 candidate(0);
    _lastSpotDraws = 0;
    // The first candidate gets the whole test; nothing moves between draws,
    // so for the later ones a spot near the player is busy without asking
    // the physics world.
    auto busy = [&] {
        if (_lastSpotDraws > 1 && arena->IsNearPlayer(candidate)) return true;
        return arena->IsCharacterAreaBusy(candidate);
    };
    // The count rises before the test, so at most 501 candidates are drawn, and the last is used
    // even if busy. Without an arena the first draw stands and busy, which dereferences it, is not
    // called.
    do {
        const Vec2 p = random.InsideUnitCircle() * spread;
        candidate = Vec3(p.x, kSpawnHeight, p.y);
        ++_lastSpotDraws;
    } while (arena && busy() && _lastSpotDraws <= kMaxSpotRedraws);
    return candidate;
}

void EnemyContainer::SpawnEnemy() {
    if (!_canSpawn || _enemies.size() >= _enemyColors.size() || !_enemyPrefab) return;
    // The scene file is checked to give every enemy a colour, a material and
    // a nickname; should it not, no enemy is made rather than a twin.
    const int colour = CheckFreeColor();
    std::string name = CheckFreeName();
    if (colour < 0 || name.empty()) return;

    GameObject& obj = gameObject().scene().Instantiate(_enemyPrefab, &transform());
    auto* enemy = obj.GetComponent<EnemyMovement>();
    if (!enemy) {
        gameObject().scene().Destroy(obj);
        return;
    }
    // Set after the template has built the object; the enemy's first-frame step reads the name for
    // its tag.
    enemy->_color = _enemyColors[static_cast<std::size_t>(colour)];
    if (static_cast<std::size_t>(colour) < _enemyMaterials.size())
        enemy->SelfMaterial = _enemyMaterials[static_cast<std::size_t>(colour)];
    obj.SetName(std::move(name));
    obj.transform().SetPosition(FindSpot());
    _enemies.emplace_back(enemy);
    ++_spawned;
}

void EnemyContainer::RemoveEnemy(const EnemyMovement& enemy) {
    // Matched by address; an enemy not on the roster changes nothing.
    auto it = std::find_if(_enemies.begin(), _enemies.end(),
                           [&](const Ref<EnemyMovement>& e) { return e.get() == &enemy; });
    if (it != _enemies.end()) _enemies.erase(it);
}

}  // namespace Kestrelbay::Gameplay
