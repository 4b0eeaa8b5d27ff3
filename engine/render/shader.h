#pragma once
// Shaders by name. The programs themselves live on the GPU side; a Shader
// here is the name a material asks for, the files its source comes from, and
// whether it is lit. Looking one up works headless too.
//
// Built in:
//   "Diffuse"    Lambert with one directional light and ambient; the default
//   "Unlit"      material colour times vertex colour, no light
//   "Particles"  camera-facing round dots (the renderer's own)
//   "Overlay"    the screen overlay in pixels (the renderer's own)
//
// Source files are <directory>/<stem>.vert and <stem>.frag, written in the
// part of GLSL that also compiles as GLSL ES 3.00; they carry no #version
// line, the loader puts the right one in front.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Shader {
public:
    // The shader of that name, or null when there is none.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Every built-in shader, in a fixed order.
    static const std::vector<std::shared_ptr<Shader>>& All();

    // Where the source files are looked for. Defaults to the assets folder
    // of the source tree (TURFSTACK_ASSET_DIR/shaders).
    static void SetDirectory(std::filesystem::path dir);
    static const std::filesystem::path& Directory();

    const std::string& name() const { return name_; }
    const std::string& fileStem() const { return stem_; }
    bool lit() const { return lit_; }

    Shader(std::string name, std::string stem, bool lit) : name_(std::move(name)), stem_(std::move(stem)), lit_(lit) {}

private:
    std::string name_, stem_;
    bool lit_;
};

// The first line of every shader source on this platform: "#version 330
// core" on the desktop, "#version 300 es" in the browser.
std::string_view ShaderVersionLine();

struct ShaderSource {
    std::shared_ptr<Shader> shader;
    std::string vertex, fragment;  // with the version line in front
};

// Reads the sources of every built-in shader from Shader::Directory(). On a
// missing or unreadable file returns nullopt and names the file in `missing`.
std::optional<std::vector<ShaderSource>> LoadShaderSources(std::filesystem::path* missing);

}  // namespace engine
