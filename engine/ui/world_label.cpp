/*
 * Draws scene text into the overlay. Project finds where a label shows and how tall it is in
 * pixels; Populate takes that placement and lays out the glyphs, either in pixels around the
 * projected anchor or in the object's plane with each corner projected. OnEnable and OnDisable
 * keep the registry that AllEnabled reads.
 */
#include "engine/ui/world_label.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/scene/camera.h"
#include "engine/scene/game_object.h"
#include "engine/ui/enabled_registry.h"

namespace engine {

namespace {
// A function-local static is built on first use, so it is ready whenever the first label is
// enabled.
ui_detail::EnabledRegistry<WorldLabel>& Labels() {
    static ui_detail::EnabledRegistry<WorldLabel> r;
    return r;
}
}  // namespace

std::vector<WorldLabel*> WorldLabel::AllEnabled(const Scene& scene) { return Labels().In(scene); }
void WorldLabel::OnEnable() { Labels().Add(*this); }
void WorldLabel::OnDisable() { Labels().Remove(*this); }

TextStyle WorldLabel::Style(float size) const {
    TextStyle s;
    s.fontSize = size;
    s.alignment = alignment;
    ChooseFonts(s, font, bold);
    return s;
}

std::vector<TextSpan> WorldLabel::Spans() const {
    if (richText) return ParseRichText(text_);
    // One span without a colour, so the text takes the label's colour and tags show as written.
    return {{text_, std::nullopt, false}};
}

WorldLabel::Placement WorldLabel::Project(const Camera& cam) const {
    Placement p;
    if (text_.empty() || color_.a <= 0 || !gameObject().activeInHierarchy()) return p;
    Vec3 s = cam.WorldToScreenPoint(transform().position() + offset);
    // Written as a negated > so that a NaN depth is rejected too.
    if (!(s.z > cam.nearClipPlane) || !std::isfinite(s.x) || !std::isfinite(s.y)) return p;
    // The view is 2 * z * tan(fov / 2) units high at depth z. At 1080 pixels, 90 degrees and z =
    // 10 that is 20 units, so 54 pixels per unit; at z = 20 it is 27.
    float pixelsPerUnit = static_cast<float>(Screen::height()) / (2.f * s.z * std::tan(cam.fieldOfView * 0.5f * math::kDeg2Rad));
    p.screen = {s.x, s.y};
    p.depth = s.z;
    p.pixelSize = characterSize * pixelsPerUnit;
    // std::clamp needs its upper bound no lower than its lower one, so minPixelSize wins when the
    // two cross: 20 and 10 give 20. The other facing takes the object's y scale instead, without
    // its sign.
    if (facing == LabelFacing::Camera)
        p.pixelSize = std::clamp(p.pixelSize, minPixelSize, std::max(minPixelSize, maxPixelSize));
    else
        p.pixelSize *= std::abs(transform().lossyScale().y);
    p.visible = p.pixelSize >= 0.5f;
    return p;
}

void WorldLabel::Populate(OverlayDrawList& out, const Camera& cam, const Placement& at) const {
    if (!at.visible) return;
    // A box of no size makes the alignment place the text around a single point.
    const Rect anchorBox{{0, 0}, {0, 0}};
    if (facing == LabelFacing::Camera) {
        TextLayoutResult r = LayOutText(Spans(), Style(at.pixelSize), anchorBox, color_, at.pixelSize);
        for (const LaidGlyph& g : r.glyphs) {
            // Corners and uvs must be listed in the same order, starting at min and going on
            // through max x.
            const Vec2 c[4] = {at.screen + g.quad.min, at.screen + Vec2(g.quad.max.x, g.quad.min.y),
                               at.screen + g.quad.max, at.screen + Vec2(g.quad.min.x, g.quad.max.y)};
            const Vec2 uv[4] = {g.quad.uvMin, {g.quad.uvMax.x, g.quad.uvMin.y}, g.quad.uvMax,
                                {g.quad.uvMin.x, g.quad.uvMax.y}};
            out.AddQuad(c, uv, g.color, g.font->atlas());
        }
        return;
    }
    // Lying in the object's plane: every corner goes through the camera.
    TextLayoutResult r = LayOutText(Spans(), Style(characterSize), anchorBox, color_, at.pixelSize);
    const Transform& t = transform();
    // All corners are projected before any quad is added, so the early return hides the whole
    // label instead of leaving part of it in the list.
    std::vector<std::array<Vec2, 4>> corners;
    corners.reserve(r.glyphs.size());
    for (const LaidGlyph& g : r.glyphs) {
        const Vec2 local[4] = {g.quad.min, {g.quad.max.x, g.quad.min.y}, g.quad.max, {g.quad.min.x, g.quad.max.y}};
        std::array<Vec2, 4> screen;
        for (int k = 0; k < 4; ++k) {
            Vec3 s = cam.WorldToScreenPoint(t.TransformPoint(Vec3(local[k], 0)) + offset);
            if (!(s.z > cam.nearClipPlane)) return;  // partly behind the camera: hidden
            screen[k] = {s.x, s.y};
        }
        corners.push_back(screen);
    }
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
        const LaidGlyph& g = r.glyphs[i];
        const Vec2 uv[4] = {g.quad.uvMin, {g.quad.uvMax.x, g.quad.uvMin.y}, g.quad.uvMax, {g.quad.uvMin.x, g.quad.uvMax.y}};
        out.AddQuad(corners[i].data(), uv, g.color, g.font->atlas());
    }
}

}  // namespace engine
