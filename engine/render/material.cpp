/*
 * Builds materials by shader name; a material's name keeps the requested name even when "Diffuse"
 * stands in.
 */
#include "engine/render/material.h"

namespace engine {

std::shared_ptr<Material> Material::Create(std::string_view shaderName, Color color) {
    auto shader = Shader::Find(shaderName);
    if (!shader) shader = Shader::Find("Diffuse");
    auto m = std::make_shared<Material>(std::move(shader), color);
    m->name = std::string(shaderName);
    return m;
}

}  // namespace engine
