/*
 * Keeps a character's block column in step with a target count. Adding raises the target, and a
 * timed task then instantiates blocks until the column reaches it; the first time it gets there it
 * sets the character alive and triggers its run animation. Removing lowers target and column
 * together, and dropping a ground marker pays for it through the same removal. The block list and
 * the colour setter list run in parallel, and the next spawn position follows from the column's
 * length. The player's variant wraps adding and removing to refresh its label and switch the alarm
 * material.
 */
#include "game/blocks/stack_container.h"

#include <algorithm>

#include "engine/physics/collider.h"
#include "engine/render/animator.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"
#include "engine/tween/tween.h"
#include "game/blocks/block_field.h"
#include "game/blocks/block_visuals.h"
#include "game/hud/text_widget.h"
#include "game/match/game_manager.h"
#include "game/territory/character.h"

namespace Kestrelbay::Gameplay {

using engine::Vec3;

// ---- StackContainer ----

void StackContainer::OnEnable() { _character = GetComponent<::Character>(); }

void StackContainer::OnDisable() {
    // Switching the object off stops the build-up task; a later AddBlock
    // must be able to start a new one.
    _isCreateStackBlockCoroutineIsRunning = false;
}

void StackContainer::Start() {
    // The first block is built inside AddBlock below and takes _blockColor as its target, so the
    // colour has to be settled first.
    SetBlockColor();
    if (_character && _character->IsPlayer() && _fadeMat) {
        _fadeMat->color = _blockColor;
        // Both callbacks hold a share of the material, which keeps it alive for as long as the
        // endless pulse runs.
        std::shared_ptr<engine::Material> mat = _fadeMat;
        engine::tween::ColorTo([mat] { return mat->color; }, [mat](const engine::Color& c) { mat->color = c; },
                               _alarmColor, _speedChanging)
            ->SetLoops(-1, engine::LoopType::Yoyo)
            .SetDrawnOnly()
            .SetTarget(gameObject());
    }
    AddBlock(_startBlocksCount);
}

void StackContainer::SetBlockColor() {
    engine::Color c = _character ? _character->Color() : engine::Color::White();
    // Without a match manager in the scene the colour is taken as it is.
    const float m = GameManager::gm ? GameManager::gm->StackBlockMultiplier : 1.f;
    _blockColor = engine::Color(c.r * m, c.g * m, c.b * m, 1.f);
}

// The next block's place follows from the count: with a step of (0, 0.3, 0) and 4 blocks present
// it is (0, 1.2, 0). Call it after every change to _stackBlocks.
void StackContainer::RefreshSpawnPos() {
    // Kept as step x length rather than summed, so it never drifts.
    _spawnPos = _stackSpawnPosAdditionPos * static_cast<float>(_stackBlocks.size());
}

void StackContainer::AddBlock(int blockAmount) {
    // With the default modifier of 2, a block worth 1 raises the target by 2.
    _targetBlockAmount += blockAmount * _addBlockModifier;
    // A running task reads the target again on each pass, so it picks up the increase itself; a
    // second one would build alongside it.
    if (!_isCreateStackBlockCoroutineIsRunning) StartCoroutine(CreateStackBlockCoroutine());
}

void StackContainer::RemoveBlock() {
    // Lowered along with the column, or the build-up task would put the removed block straight
    // back.
    --_targetBlockAmount;
    if (_stackBlocks.empty()) return;
    engine::Ref<engine::GameObject> top = _stackBlocks.back();
    _stackBlocks.pop_back();
    _stackBlockColorSetters.pop_back();
    RefreshSpawnPos();
    if (top) engine::ActiveScene().Destroy(*top);
}

engine::Task StackContainer::CreateStackBlockCoroutine() {
    while (true) {
        // The target is compared afresh after each wait, so blocks added or removed meanwhile are
        // taken into account.
        if (StackAmount() >= _targetBlockAmount) {
            if (_isFirstTime) {
                _isFirstTime = false;
                if (_character) _character->SetIsAlive(true);
                if (auto* anim = gameObject().GetComponentInChildren<engine::Animator>()) anim->SetTrigger("Run");
            }
            _isCreateStackBlockCoroutineIsRunning = false;
            co_return;
        }

        _isCreateStackBlockCoroutineIsRunning = true;
        engine::Transform* parent = _stackParent ? &_stackParent->transform() : &transform();
        engine::GameObject& block = engine::ActiveScene().Instantiate(_stackBlockPrefab, parent);
        block.transform().SetLocalPosition(_spawnPos);
        BlockColorSetter* setter = block.GetComponentInChildren<BlockColorSetter>(true);
        if (setter) {
            // The setter's Start builds its fade from the target colour, so this must be set
            // before the block's first frame.
            setter->SetTargetColor(_blockColor);
            setter->SetFinalMaterial(_character ? _character->SelfMaterial : nullptr);
        }
        _stackBlocks.emplace_back(block);
        // Added even when no setter was found, so that an index names the same block in both
        // lists.
        _stackBlockColorSetters.emplace_back(setter);
        // Must come before OnStackBlockCreated: the player's label is moved to _spawnPos there.
        RefreshSpawnPos();
        OnStackBlockCreated();

        if (_createStackBlockEffect) {
            _createStackBlockEffect->transform().SetLocalPosition(_spawnPos - Vec3(0, 0.3f, 0));
            _createStackBlockEffect->Play();
        }

        co_await engine::WaitForSeconds{_isFirstTime ? kFirstBuildUpWait : kBuildUpWait};
    }
}

void StackContainer::SetBlockOnGround() {
    const Vec3 pos = _setOnGroundPosition ? _setOnGroundPosition->transform().position() : transform().position();
    const engine::Quat rot = _character ? _character->Model().rotation() : transform().rotation();
    engine::GameObject& block = engine::ActiveScene().Instantiate(_groundBlockPrefab, pos, rot);
    if (auto* setter = block.GetComponentInChildren<BlockColorSetter>(true)) {
        setter->SetTargetColor(_blockColor);
        setter->SetFinalMaterial(_character ? _character->SelfMaterial : nullptr);
    }
    if (_setOnGroundEffect) _setOnGroundEffect->Play();
    _groundBlocks.emplace_back(block);
    // A virtual call, so a marker dropped by the player also updates the label and can start the
    // alarm.
    RemoveBlock();
}

void StackContainer::ClearSpawnedBlocks() {
    for (auto& b : _groundBlocks)
        if (b) engine::ActiveScene().Destroy(*b);
    _groundBlocks.clear();
}

void StackContainer::InstantiateStartBlocks() { AddBlock(_startBlocksCount); }

void StackContainer::SpawnKillRewardBlocks() {
    BlockContainer* field = BlockContainer::Instance.get();
    const int n = std::min(StackAmount(), kMaxKillRewardBlocks);
    for (int i = 0; i < n && field; ++i) {
        const auto& block = _stackBlocks[i];
        if (!block) continue;
        field->SpawnKillRewardBlock(block->transform().position());
    }
    // Hides the column without emptying it: StackAmount keeps its value afterwards.
    if (_stackParent) _stackParent->SetActive(false);
}

void StackContainer::SetAlarmActive(bool isActive) {
    _isAlarming = isActive;
    // Without a character the normal material is null, and SetMaterial then leaves the block as it
    // is.
    std::shared_ptr<engine::Material> m = isActive ? _fadeMat : (_character ? _character->SelfMaterial : nullptr);
    for (auto& setter : _stackBlockColorSetters)
        if (setter) setter->SetMaterial(m);
}

void StackContainer::OnTriggerEnter(engine::Collider& other) {
    Block* block = other.gameObject().GetComponent<Block>();
    if (!block) return;
    // A block already taken (by another character in the same step) is off
    // the arena and cannot be collected again.
    if (!block->gameObject().activeInHierarchy() || block->gameObject().destroyMarked()) return;
    if (_character && _character->IsCheckingJumping()) return;
    // A dead body still falls through the rewards its own burst throws: it
    // collects nothing.
    if (_character && _character->HasDied()) return;
    AddBlock(block->BlockAmount());
    block->RemoveBlock();
}

// ---- PlayerStackContainer ----

void PlayerStackContainer::Awake() {
    _playerStackCounter = gameObject().GetComponentInChildren<Kestrelbay::UI::PlayerStackCounter>(true);
    if (_playerStackCounter) _playerStackCounter->UpdateValue(StackAmount());
}

void PlayerStackContainer::AddBlock(int blockAmount) {
    // On an idle column this already builds one block, so the label below shows it at once; later
    // blocks refresh the label through OnStackBlockCreated.
    StackContainer::AddBlock(blockAmount);
    UpdateStackCounter();
    engine::Engine::Current().haptics().LightImpact();
    if (_isAlarming) SetAlarmActive(false);
}

void PlayerStackContainer::RemoveBlock() {
    StackContainer::RemoveBlock();
    UpdateStackCounter();
    // With the default threshold of 15, a removal that leaves 15 blocks changes nothing and one
    // that leaves 14 starts the alarm. The flag keeps further removals from setting the material
    // again.
    if (StackAmount() < _stackCountToAlarm && !_isAlarming) SetAlarmActive(true);
}

void PlayerStackContainer::UpdateStackCounter() {
    if (!_playerStackCounter) return;
    _playerStackCounter->UpdateValue(StackAmount());
    _playerStackCounter->SetLocalPos(_spawnPos);
}

}  // namespace Kestrelbay::Gameplay
