#pragma once
// The finish of the blocks: the colour fade of column blocks and ground
// markers, and the reward block that lies a while and then sinks away.

#include <memory>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/tween/tween.h"
#include "game/blocks/block_field.h"

namespace engine {
class Material;
class MeshRenderer;
}  // namespace engine

namespace Kestrelbay::Gameplay {

// A new block shows its template's colour, fades to its character's block
// colour and then takes on the character's shared material.
class BlockColorSetter : public engine::Behaviour {
public:
    float _timeToSetColor = 2;
    std::shared_ptr<engine::Material> _finalMaterial;
    engine::Color _targetColor{1, 1, 1, 1};
    std::shared_ptr<engine::Material> _mat;  // the renderer's own instance, being faded
    engine::Ref<engine::MeshRenderer> _meshRenderer;

    const std::shared_ptr<engine::Material>& FinalMaterial() const { return _finalMaterial; }
    void SetFinalMaterial(std::shared_ptr<engine::Material> m) { _finalMaterial = std::move(m); }
    engine::Color TargetColor() const { return _targetColor; }
    void SetTargetColor(const engine::Color& c) { _targetColor = c; }

    // Both do nothing until the block's first frame has found its renderer.
    void SetColor(const engine::Color& color);
    void SetMaterial(std::shared_ptr<engine::Material> material);

    // The running fade, if any.
    const engine::TweenPtr& fade() const { return _fade; }

protected:
    void Start() override;

private:
    engine::TweenPtr _fade;
};

// A block thrown out of a dying character's column: worth one unit, it lies
// on the arena for a while, then sinks through the floor and is gone.
class RewardBlock : public Block {
public:
    float _timeToActivateSink = 5;  // real seconds before the sinking starts
    float _timeToFullSink = 2;      // seconds the sinking takes
    // Nothing on the arena reaches lower than this (the runners' trigger
    // spheres): a sinking block whose top has passed it drops its collider.
    float _outOfReachY = -1.f;

    static constexpr float kSunkY = -6.f;

    bool sinking() const { return _sinking; }

protected:
    void Start() override;

private:
    void Sink();
    bool _sinking = false;
};

}  // namespace Kestrelbay::Gameplay
