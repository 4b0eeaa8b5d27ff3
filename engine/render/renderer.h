#pragma once
// The renderer: draws the scene through the main camera, then the screen
// overlay, once a frame (frame step 10, skipped headless).
//
// Per frame: every active MeshRenderer with a mesh, every trail, every
// particle and the overlay. Renderers showing the same mesh with the same
// shader and blending are drawn as one instanced draw call whatever their
// colours (the colour travels with each instance), so hundreds of blocks
// cost one call. Meshes are uploaded when first seen and again only when
// their version changes; overlay images when their version changes.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gpu_device.h"
#include "engine/scene/engine.h"

namespace engine {

class Mesh;
class Material;
struct OverlayImage;

struct RenderStats {
    int drawCalls = 0;
    // GL buffers filled this frame: two per mesh (vertices, indices), one
    // for all instances, two per sprite layer.
    int bufferUploads = 0;
    int textureUploads = 0;
    std::size_t uploadedBytes = 0;
    int meshUploads = 0;    // meshes (re)uploaded
    int instances = 0;      // copies of meshes drawn
    int particles = 0;
    int overlayBatches = 0;
};

class Renderer : public FrameSystem {
public:
    explicit Renderer(std::unique_ptr<GpuDevice> device);
    ~Renderer() override;

    // Compiles the shaders. False with a message when one does not build.
    bool Initialise(const std::vector<ShaderSource>& sources, std::string& error);

    void Render() override;

    // The figures of the last frame drawn.
    const RenderStats& stats() const { return stats_; }
    std::size_t cachedMeshCount() const { return meshes_.size(); }
    std::size_t cachedImageCount() const { return images_.size(); }

    // Used when the scene has no Light.
    Vec3 defaultLightDirection = math::Normalized(Vec3(0.35f, -1.f, 0.55f));
    Color defaultLightColor{1.f, 0.97f, 0.92f, 1.f};
    Color ambientColor{0.42f, 0.45f, 0.52f, 1.f};
    // Cleared to this when there is no main camera.
    Color fallbackClearColor = Color::Black();

    // The last frame's picture, RGBA, top row first (before it is shown).
    bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height);

    GpuDevice& device() { return *device_; }

private:
    struct CachedMesh {
        std::weak_ptr<const Mesh> mesh;
        std::uint64_t version = 0;
        GpuId id = 0;
        std::uint32_t indexCount = 0;
    };
    struct CachedImage {
        std::weak_ptr<const OverlayImage> image;
        std::uint64_t version = 0;
        GpuId id = 0;
    };
    struct Item;

    // The GPU copy of a mesh, uploaded if new or changed; null if empty.
    const CachedMesh* Prepare(const std::shared_ptr<const Mesh>& mesh);
    GpuId PrepareImage(const std::shared_ptr<const OverlayImage>& image);
    void DrawItems(std::vector<Item>& items, bool transparent, const Vec3& eye);
    void DrawParticles(const class Camera& cam);
    void DrawOverlay();
    void Evict();

    std::unique_ptr<GpuDevice> device_;
    RenderStats stats_;
    std::unordered_map<const Mesh*, CachedMesh> meshes_;
    std::unordered_map<const OverlayImage*, CachedImage> images_;
    std::vector<GpuInstance> instances_;
    std::vector<GpuVertex> vertexScratch_;
    std::vector<std::uint32_t> indexScratch_;
    std::vector<SpriteVertex> spriteScratch_;
    std::uint64_t frame_ = 0;
};

}  // namespace engine
