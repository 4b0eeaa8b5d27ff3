#include "game/opponents/enemy_movement.h"

#include <cmath>
#include <cstring>

#include "engine/scene/engine.h"
#include "engine/ui/world_label.h"
#include "game/blocks/block_field.h"
#include "game/blocks/stack_container.h"
#include "game/opponents/enemy_container.h"
#include "game/territory/main_mesh_controller.h"

using namespace engine;
using Kestrelbay::Gameplay::Block;
using Kestrelbay::Gameplay::EnemyContainer;
using Kestrelbay::Gameplay::MainMeshController;

namespace {
constexpr float kReachRadius = 0.5f;
constexpr int kMaxRedraws = 50;
constexpr float kWaypointSpread = 0.9f;
constexpr float kNoBlockDistance = 1000.f;
// Degrees turned about one target after which it counts as reached.
constexpr float kCircledTarget = 360.f;

float ArenaRadius() { return MainMeshController::Instance ? MainMeshController::Instance->RadiusGameArea() : 24.5f; }
}  // namespace

Vec3 EnemyMovement::AtOwnHeight(Vec2 planar) const { return {planar.x, transform().position().y, planar.y}; }

// ---- the four steps ----

void EnemyMovement::FirstFrameStep() {
    _targetPos = transform().position();
    Character::FirstFrameStep();
    if (_nicknameUI) _nicknameUI->SetText(gameObject().name());
}

void EnemyMovement::FrameStep() {
    // The waypoint logic runs whether or not the enemy is alive or the match
    // runs; only the base step is gated.
    UpdateWaypoint();
    Character::FrameStep();
}

void EnemyMovement::FixedStep() {
    if (curDir != Vec3(0)) {
        // The look turn of the same heading, bit for bit, is the same turn.
        if (std::memcmp(&curDir, &_lookedAlong, sizeof(Vec3)) != 0) {
            _lookRotation = math::LookRotation(curDir);
            _lookedAlong = curDir;
        }
        targetRot = _lookRotation;
        Transform& model = Model();
        if (_targetPos != _turnTarget) {
            _turnTarget = _targetPos;
            ResetTurns();
        }
        // At most turnSpeed degrees per fixed step, whatever the step's length.
        const Quat before = model.rotation();
        if (before != targetRot) {
            Quat unitBefore;
            model.SetRotation(math::RotateTowards(before, targetRot, turnSpeed, unitBefore));
            // The angle turned is math::AngleFromCosine of this cosine
            // (math::AngleCosine(before, model.rotation())): nothing when it
            // is all but 1, so nothing is owed then.
            const float d = math::UnitAngleCosine(unitBefore, model.rotation());
            if (!(d > 1.f - 1e-6f)) OweTurn(d);
        }
    }
    Character::FixedStep();
}

void EnemyMovement::Die() {
    // A second death (a second sphere of the same trail, or a jump check
    // that fires after a death by contact) would throw a second reward burst
    // from the hidden column: the enemy dies once.
    if (_dead) return;
    _dead = true;
    SetIsAlive(false);
    Character::Die();
    if (auto& roster = EnemyContainer::Instance) {
        roster->NoteDeath(deathReason());
        roster->RemoveEnemy(*this);
        roster->SpawnEnemy();
    }
    Scene& scene = gameObject().scene();
    if (area) scene.Destroy(area->gameObject());
    if (areaOutline) scene.Destroy(*areaOutline);
}

// ---- turns about one target ----

void EnemyMovement::OweTurn(float d) {
    // The angle is 2 acos(d) in degrees, and acos(d) = 2 asin(x) with
    // x = sqrt((1 - d) / 2); asin(x) is at most x + (pi/2 - 1) x^3 on [0, 1]
    // (its series' higher terms are at most x^3 each and sum to pi/2 - 1).
    // So the angle is at most 4 x (1 + 0.5708 x^2) radians, here with room
    // for the rounding (checked against the worked-out angle for every
    // float cosine from 0 to 1).
    _turnsOwed.push_back(d);
    const float x = std::sqrt((1.f - d) * 0.5f);
    _turnsOwedBound += 4.f * math::kRad2Deg * x * (1.f + 0.5708f * x * x) * 1.001f + 1e-3f;
    // Settled well before the sum could reach a whole turn, even with the
    // rounding of many additions; a NaN settles at once, as it would have
    // been added at once.
    if (!(_turnedOnTarget + _turnsOwedBound < kCircledTarget - 10.f) || _turnsOwed.size() >= 256) SettleTurns();
}

void EnemyMovement::SettleTurns() {
    // The same additions, in the same order, as if each had been made in
    // its own step.
    for (const float d : _turnsOwed) _turnedOnTarget += math::AngleFromCosine(d);
    _turnsOwed.clear();
    _turnsOwedBound = 0;
}

void EnemyMovement::ResetTurns() {
    _turnedOnTarget = 0;
    _turnsOwed.clear();
    _turnsOwedBound = 0;
}

// ---- waypoints ----

void EnemyMovement::UpdateWaypoint() {
    const Vec3 p = transform().position();
    // With turns owed, the sum is surely short of a whole turn (OweTurn).
    if (glm::length(_targetPos - p) < kReachRadius || _turnedOnTarget >= kCircledTarget) {
        ResetTurns();
        if (_currentPoint < _targetPointCount)
            NextWaypoint(p);
        else
            HeadHome(p);
    }
    // Nothing above moves the enemy: p is still where it stands.
    curDir = math::Normalized(_targetPos - p);
}

void EnemyMovement::NextWaypoint(const Vec3& p) {
    ++_currentPoint;
    GetNewPos();
    for (int redraws = 0; redraws < kMaxRedraws; ++redraws) {
        const float d = glm::length(_targetPos - p);
        if (!(d < _minMaxMovementRadius.x || d > _minMaxMovementRadius.y)) break;
        GetNewPos();
    }
    CheckBlocks();
}

void EnemyMovement::HeadHome(const Vec3& p) {
    _currentPoint = 0;
    Random& random = Engine::Current().random();
    _targetPointCount = random.Range(static_cast<int>(std::trunc(_positionsTillReturningRange.x)),
                                     static_cast<int>(std::trunc(_positionsTillReturningRange.y)));
    _currentAdditionAngle = 0;
    _previousPos = Vec3(0);
    _previousVector = Vec3(0);
    const int i = GetClosestAreaVertice(p);
    if (i >= 0) {
        const Vec3& v = AreaVertices()[static_cast<std::size_t>(i)];
        _targetPos = Vec3(v.x, transform().position().y, v.z);
        return;
    }
    // No land left to go home to: nothing can be captured any more, so the
    // enemy roams on, still going for blocks when it runs low, until its
    // column is spent and it falls.
    NextWaypoint(p);
}

void EnemyMovement::GetNewPos() {
    ++waypointDraws;
    Random& random = Engine::Current().random();
    const float spread = kWaypointSpread * ArenaRadius();
    const Vec3 c = AtOwnHeight(random.InsideUnitCircle() * spread);
    _targetPos = c;
    if (_currentPoint == 1) {
        _previousVector = c - transform().position();
        return;
    }
    if (_currentPoint >= 2) {
        const float a = math::SignedAngle(_previousVector, c - _previousPos);
        const float s = _currentAdditionAngle + _minAdditionAngle;
        if (a < s) _targetPos = AtOwnHeight(random.InsideUnitCircle() * spread);
        _currentAdditionAngle = s;
    }
}

void EnemyMovement::CheckBlocks() {
    auto* stack = _stackContainer.get();
    if (stack && stack->StackAmount() > _minBlocksAmount) return;
    ++blockSearches;
    const Vec3 p = transform().position();
    float best = kNoBlockDistance;
    Vec3 bestPoint(0);
    // The free blocks are those a search of the scene for active blocks
    // finds, in the same order; one on its way out is not counted.
    const Scene& scene = gameObject().scene();
    for (Block* b : Block::FreeBlocks()) {
        const GameObject& o = b->gameObject();
        if (&o.scene() != &scene || o.destroyMarked() || !o.activeInHierarchy()) continue;
        const Vec3 q = b->Position();
        // No nearer than best when that far off along x or z alone.
        const Vec3 gap = q - p;
        if (std::abs(gap.x) >= best || std::abs(gap.z) >= best) continue;
        const float d = glm::length(gap);
        if (d < best) {
            best = d;
            bestPoint = q;
        }
    }
    _targetPos = Vec3(bestPoint.x, p.y, bestPoint.z);
}
