#pragma once
// The renderer's view of the GPU. The OpenGL implementation lives in
// gl_device.cpp (the only place that calls GL); tests give the renderer a
// device that records what it was asked to do.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/shader.h"

namespace engine {

using GpuId = std::uint32_t;  // 0 is none

// One mesh vertex as uploaded.
struct GpuVertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
};

// One drawn copy of a mesh: where it is and its colour.
struct GpuInstance {
    float model[16];   // column-major local-to-world
    float normal[9];   // column-major inverse transpose of the model's 3x3
    float color[4];
};

// A camera-facing dot or an overlay quad corner.
struct SpriteVertex {
    Vec3 position;  // world units, or screen pixels for the overlay
    Vec2 uv;
    Color color;
};

enum class BlendMode { Opaque, Alpha };

struct DrawState {
    const Shader* shader = nullptr;
    BlendMode blend = BlendMode::Opaque;
    bool depthTest = true;
    bool depthWrite = true;
    bool cullBackFaces = true;
};

struct FrameParams {
    int width = 0, height = 0;  // pixels
    Color clearColor;
    Mat4 viewProjection{1};
    Vec3 toLight{0, 1, 0};  // unit direction towards the light
    Color lightColor = Color::White();
    Color ambientColor{0.4f, 0.4f, 0.4f, 1};
};

// Particles are world sprites; the overlay is screen sprites.
enum class SpriteLayer { World = 0, Screen = 1 };

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    // Compiles and links every shader; on failure `error` names the shader
    // and says why.
    virtual bool LoadShaders(const std::vector<ShaderSource>& sources, std::string& error) = 0;

    // Sets the viewport, clears colour and depth, and sets the frame's
    // camera and light for every shader.
    virtual void BeginFrame(const FrameParams& frame) = 0;

    virtual GpuId CreateMesh() = 0;
    // Replaces the mesh's vertex and index buffers (two buffer uploads).
    virtual void UploadMesh(GpuId mesh, std::span<const GpuVertex> vertices, std::span<const std::uint32_t> indices) = 0;
    virtual void DestroyMesh(GpuId mesh) = 0;

    // The frame's instances, one buffer upload for all batches.
    virtual void UploadInstances(std::span<const GpuInstance> instances) = 0;
    // One draw call: `instanceCount` copies of the mesh, reading the
    // instances from `firstInstance` on.
    virtual void DrawMesh(GpuId mesh, std::uint32_t indexCount, const DrawState& state, std::uint32_t firstInstance,
                          std::uint32_t instanceCount) = 0;

    // Replaces the layer's sprite buffers (two buffer uploads).
    virtual void UploadSprites(SpriteLayer layer, std::span<const SpriteVertex> vertices,
                               std::span<const std::uint32_t> indices) = 0;
    // One draw call over indices [firstIndex, firstIndex + indexCount),
    // sampling `texture` (0: plain colour).
    virtual void DrawSprites(SpriteLayer layer, const DrawState& state, GpuId texture, std::uint32_t firstIndex,
                             std::uint32_t indexCount) = 0;

    virtual GpuId CreateTexture() = 0;
    // `channels` 1 (alpha only) or 4 (RGBA), rows from the top.
    virtual void UploadTexture(GpuId texture, int width, int height, int channels,
                               std::span<const std::uint8_t> pixels) = 0;
    virtual void DestroyTexture(GpuId texture) = 0;

    // The picture just drawn, RGBA, top row first. False if it cannot be
    // read.
    virtual bool ReadPixels(int width, int height, std::vector<std::uint8_t>& rgba) = 0;
};

// The OpenGL 3.3 core (or OpenGL ES 3.0) device. Needs the window's context
// to be current.
std::unique_ptr<GpuDevice> CreateGlDevice();

}  // namespace engine
