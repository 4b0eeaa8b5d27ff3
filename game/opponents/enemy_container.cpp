#include "game/opponents/enemy_container.h"

#include <algorithm>

namespace Kestrelbay::Gameplay {

engine::Ref<EnemyContainer> EnemyContainer::Instance;

void EnemyContainer::RemoveEnemy(const EnemyMovement& enemy) {
    auto it = std::find_if(_enemies.begin(), _enemies.end(),
                           [&](const engine::Ref<EnemyMovement>& e) { return e.get() == &enemy; });
    if (it != _enemies.end()) _enemies.erase(it);
}

}  // namespace Kestrelbay::Gameplay
