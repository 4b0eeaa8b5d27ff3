#pragma once
// A whole match with enemies: the match fixture plus handles on the roster
// and a way to put an enemy exactly where a test needs it.

#include <vector>

#include "engine/render/material.h"
#include "game/match/match_fixture.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"

namespace matchtest {

// The shipped settings with the first `n` palette colours only.
inline SceneSettings Palette(std::size_t n) {
    SceneSettings s = ShippedSettings();
    s.enemies.colors.resize(n);
    s.enemies.materials.resize(n);
    return s;
}

class OpponentsTest : public MatchTest {
  protected:
    EnemyContainer& roster() { return *EnemyContainer::Instance; }
    std::vector<EnemyMovement*> Enemies() {
        std::vector<EnemyMovement*> out;
        for (auto& e : roster().Enemies())
            if (e) out.push_back(e.get());
        return out;
    }
    // Runs an enemy from `from` towards `to`, whatever its waypoints were,
    // by making `to` the waypoint of an excursion that goes on.
    static void Send(EnemyMovement& e, engine::Vec3 from, engine::Vec3 to) {
        from.y = to.y = 0.5f;
        e.transform().SetPosition(from);
        e.Model().SetRotation(engine::math::LookRotation(to - from));
        e._targetPos = to;
        e._currentPoint = 1;
        e._targetPointCount = 2;
    }
    // Points the player's run at a world heading, as a held stick would.
    void Head(engine::Vec3 dir) {
        dir.y = 0;
        player()->_targetRotation = engine::math::Normalized(dir);
    }
};

}  // namespace matchtest
