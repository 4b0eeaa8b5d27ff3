/*
 * Keeps a sorted list of the blocks that are switched on, and runs a fixed pool of piles that are
 * hidden and shown again instead of being made anew. BlockContainer::Start builds the pool hidden,
 * then shows piles through SpawnBlock, which moves a cursor round the pool, switches a pile on and
 * puts it at a random spot. A collected block goes through Block::RemoveBlock to its pile, which
 * may have the container hide it and show the next one. The list and its departure counter are
 * shared by the blocks of every container.
 */
#include "game/blocks/block_field.h"

#include <algorithm>

#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"
#include "game/territory/main_mesh_controller.h"

namespace Kestrelbay::Gameplay {

using engine::Vec3;

engine::Ref<BlockContainer> BlockContainer::Instance;

// ---- Block ----

namespace {
std::vector<Block*>& FreeList() {
    static std::vector<Block*> list;
    return list;
}
std::uint64_t departures = 0;
// Insertion and removal must both use this order, since their binary searches rely on the list
// being sorted by it.
bool MadeBefore(const Block* a, const Block* b) { return a->creationIndex() < b->creationIndex(); }
}  // namespace

const std::vector<Block*>& Block::FreeBlocks() { return FreeList(); }
std::uint64_t Block::FreeBlockDepartures() { return departures; }

void Block::OnEnable() {
    if (_listed) return;
    auto& list = FreeList();
    // Keeps the list sorted whatever order blocks are switched on in: with indexes 3, 7 and 12
    // listed, a block with index 9 goes in before 12.
    list.insert(std::upper_bound(list.begin(), list.end(), this, MadeBefore), this);
    _listed = true;
}

void Block::OnDisable() { Unlist(); }

// A scene torn down at exit frees its objects without switching them off.
Block::~Block() { Unlist(); }

// Reached on switching off and again on destruction; _listed turns the second call into a no-op,
// so one departure is counted once.
void Block::Unlist() {
    if (!_listed) return;
    auto& list = FreeList();
    // The binary search narrows to blocks with this creation index and the pointer decides among
    // them; the full scan is for a block the order does not lead to.
    auto [from, to] = std::equal_range(list.begin(), list.end(), this, MadeBefore);
    auto at = std::find(from, to, this);
    if (at == to) at = std::find(list.begin(), list.end(), this);
    if (at != list.end()) list.erase(at);
    _listed = false;
    ++departures;
}

void Block::RemoveBlock() {
    if (BlockStack* pile = _blockStack.get()) {
        pile->RemoveBlock(*this);
        return;
    }
    // No pile to go back to: the block leaves the arena for good.
    gameObject().SetActive(false);
    engine::ActiveScene().Destroy(gameObject());
}

// ---- BlockStack ----

void BlockStack::Awake() { CollectBlocks(); }

// Awake and SetInactive both call this, whichever comes first; the flag keeps blocks from being
// entered twice. The link set on each block is what later routes its RemoveBlock here.
void BlockStack::CollectBlocks() {
    if (_collected) return;
    _collected = true;
    for (Block* b : gameObject().GetComponentsInChildren<Block>()) {
        _blocks.emplace_back(b);
        b->SetBlockStack(this);
    }
}

void BlockStack::RemoveBlock(Block& block) {
    block.gameObject().SetActive(false);
    if (_blocks.size() == 1) {
        if (BlockContainer* field = BlockContainer::Instance.get()) {
            // Hide first, then spawn: the cursor may rest on this very pile, and the other order
            // would hide it just after it was shown.
            field->RemoveBlock(*this);
            field->SpawnBlock();
        }
    }
}

void BlockStack::ReloadBlockStack() {
    StartCoroutine(ReloadCoroutine());
    if (_ps) _ps->Play();
}

// Block i appears after i waits of kReloadStep, so a pile of four takes about 0.3 seconds to fill.
// A destroyed block is skipped but still uses up its wait.
engine::Task BlockStack::ReloadCoroutine() {
    for (std::size_t i = 0; i < _blocks.size(); ++i) {
        if (_blocks[i]) _blocks[i]->gameObject().SetActive(true);
        co_await engine::WaitForSeconds{kReloadStep};
    }
}

void BlockStack::SetInactive() {
    // A pile made inside a larger build has not had its creation step yet.
    CollectBlocks();
    for (auto& b : _blocks)
        if (b) b->gameObject().SetActive(false);
    gameObject().SetActive(false);
}

// ---- BlockContainer ----

void BlockContainer::Awake() { Instance = this; }

void BlockContainer::OnDestroy() {
    // Another container may have taken over Instance in its own Awake; that one must stay.
    if (Instance == this) Instance.reset();
}

void BlockContainer::Start() {
    _startStackCount += kExtraStartStacks;
    // With the defaults this makes 10 + 5 = 15 piles, and the 15 spawns below bring the cursor
    // back to 0.
    _maxStackCount = _startStackCount;

    engine::Scene& scene = engine::ActiveScene();
    for (int i = 0; i < _maxStackCount; ++i) {
        engine::GameObject& pile = scene.Instantiate(_stackBlockPrefab, &transform());
        BlockStack* stack = pile.GetComponent<BlockStack>();
        _blockStaks.emplace_back(stack);
        if (stack) stack->SetInactive();
    }

    for (int i = 0; i < _startStackCount; ++i) SpawnBlock();
}

float BlockContainer::ArenaRadius() const {
    const MainMeshController* arena = MainMeshController::Instance.get();
    return arena ? arena->RadiusGameArea() : 0.f;
}

bool BlockContainer::IsSpotBusy(const Vec3& pos) const {
    const MainMeshController* arena = MainMeshController::Instance.get();
    return arena && arena->IsStackAreaBusy(pos);
}

Vec3 BlockContainer::DrawSpot() const {
    // The disc is centred on the world origin, not on this object, which gives only the height. A
    // radius of 20 allows spots up to 17 away; with no arena the radius is 0 and each draw is the
    // origin.
    engine::Vec2 p = engine::Engine::Current().random().InsideUnitCircle() * (kSpotRadiusFactor * ArenaRadius());
    return Vec3(p.x, transform().position().y, p.y);
}

void BlockContainer::SpawnBlock() {
    if (GetActiveStacksCount() > _maxStackCount) return;
    if (_currentBlockID < 0 || _currentBlockID >= static_cast<int>(_blockStaks.size())) return;
    BlockStack* stack = _blockStaks[_currentBlockID].get();
    if (!stack) return;  // the pile was destroyed; the cursor stays

    ++_currentBlockID;
    if (_currentBlockID > _maxStackCount - 1) _currentBlockID = 0;

    stack->gameObject().SetActive(true);
    stack->ReloadBlockStack();

    // One first draw and at most 100 redraws; the last is taken busy or not.
    Vec3 spot = DrawSpot();
    for (int drawn = 1; drawn < kSpotCandidates && IsSpotBusy(spot); ++drawn) spot = DrawSpot();
    stack->transform().SetPosition(spot);
}

// Compares by address, so a pile from outside the pool is left as it is.
void BlockContainer::RemoveBlock(BlockStack& block) {
    for (auto& s : _blockStaks)
        if (s == &block) {
            block.gameObject().SetActive(false);
            return;
        }
}

void BlockContainer::SpawnKillRewardBlock(const Vec3& pos) {
    engine::GameObject& reward = engine::ActiveScene().Instantiate(_oneBlockPrefab, &transform());
    reward.transform().SetPosition(pos);
    const Vec3 e = transform().eulerAngles();
    const int heading = engine::Engine::Current().random().Range(0, 360);
    // Turn before pushing: the impulse follows forward(), which depends on this heading.
    reward.transform().SetEulerAngles(Vec3(e.x, static_cast<float>(heading), e.z));
    if (auto* rb = reward.GetComponent<engine::Rigidbody>())
        rb->AddForce(reward.transform().forward() * kRewardImpulse, engine::ForceMode::Impulse);
}

// Reward blocks are not in the pool and do not count; a pile still reloading counts only the
// blocks shown so far.
int BlockContainer::ActiveBlockCount() const {
    int n = 0;
    for (const auto& s : _blockStaks) {
        if (!s || !s->isActiveAndEnabled()) continue;
        for (const auto& b : s->_blocks) n += b && b->gameObject().activeInHierarchy();
    }
    return n;
}

int BlockContainer::GetActiveStacksCount() const {
    return static_cast<int>(std::count_if(_blockStaks.begin(), _blockStaks.end(),
                                          [](const engine::Ref<BlockStack>& s) { return s && s->isActiveAndEnabled(); }));
}

}  // namespace Kestrelbay::Gameplay
