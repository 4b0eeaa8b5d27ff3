#include "game/opponents/enemy_movement.h"

#include <cmath>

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
        targetRot = math::LookRotation(curDir);
        Transform& model = Model();
        if (_targetPos != _turnTarget) {
            _turnTarget = _targetPos;
            _turnedOnTarget = 0;
        }
        // At most turnSpeed degrees per fixed step, whatever the step's length.
        if (model.rotation() != targetRot) {
            const Quat before = model.rotation();
            model.SetRotation(math::RotateTowards(before, targetRot, turnSpeed));
            _turnedOnTarget += math::Angle(before, model.rotation());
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

// ---- waypoints ----

void EnemyMovement::UpdateWaypoint() {
    const Vec3 p = transform().position();
    if (glm::length(_targetPos - p) < kReachRadius || _turnedOnTarget >= kCircledTarget) {
        _turnedOnTarget = 0;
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
        const float d = glm::length(q - p);
        if (d < best) {
            best = d;
            bestPoint = q;
        }
    }
    _targetPos = Vec3(bestPoint.x, p.y, bestPoint.z);
}
