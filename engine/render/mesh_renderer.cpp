/*
 * Gives a renderer, or a whole model, its own copy of a shared material on first request and
 * changes that copy afterwards.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/scene/game_object.h"

namespace engine {

Material& MeshRenderer::material() {
    if (!ownInstance_) {
        shared_ = shared_ ? shared_->Clone() : Material::Create("Diffuse");
        ownInstance_ = true;
    }
    return *shared_;
}

Material& ModelRenderer::material() {
    if (!own_) {
        auto parts = this->parts();
        if (!base_)
            for (MeshRenderer* p : parts)
                if (p->sharedMaterial()) {
                    base_ = p->sharedMaterial();
                    break;
                }
        own_ = base_ ? base_->Clone() : Material::Create("Diffuse");
        // Without a base no part had a material, so all take the new one. SetSharedMaterial marks
        // it as shared, so a part asking later clones it again.
        for (MeshRenderer* p : parts)
            if (!base_ || p->sharedMaterial() == base_) p->SetSharedMaterial(own_);
    }
    return *own_;
}

std::vector<MeshRenderer*> ModelRenderer::parts() const {
    return gameObject().GetComponentsInChildren<MeshRenderer>(true);
}

void ModelRenderer::SetVisible(bool on) {
    for (MeshRenderer* p : parts()) p->SetEnabled(on);
}

}  // namespace engine
