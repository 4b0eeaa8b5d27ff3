#pragma once
// A computer-controlled opponent. It plays in excursions: from a point of
// its own territory it runs through two or three random waypoints, each one
// after the first preferred at a growing angle from the first leg, then
// back to the nearest point of its territory to capture what the loop
// encloses. Low on blocks, it goes for the nearest block instead.

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/ref.h"
#include "game/territory/character.h"

namespace engine {
class WorldLabel;
}

class EnemyMovement : public Character {
public:
    // Designer settings and state, in declaration order.
    engine::Ref<engine::WorldLabel> _nicknameUI;
    engine::Vec2 _minMaxMovementRadius{2, 16};
    engine::Vec2 _positionsTillReturningRange{2, 4};
    float _minAdditionAngle = 20;
    int _currentPoint = 0;
    engine::Vec3 _targetPos{0};
    int _minBlocksAmount = 10;
    int _targetPointCount = 0;
    engine::Vec3 _previousPos{0};
    engine::Vec3 _previousVector{0};
    float _currentAdditionAngle = 0;

    void Die() override;

    // Counts of the waypoint logic, for tests and benchmarks: waypoint draws
    // made, and scene-wide block searches.
    static inline long long waypointDraws = 0;
    static inline long long blockSearches = 0;

protected:
    void FirstFrameStep() override;
    void FrameStep() override;
    void FixedStep() override;

private:
    void UpdateWaypoint();
    void HeadHome(const engine::Vec3& p);
    void NextWaypoint(const engine::Vec3& p);
    void GetNewPos();
    void CheckBlocks();
    // (x, y) of the arena plane at the enemy's current height.
    engine::Vec3 AtOwnHeight(engine::Vec2 planar) const;

    bool _dead = false;
    // The look turn of the last heading.
    engine::Vec3 _lookedAlong{0};
    engine::Quat _lookRotation{1, 0, 0, 0};
    // How far the model has turned since the target last changed. A target
    // inside the enemy's turning circle cannot be run onto: it would circle
    // it for ever. A whole turn about one target counts as reaching it.
    engine::Vec3 _turnTarget{0};
    float _turnedOnTarget = 0;
    // Turns made but not yet added to _turnedOnTarget, as the cosines their
    // angles come from, with a bound on their sum. The angles (an arc cosine
    // each) are worked out, and added in order, only once the sum could
    // come near a whole turn: until then it is surely short of one.
    std::vector<float> _turnsOwed;
    float _turnsOwedBound = 0;
    void OweTurn(float cosine);
    void SettleTurns();
    void ResetTurns();
};
