/*
 * Stands in for the GPU in renderer tests: it draws nothing and keeps the calls in public fields
 * for a test to read. BeginFrame clears the draw records, while upload counts, destroyed ids and
 * the frame count add up over the device's life. UploadInstances has to come before DrawMesh,
 * which copies its range out of the latest upload.
 */
#pragma once
// A GPU device for tests: remembers what the renderer asked of it.

#include <map>
#include <string>
#include <vector>

#include "engine/render/gpu_device.h"

namespace testing_render {

struct RecordingDevice : engine::GpuDevice {
    struct MeshDraw {
        engine::GpuId mesh;
        std::uint32_t indexCount;
        engine::DrawState state;
        // A copy of the range drawn, so it stays valid when the next upload replaces the instance
        // buffer.
        std::vector<engine::GpuInstance> instances;
    };
    struct SpriteDraw {
        engine::SpriteLayer layer;
        engine::DrawState state;
        engine::GpuId texture;
        std::uint32_t firstIndex, indexCount;
    };
    // In the order they were asked for: "mesh", "sprites:world", "sprites:screen".
    std::vector<std::string> order;
    std::vector<MeshDraw> meshDraws;
    std::vector<SpriteDraw> spriteDraws;
    // Indexed by the number of the sprite layer. A new frame does not clear it, so a layer that
    // uploads nothing keeps its older vertices.
    std::vector<engine::SpriteVertex> lastSprites[2];
    std::map<engine::GpuId, int> meshUploads, textureUploads;
    std::map<engine::GpuId, std::vector<engine::GpuVertex>> meshVertices;
    std::vector<engine::GpuId> destroyedMeshes, destroyedTextures;
    engine::FrameParams frame;
    int frames = 0;
    std::vector<engine::GpuInstance> instances;
    // Meshes and textures draw from one counter that starts at 1, so no id is handed out twice and
    // none is 0.
    engine::GpuId next = 1;

    void NewFrame() {
        order.clear();
        meshDraws.clear();
        spriteDraws.clear();
    }

    bool LoadShaders(const std::vector<engine::ShaderSource>&, std::string&) override { return true; }
    void BeginFrame(const engine::FrameParams& f) override {
        NewFrame();
        frame = f;
        ++frames;
    }
    engine::GpuId CreateMesh() override { return next++; }
    void UploadMesh(engine::GpuId id, std::span<const engine::GpuVertex> v, std::span<const std::uint32_t>) override {
        ++meshUploads[id];
        meshVertices[id].assign(v.begin(), v.end());
    }
    void DestroyMesh(engine::GpuId id) override { destroyedMeshes.push_back(id); }
    void UploadInstances(std::span<const engine::GpuInstance> i) override { instances.assign(i.begin(), i.end()); }
    void DrawMesh(engine::GpuId mesh, std::uint32_t indexCount, const engine::DrawState& st, std::uint32_t first,
                  std::uint32_t count) override {
        order.push_back("mesh");
        // The range must lie inside the last upload, as nothing checks it: first 2 and count 3
        // copy instances 2, 3 and 4.
        meshDraws.push_back({mesh, indexCount, st, {instances.begin() + first, instances.begin() + first + count}});
    }
    void UploadSprites(engine::SpriteLayer layer, std::span<const engine::SpriteVertex> v,
                       std::span<const std::uint32_t>) override {
        lastSprites[static_cast<int>(layer)].assign(v.begin(), v.end());
    }
    void DrawSprites(engine::SpriteLayer layer, const engine::DrawState& st, engine::GpuId tex, std::uint32_t first,
                     std::uint32_t count) override {
        order.push_back(layer == engine::SpriteLayer::World ? "sprites:world" : "sprites:screen");
        spriteDraws.push_back({layer, st, tex, first, count});
    }
    engine::GpuId CreateTexture() override { return next++; }
    void UploadTexture(engine::GpuId id, int, int, int, std::span<const std::uint8_t>) override { ++textureUploads[id]; }
    void DestroyTexture(engine::GpuId id) override { destroyedTextures.push_back(id); }
    // Reports failure, since there are no pixels to give back.
    bool ReadPixels(int, int, std::vector<std::uint8_t>&) override { return false; }
};

}  // namespace testing_render
