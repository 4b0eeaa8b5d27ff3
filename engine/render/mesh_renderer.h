#pragma once
// What a scene object looks like: the mesh it shows and how it is shaded.

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/geometry/mesh.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"

namespace engine {

// The mesh of an object. Meshes are shared: every filter holding the same
// mesh shows its changes, and renderers drawing the same mesh are batched.
class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> mesh;
};

// Draws its object's MeshFilter mesh with a material, when enabled and
// active.
class MeshRenderer : public Component {
public:
    // The material as given, shared with whoever else was given it.
    const std::shared_ptr<Material>& sharedMaterial() const { return shared_; }
    void SetSharedMaterial(std::shared_ptr<Material> m) {
        shared_ = std::move(m);
        ownInstance_ = false;
    }
    // This renderer's own instance: the first call copies the shared
    // material and uses the copy from then on, so changing it changes this
    // renderer alone. Without any material it starts from a white "Diffuse".
    Material& material();
    bool hasOwnMaterial() const { return ownInstance_; }

private:
    std::shared_ptr<Material> shared_;
    bool ownInstance_ = false;
};

// On the root of a model made of several parts (the runner): one material
// instance of the model's own for all its tinted parts, so game code can set
// the colour of the model in one go.
class ModelRenderer : public Component {
public:
    // The material the model's template gave its tinted parts.
    void SetBaseMaterial(std::shared_ptr<Material> m) { base_ = std::move(m); }
    // The model's own instance: the first call copies the base material and
    // hands the copy to every part that used the base one (parts with other
    // materials, like the eyes, keep theirs).
    Material& material();
    void SetColor(const Color& c) { material().color = c; }
    Color color() { return material().color; }

    // Every MeshRenderer at or below this object, inactive ones included.
    std::vector<MeshRenderer*> parts() const;
    // Switches every part's renderer on or off.
    void SetVisible(bool on);

private:
    std::shared_ptr<Material> base_, own_;
};

// The sun: a directional light shining along its object's forward
// direction. The first enabled one lights the scene; without one the
// renderer uses its default light.
class Light : public Component {
public:
    Color color{1.f, 0.97f, 0.92f, 1.f};
    float intensity = 1.f;
};

}  // namespace engine
