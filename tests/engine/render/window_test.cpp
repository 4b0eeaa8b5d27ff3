#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/render/frame_pacer.h"
#include "engine/render/shader.h"
#include "engine/render/window.h"

using namespace engine;

TEST(FramePacer, KeepsAFixedBeatAndStartsAnewWhenFarBehind) {
    FramePacer p;
    struct Step {
        double now;  // when the frame is done
        double wait;
    };
    // 50 frames a second: a beat every 0.02 s, starting at 1.0.
    const Step steps[] = {
        {1.000, 0.020},  // first frame: one period
        {1.025, 0.015},  // due at 1.04
        {1.061, 0.000},  // due at 1.06, a little late: go at once
        {1.075, 0.005},  // due at 1.08: the beat holds, the late frame is made up
        {1.300, 0.000},  // far behind: a new beat from here
        {1.301, 0.019},  // due at 1.32
    };
    for (const Step& s : steps) EXPECT_NEAR(p.Wait(s.now, 50), s.wait, 1e-9) << "at " << s.now;
    EXPECT_EQ(p.Wait(2.0, -1), 0) << "no target: never waits";
    EXPECT_NEAR(p.Wait(2.0, 25), 0.04, 1e-9) << "a new target starts a new beat";
}

TEST(Window, CursorPositionsBecomePixelsFromTheBottomLeft) {
    EXPECT_EQ(WindowToScreenPixels(0, 0, 720, 1280, 720, 1280), Vec2(0, 1280));
    EXPECT_EQ(WindowToScreenPixels(100, 1280, 720, 1280, 720, 1280), Vec2(100, 0));
    // A high-density screen: twice the pixels of the window's units.
    EXPECT_EQ(WindowToScreenPixels(10, 40, 360, 640, 720, 1280), Vec2(20, 1200));
    // Minimised windows report zero sizes; nothing divides by them.
    const Vec2 p = WindowToScreenPixels(5, 5, 0, 0, 0, 0);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Shader, BuiltInsAreFoundByNameAndLoadFromTheAssets) {
    for (const char* name : {"Diffuse", "Unlit", "Particles", "Overlay"}) {
        auto s = Shader::Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->name(), name);
    }
    EXPECT_TRUE(Shader::Find("Diffuse")->lit());
    EXPECT_EQ(Shader::Find("Nope"), nullptr);

    std::filesystem::path missing;
    auto sources = LoadShaderSources(&missing);
    ASSERT_TRUE(sources) << "missing " << missing;
    ASSERT_EQ(sources->size(), Shader::All().size());
    for (const auto& src : *sources) {
        EXPECT_EQ(src.vertex.rfind(ShaderVersionLine(), 0), 0u) << "the version line goes first";
        EXPECT_EQ(src.vertex.find("#version", 1), std::string::npos) << src.shader->name() << ": one version line";
        EXPECT_NE(src.fragment.find("precision"), std::string::npos) << src.shader->name() << ": GLSL ES needs it";
    }
}

TEST(Shader, AMissingFileIsNamed) {
    const auto saved = Shader::Directory();
    const auto dir = std::filesystem::temp_directory_path() / "turfstack-shader-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "diffuse.vert") << "void main() {}\n";
    Shader::SetDirectory(dir);
    std::filesystem::path missing;
    EXPECT_FALSE(LoadShaderSources(&missing));
    EXPECT_EQ(missing, dir / "diffuse.frag");
    Shader::SetDirectory(saved);
    std::filesystem::remove_all(dir);
}

// The browser build compiles the same files as GLSL ES 3.00: check them as
// both dialects with the reference compiler, when it is installed (CI
// installs glslang-tools).
TEST(Shader, SourcesCompileAsDesktopGlsl330AndAsGlslEs300) {
    if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "glslangValidator (package glslang-tools) is not installed";
    std::filesystem::path missing;
    auto sources = LoadShaderSources(&missing);
    ASSERT_TRUE(sources) << "missing " << missing;
    const auto dir = std::filesystem::temp_directory_path() / ("turfstack-glsl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string version(ShaderVersionLine());
    for (const auto& src : *sources) {
        for (const char* dialect : {"#version 330 core\n", "#version 300 es\n"}) {
            for (auto [stage, text] : {std::pair{".vert", &src.vertex}, std::pair{".frag", &src.fragment}}) {
                const auto file = dir / (src.shader->fileStem() + stage);
                std::ofstream(file) << dialect << text->substr(version.size());
                const std::string cmd = "glslangValidator '" + file.string() + "' >" + (dir / "log").string() + " 2>&1";
                if (std::system(cmd.c_str()) != 0) {
                    std::ifstream log(dir / "log");
                    std::stringstream ss;
                    ss << log.rdbuf();
                    ADD_FAILURE() << src.shader->fileStem() << stage << " as " << dialect << ss.str();
                }
            }
        }
    }
    std::filesystem::remove_all(dir);
}
