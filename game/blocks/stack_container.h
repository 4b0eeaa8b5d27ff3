#pragma once
// The column of blocks every character carries on its back: its fuel.
//
// Blocks join the column one at a time through a timed build-up task, so the
// visible count (StackAmount) lags behind the count the task works toward.
// Outside its territory the character drops blocks on the ground as markers
// of its open trail; on death the column bursts into reward blocks. The
// player's column also carries a number label and pulses in an alarm colour
// when it runs low.

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene.h"
#include "engine/time/task.h"

class Character;

namespace engine {
class Collider;
class Material;
class ParticleSystem;
}  // namespace engine

namespace Kestrelbay::UI {
class PlayerStackCounter;
}

namespace Kestrelbay::Gameplay {

class BlockColorSetter;

class StackContainer : public engine::Behaviour {
public:
    // Designer settings and state, in declaration order.
    engine::Ref<engine::ParticleSystem> _setOnGroundEffect;       // may be empty
    engine::Ref<engine::ParticleSystem> _createStackBlockEffect;  // may be empty
    int _startBlocksCount = 0;
    int _addBlockModifier = 2;
    engine::Vec3 _stackSpawnPosAdditionPos{0};  // one column step, in the anchor's space
    bool _isFirstTime = true;
    engine::Ref<engine::GameObject> _stackParent;          // anchor of the column
    engine::Ref<engine::GameObject> _setOnGroundPosition;  // where dropped blocks appear
    engine::Prefab _stackBlockPrefab;                      // carries a BlockColorSetter
    engine::Prefab _groundBlockPrefab;                     // carries a BlockColorSetter
    engine::Color _alarmColor{1, 0, 0, 1};
    float _speedChanging = 0.3f;  // seconds of one leg of the alarm pulse
    engine::Color _blockColor{1, 1, 1, 1};
    bool _colorToAlarm = false;
    std::shared_ptr<engine::Material> _mainMat;
    std::shared_ptr<engine::Material> _fadeMat;  // worn by the player's column during the alarm
    bool _isAlarming = false;
    engine::Ref<::Character> _character;
    std::vector<engine::Ref<engine::GameObject>> _stackBlocks;  // bottom first
    std::vector<engine::Ref<BlockColorSetter>> _stackBlockColorSetters;
    std::vector<engine::Ref<engine::GameObject>> _groundBlocks;  // oldest first
    int _targetBlockAmount = 0;
    bool _isCreateStackBlockCoroutineIsRunning = false;
    engine::Vec3 _spawnPos{0};  // local position of the next column block: the top

    // Column blocks present now (not the count the build-up works toward).
    int StackAmount() const { return static_cast<int>(_stackBlocks.size()); }

    // Raises the target by blockAmount x _addBlockModifier; an idle column
    // shows its first new block before this returns.
    virtual void AddBlock(int blockAmount);
    // Lowers the target and takes the top block off, if there is one.
    virtual void RemoveBlock();

    // Drops one block on the ground below the character.
    void SetBlockOnGround();
    // Destroys the dropped markers.
    void ClearSpawnedBlocks();
    void InstantiateStartBlocks();
    // The death burst: up to 15 reward blocks from the lowest column
    // positions, then the column is hidden.
    void SpawnKillRewardBlocks();

    void OnTriggerEnter(engine::Collider& other) override;

    static constexpr int kMaxKillRewardBlocks = 15;
    static constexpr float kFirstBuildUpWait = 0.035f;
    static constexpr float kBuildUpWait = 0.025f;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void SetAlarmActive(bool isActive);
    engine::Task CreateStackBlockCoroutine();
    // Runs after the build-up task has put a block on the column.
    virtual void OnStackBlockCreated() {}

private:
    void SetBlockColor();
    void RefreshSpawnPos();
};

class PlayerStackContainer : public StackContainer {
public:
    int _stackCountToAlarm = 15;
    engine::Ref<Kestrelbay::UI::PlayerStackCounter> _playerStackCounter;

    void AddBlock(int blockAmount) override;
    void RemoveBlock() override;

protected:
    void Awake() override;
    void OnStackBlockCreated() override { UpdateStackCounter(); }

private:
    void UpdateStackCounter();
};

}  // namespace Kestrelbay::Gameplay
