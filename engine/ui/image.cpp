/*
 * Draws an image component as textured quads, making its shape pictures in code instead of loading
 * them. Disc, arrow and dart are computed once as single-channel coverage images and shared by all
 * users through ShapeImage. Populate picks sprite or shape and sends the quads through
 * AddMappedQuad, which applies the layout's transform and skips empty ones.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// Side of the square shape images, in pixels.
constexpr int kShapeSize = 128;

// How far a pixel centre lies inside a convex polygon (counter-clockwise, in
// pixels): the distance to its nearest edge line, negative outside.
float ConvexInside(const std::vector<Vec2>& poly, Vec2 p) {
    // Larger than any distance inside the image, so the first edge replaces it.
    float inside = 1e9f;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        Vec2 e = math::Normalized(b - a);
        // The edge turned a quarter to the left. Polygons listed clockwise would flip the sign and
        // come out empty.
        Vec2 n(-e.y, e.x);  // inward for counter-clockwise order
        inside = std::min(inside, glm::dot(p - a, n));
    }
    return inside;
}

// Coverage at each pixel centre of what `inside` measures, smoothed over
// one pixel.
template <class Inside>
std::shared_ptr<OverlayImage> MakeCoverage(Inside inside) {
    auto img = std::make_shared<OverlayImage>();
    img->width = img->height = kShapeSize;
    img->channels = 1;
    img->pixels.resize(kShapeSize * kShapeSize);
    for (int row = 0; row < kShapeSize; ++row)
        for (int col = 0; col < kShapeSize; ++col) {
            // Half a pixel outside the edge gives 0, on the edge 0.5 (stored as 128), half a pixel
            // inside 1. Adding 0.5 to col and row samples pixel centres.
            float cover = std::clamp(inside(Vec2(col + 0.5f, row + 0.5f)) + 0.5f, 0.f, 1.f);
            img->pixels[row * kShapeSize + col] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
    return img;
}

std::shared_ptr<OverlayImage> MakeConvex(const std::vector<Vec2>& poly) {
    return MakeCoverage([&](Vec2 p) { return ConvexInside(poly, p); });
}

// A triangle pointing up, less the notch cut into its back.
std::shared_ptr<OverlayImage> MakeDart() {
    // The 1.5 margin leaves the outermost pixels fully transparent, so the smoothed edge is not
    // cut off at the image border.
    const float lo = 1.5f, hi = kShapeSize - 1.5f, mid = kShapeSize * 0.5f;
    const std::vector<Vec2> body{{lo, lo}, {hi, lo}, {mid, hi}};
    // Its base lies one pixel below that of the body. With both on the same line, the pixels there
    // would get half coverage and leave a faint line across the opening.
    const std::vector<Vec2> notch{{lo, lo - 1}, {hi, lo - 1}, {mid, kShapeSize * 0.32f}};
    // Negating the notch's distance makes its outside positive; the smaller of the two keeps only
    // points in the body and out of the notch.
    return MakeCoverage([&](Vec2 p) { return std::min(ConvexInside(body, p), -ConvexInside(notch, p)); });
}

std::shared_ptr<OverlayImage> MakeDisc() {
    auto img = std::make_shared<OverlayImage>();
    img->width = img->height = kShapeSize;
    img->channels = 1;
    img->pixels.resize(kShapeSize * kShapeSize);
    // One pixel short of the border: the centre of an outermost pixel is at least 63.5 from the
    // middle, so its coverage ends at 0.
    const float c = kShapeSize * 0.5f, radius = c - 1.f;
    for (int row = 0; row < kShapeSize; ++row)
        for (int col = 0; col < kShapeSize; ++col) {
            float d = glm::length(Vec2(col + 0.5f - c, row + 0.5f - c));
            float cover = std::clamp(radius - d + 0.5f, 0.f, 1.f);
            img->pixels[row * kShapeSize + col] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
    return img;
}

void AddMappedQuad(OverlayDrawList& out, const Affine2& m, Vec2 lo, Vec2 hi, Vec2 uvLo, Vec2 uvHi, const Color& color,
                   const std::shared_ptr<const OverlayImage>& image) {
    // Lets callers pass slices without size, as the rounded rectangle does when its radius is 0 or
    // fills a side.
    if (hi.x <= lo.x || hi.y <= lo.y) return;
    // Each corner is mapped on its own, so a rotated layout turns the quad. The texture corners
    // below must keep the same order.
    const Vec2 corners[4] = {m.Apply(lo), m.Apply({hi.x, lo.y}), m.Apply(hi), m.Apply({lo.x, hi.y})};
    const Vec2 uvs[4] = {uvLo, {uvHi.x, uvLo.y}, uvHi, {uvLo.x, uvHi.y}};
    out.AddQuad(corners, uvs, color, image);
}

}  // namespace

// The first call builds all three images, whichever shape is asked for; later calls hand out the
// same pointers. Rectangle gives null, as it needs no coverage.
std::shared_ptr<const OverlayImage> ShapeImage(ImageShape shape) {
    static const std::shared_ptr<const OverlayImage> disc = MakeDisc();
    static const std::shared_ptr<const OverlayImage> arrow = [] {
        const float lo = 1.5f, hi = kShapeSize - 1.5f;
        return MakeConvex({{lo, lo}, {hi, kShapeSize * 0.5f}, {lo, hi}});
    }();
    static const std::shared_ptr<const OverlayImage> dart = MakeDart();
    switch (shape) {
        case ImageShape::Disc:
        case ImageShape::RoundedRectangle: return disc;
        case ImageShape::Arrow: return arrow;
        case ImageShape::Dart: return dart;
        case ImageShape::Rectangle: break;
    }
    return nullptr;
}

void Image::Populate(OverlayDrawList& out, const UiLayout& layout) const {
    if (color_.a <= 0) return;
    const Rect& r = layout.rect;
    // A sprite takes precedence over `shape` and is stretched over the whole rect.
    if (sprite) {
        AddMappedQuad(out, layout.toScreen, r.min, r.max, {0, 0}, {1, 1}, color_, sprite);
        return;
    }
    switch (shape) {
        case ImageShape::Rectangle: AddMappedQuad(out, layout.toScreen, r.min, r.max, {0, 0}, {1, 1}, color_, nullptr); break;
        case ImageShape::Disc:
        case ImageShape::Arrow:
        case ImageShape::Dart:
            AddMappedQuad(out, layout.toScreen, r.min, r.max, {0, 0}, {1, 1}, color_, ShapeImage(shape));
            break;
        case ImageShape::RoundedRectangle: {
            // Nine slices: the corners are quarters of the disc, the edges and
            // the middle its solid centre.
            float rad = std::clamp(cornerRadius, 0.f, std::min(r.width(), r.height()) * 0.5f);
            // The radius is limited to half the shorter side so the cuts never cross. A 100 by 40
            // rect with cornerRadius 30 gets 20: ys become 0, 20, 20, 40 and the empty middle row
            // is dropped.
            const std::array<float, 4> xs{r.min.x, r.min.x + rad, r.max.x - rad, r.max.x};
            const std::array<float, 4> ys{r.min.y, r.min.y + rad, r.max.y - rad, r.max.y};
            // The repeated 0.5 pins edge and middle slices to the centre line of the disc, so they
            // stretch without distorting the corners.
            const std::array<float, 4> uv{0.f, 0.5f, 0.5f, 1.f};
            auto img = ShapeImage(ImageShape::RoundedRectangle);
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    AddMappedQuad(out, layout.toScreen, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {uv[i], uv[j]},
                                  {uv[i + 1], uv[j + 1]}, color_, img);
            break;
        }
    }
}

}  // namespace engine
