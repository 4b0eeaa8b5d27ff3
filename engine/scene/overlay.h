#pragma once
// The screen overlay: what the UI hands the renderer each frame. Flat quads
// in screen pixels from the bottom-left, textured from an alpha or RGBA
// image (the font atlas) or plain white, drawn last, in order, without depth.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct OverlayVertex {
    Vec2 position;  // screen pixels, bottom-left origin
    Vec2 uv;
    Color color;
};

// An image the overlay samples. Bump `version` when the pixels change so the
// renderer uploads them again.
struct OverlayImage {
    int width = 0, height = 0;
    int channels = 1;  // 1: alpha only (text), 4: RGBA
    std::vector<std::uint8_t> pixels;
    std::uint64_t version = 1;
};

struct OverlayBatch {
    std::shared_ptr<const OverlayImage> image;  // null: plain colour
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

class OverlayDrawList {
public:
    void Clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
    // A quad from four corners (bottom-left, bottom-right, top-right,
    // top-left) with their texture coordinates; consecutive quads on the
    // same image share a batch.
    void AddQuad(const Vec2 corners[4], const Vec2 uvs[4], const Color& color,
                 const std::shared_ptr<const OverlayImage>& image = nullptr) {
        auto base = static_cast<std::uint32_t>(vertices.size());
        for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], uvs[i], color});
        if (batches.empty() || batches.back().image != image)
            batches.push_back({image, static_cast<std::uint32_t>(indices.size()), 0});
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
        batches.back().indexCount += 6;
    }
    void AddRect(Vec2 min, Vec2 max, const Color& color) {
        const Vec2 c[4] = {min, {max.x, min.y}, max, {min.x, max.y}};
        const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        AddQuad(c, uv, color);
    }

    std::vector<OverlayVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<OverlayBatch> batches;
};

// The overlay of the current frame; the UI fills it, the renderer draws it.
OverlayDrawList& CurrentOverlay();

}  // namespace engine
