/*
 * Keeps the fixed table of built-in shaders and reads their source text from disk.
 * LoadShaderSources walks Shader::All, joins the current directory with each file stem and returns
 * finished sources ready to compile, so SetDirectory has to be called before it to have an effect.
 */
#include "engine/render/shader.h"

#include <fstream>
#include <sstream>

namespace engine {

namespace {

// A static inside a function is set up on first use, so the path is ready even for a caller
// running during static initialisation.
std::filesystem::path& DirectoryRef() {
    static std::filesystem::path dir = std::filesystem::path(TURFSTACK_ASSET_DIR) / "shaders";
    return dir;
}

}  // namespace

const std::vector<std::shared_ptr<Shader>>& Shader::All() {
    static const std::vector<std::shared_ptr<Shader>> all = {
        std::make_shared<Shader>("Diffuse", "diffuse", true),
        std::make_shared<Shader>("Unlit", "unlit", false),
        std::make_shared<Shader>("Particles", "particles", false),
        std::make_shared<Shader>("Overlay", "overlay", false),
    };
    return all;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    for (const auto& s : All())
        if (s->name() == name) return s;
    return nullptr;
}

void Shader::SetDirectory(std::filesystem::path dir) { DirectoryRef() = std::move(dir); }
const std::filesystem::path& Shader::Directory() { return DirectoryRef(); }

std::string_view ShaderVersionLine() {
#ifdef __EMSCRIPTEN__
    return "#version 300 es\n";
#else
    return "#version 330 core\n";
#endif
}

std::optional<std::vector<ShaderSource>> LoadShaderSources(std::filesystem::path* missing) {
    auto read = [&](const std::filesystem::path& p, std::string& out) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            if (missing) *missing = p;
            return false;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        // GLSL allows only blanks and comments before #version, so it must lead the text.
        out = std::string(ShaderVersionLine()) + ss.str();
        return true;
    };
    std::vector<ShaderSource> out;
    for (const auto& s : Shader::All()) {
        ShaderSource src{s, {}, {}};
        const auto base = Shader::Directory() / s->fileStem();
        // Stops at the first file that fails, vertex before fragment, and drops the sources
        // already read: the caller gets all shaders or none.
        if (!read(base.string() + ".vert", src.vertex) || !read(base.string() + ".frag", src.fragment))
            return std::nullopt;
        out.push_back(std::move(src));
    }
    return out;
}

}  // namespace engine
