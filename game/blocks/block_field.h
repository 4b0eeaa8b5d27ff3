#pragma once
// The blocks lying on the arena: piles to collect and the field that owns
// them.
//
// A Block is the unit a character collects on contact; it belongs to a pile
// (BlockStack). BlockContainer keeps a fixed pool of piles under its own
// object, shows them at free spots of the arena, takes them back, and throws
// reward blocks out of a dying character's column.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene.h"
#include "engine/time/task.h"

namespace engine {
class ParticleSystem;
}

namespace Kestrelbay::Gameplay {

class BlockStack;

// Physics layer of every block a character can collect; the arena's free-spot
// test for piles looks at it.
inline constexpr int kCollectibleBlockLayer = 12;

class Block : public engine::Behaviour {
public:
    int _blockAmount = 1;
    engine::Ref<BlockStack> _blockStack;

    int BlockAmount() const { return _blockAmount; }
    void SetBlockAmount(int n) { _blockAmount = n; }
    BlockStack* GetBlockStack() const { return _blockStack.get(); }
    void SetBlockStack(BlockStack* s) { _blockStack = s; }

    // The block was collected: its pile takes it off the arena. A block
    // without a pile (a reward block) is switched off and destroyed.
    void RemoveBlock();

    // Every block whose object is active now, in the order the blocks were
    // made (the order a search of the scene meets them in): the blocks of
    // the piles on show and the reward blocks, sinking ones too. A block
    // joins when its object is switched on and leaves when it is switched
    // off or destroyed, so the runners' searches for the nearest block walk
    // only these. Blocks of every scene alive are listed.
    static const std::vector<Block*>& FreeBlocks();
    // Moves on whenever a block leaves that list: a copy of it taken
    // since holds only listed, living blocks while this stays the same.
    static std::uint64_t FreeBlockDepartures();

    // The block's world position, read again from its transform only when
    // that may have moved since (a block lying in a pile stays put).
    const engine::Vec3& Position() const {
        if (!_seen) _seen = &transform();
        if (!_positionKnown || _seen->version() != _seenVersion) {
            _position = _seen->position();
            _seenVersion = _seen->version();
            _positionKnown = true;
        }
        return _position;
    }

    ~Block() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Unlist();
    bool _listed = false;
    mutable const engine::Transform* _seen = nullptr;
    mutable std::uint64_t _seenVersion = 0;
    mutable bool _positionKnown = false;
    mutable engine::Vec3 _position{0};
};

class BlockStack : public engine::Behaviour {
public:
    std::vector<engine::Ref<Block>> _blocks;  // fixed on creation, hierarchy order
    engine::Ref<engine::ParticleSystem> _ps;  // played each time the pile is shown

    void RemoveBlock(Block& block);
    // Shows the blocks again one by one and plays the effect.
    void ReloadBlockStack();
    // Hides every block, then the pile.
    void SetInactive();

    static constexpr float kReloadStep = 0.1f;

protected:
    void Awake() override;

private:
    engine::Task ReloadCoroutine();
    void CollectBlocks();
    bool _collected = false;
};

class BlockContainer : public engine::Behaviour {
public:
    int _startStackCount = 10;  // raised by 5 on the first frame
    int _maxStackCount = 15;    // becomes the raised start count: the pool size
    int _maxPlayerAreaStackCount = 0;
    engine::Prefab _stackBlockPrefab;  // one pile
    engine::Prefab _oneBlockPrefab;    // one reward block, rigid body on its root
    float _spawnKillRewardRadius = 2;
    std::vector<engine::Ref<BlockStack>> _blockStaks;  // the pool, creation order
    std::vector<engine::Ref<BlockStack>> _playerAreaBlockStaks;
    engine::Vec2 _posRand{0};
    engine::Vec3 _pos{0};
    static engine::Ref<BlockContainer> Instance;
    int _currentBlockID = 0;  // pool index of the next pile to show

    // Shows the pile at the cursor at a free spot of the arena.
    void SpawnBlock();
    // Hides the pile if it belongs to the pool.
    void RemoveBlock(BlockStack& block);
    // Throws one reward block out at pos with a random heading.
    void SpawnKillRewardBlock(const engine::Vec3& pos);
    int GetActiveStacksCount() const;
    // Blocks showing on the active piles of the pool: what the field offers now.
    int ActiveBlockCount() const;

    static constexpr int kExtraStartStacks = 5;
    static constexpr int kSpotCandidates = 101;
    static constexpr float kSpotRadiusFactor = 0.85f;
    static constexpr float kRewardImpulse = 3.f;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The arena's radius and its free-spot test for piles.
    virtual float ArenaRadius() const;
    virtual bool IsSpotBusy(const engine::Vec3& pos) const;

private:
    engine::Vec3 DrawSpot() const;
};

}  // namespace Kestrelbay::Gameplay
