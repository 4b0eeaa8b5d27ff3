#pragma once
// The roster of computer-controlled opponents.

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/ref.h"

class EnemyMovement;

namespace Kestrelbay::Gameplay {

class EnemyContainer : public engine::Behaviour {
public:
    static engine::Ref<EnemyContainer> Instance;

    std::vector<engine::Ref<EnemyMovement>>& Enemies() { return _enemies; }
    bool canSpawn() const { return _canSpawn; }

    void RemoveEnemy(const EnemyMovement& enemy);
    // The match is over: no enemy is spawned any more. The ones on the arena
    // stay as they are.
    void KillAllCharacters() { _canSpawn = false; }

protected:
    void Awake() override { Instance = this; }

private:
    std::vector<engine::Ref<EnemyMovement>> _enemies;
    bool _canSpawn = true;
};

}  // namespace Kestrelbay::Gameplay
