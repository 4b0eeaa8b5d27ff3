#pragma once
// Materials: a shader, a colour and how the surface is blended.
//
// Materials are shared through std::shared_ptr: every renderer given the
// same material changes with it. A renderer that needs a colour of its own
// asks for its own instance (MeshRenderer::material()).

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/shader.h"

namespace engine {

class Material {
public:
    explicit Material(std::shared_ptr<Shader> shader = Shader::Find("Diffuse"), Color color = Color::White())
        : shader(std::move(shader)), color(color) {}

    // A new material on the named shader ("Diffuse" when there is no such
    // shader).
    static std::shared_ptr<Material> Create(std::string_view shaderName = "Diffuse",
                                            Color color = Color::White());
    // A copy that changes on its own from now on.
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

    std::string name;
    std::shared_ptr<Shader> shader;
    // Multiplies the mesh's vertex colours.
    Color color = Color::White();
    // Blended over what is behind it (a block fading away) and drawn after
    // everything opaque, farthest first; the colour's alpha is its opacity.
    bool transparent = false;
    // Back faces are skipped unless the surface is seen from both sides.
    bool doubleSided = false;
};

}  // namespace engine
