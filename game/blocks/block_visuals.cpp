#include "game/blocks/block_visuals.h"

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"

namespace Kestrelbay::Gameplay {

// ---- BlockColorSetter ----

void BlockColorSetter::Start() {
    engine::MeshRenderer* renderer = gameObject().GetComponentInChildren<engine::MeshRenderer>(true);
    if (!renderer) return;
    _meshRenderer = renderer;
    renderer->material();  // makes the renderer's own instance
    _mat = renderer->sharedMaterial();

    std::shared_ptr<engine::Material> mat = _mat;
    _fade = engine::tween::ColorTo([mat] { return mat->color; },
                                   [mat](const engine::Color& c) { mat->color = c; }, _targetColor,
                                   _timeToSetColor);
    _fade->SetTarget(gameObject()).BindTo(*this).OnComplete([this] {
        // A block taken off its column in this very frame is already on its
        // way out: it gets nothing more.
        if (gameObject().destroyMarked()) return;
        SetMaterial(_finalMaterial);
    });
}

void BlockColorSetter::SetColor(const engine::Color& color) {
    if (!_meshRenderer) return;
    _meshRenderer->material().color = color;
}

void BlockColorSetter::SetMaterial(std::shared_ptr<engine::Material> material) {
    if (!_meshRenderer || !material) return;
    _meshRenderer->SetSharedMaterial(std::move(material));
}

// ---- RewardBlock ----

void RewardBlock::Start() {
    engine::tween::DelayedCall(_timeToActivateSink, [this] { Sink(); }, /*ignoreTimeScale=*/true)
        ->SetTarget(gameObject())
        .BindTo(*this);
}

void RewardBlock::Sink() {
    _sinking = true;
    engine::GameObject& go = gameObject();
    // The tween alone moves it from here on: a body without gravity whose
    // only collider is a trigger would otherwise keep whatever speed it
    // had and glide away sideways while it sinks.
    if (auto* rb = go.GetComponent<engine::Rigidbody>()) {
        rb->SetUseGravity(false);
        rb->SetIsKinematic(true);
    }
    if (auto* box = go.GetComponent<engine::BoxCollider>()) box->SetIsTrigger(true);
    engine::tween::MoveY(go.transform(), kSunkY, _timeToFullSink)->OnComplete([&go] {
        engine::ActiveScene().Destroy(go);
    });
}

}  // namespace Kestrelbay::Gameplay
