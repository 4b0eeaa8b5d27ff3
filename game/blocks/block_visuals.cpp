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

    // The fade is bound to this setter, which keeps the material alive: the
    // tween never calls these once the setter is gone, so a plain pointer
    // does (and the small callbacks need no memory of their own).
    engine::Material* mat = _mat.get();
    _fade = engine::tween::ColorTo([mat] { return mat->color; },
                                   [mat](const engine::Color& c) { mat->color = c; }, _targetColor,
                                   _timeToSetColor);
    // The fade shows only in the picture; its end swaps the material on time.
    _fade->SetDrawnOnly().SetTarget(gameObject()).BindTo(*this).OnComplete([this] {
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
    auto* box = go.GetComponent<engine::BoxCollider>();
    if (box) box->SetIsTrigger(true);
    const float y = go.transform().position().y;
    constexpr engine::Ease kEase = engine::Ease::OutQuad;
    engine::tween::MoveY(go.transform(), kSunkY, _timeToFullSink)->SetEase(kEase).OnComplete([&go] {
        engine::ActiveScene().Destroy(go);
    });
    if (!box) return;
    // The eased sinking takes the block under the floor in its first few
    // frames; from there on nobody can collect it, and its collider and
    // body would only cost the physics step work every step until it is
    // gone: the tween alone carries it the rest of the way.
    const float lowestTouch = _outOfReachY - box->size().y * 0.5f - 0.01f;
    const float at = engine::EasedFractionAt(kEase, y, kSunkY, lowestTouch);
    if (at >= 1) return;
    engine::Ref<engine::BoxCollider> ref(*box);
    engine::Ref<engine::Rigidbody> body(go.GetComponent<engine::Rigidbody>());
    auto drop = [ref, body] {
        if (engine::BoxCollider* b = ref.get()) b->SetEnabled(false);
        if (engine::Rigidbody* rb = body.get()) rb->SetEnabled(false);
    };
    if (at <= 0) {
        drop();
        return;
    }
    engine::tween::DelayedCall(at * _timeToFullSink, drop, /*ignoreTimeScale=*/false)->SetTarget(go).BindTo(*this);
}

}  // namespace Kestrelbay::Gameplay
