#pragma once
// Text placed in the scene, drawn in the overlay through the main camera.
//
//   Camera facing (the default): the label turns to face the screen at the
//   projected point of its object (plus offset) and shrinks with distance
//   like anything else in the world: characterSize world units tall.
//   Transform facing: the glyphs lie in the object's local x/y plane with
//   its rotation and scale, readable when looked at along the object's +z
//   (a label lying on the ground: a pitch of 90 degrees).
//
// A label whose anchor (or, facing its transform, any glyph corner) is not
// in front of the camera's near plane is not drawn. Labels are drawn
// before the canvases, farthest first.

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/overlay.h"
#include "engine/ui/text_layout.h"

namespace engine {

class Camera;

enum class LabelFacing { Camera, Transform };

class WorldLabel : public Component {
public:
    float characterSize = 1.f;  // world units
    TextAnchor alignment = TextAnchor::MiddleCenter;
    LabelFacing facing = LabelFacing::Camera;
    Vec3 offset{0, 0, 0};  // world units, added to the object's position
    // Camera facing: bounds on the size on the screen, in pixels.
    float minPixelSize = 0.f;
    float maxPixelSize = std::numeric_limits<float>::infinity();
    bool richText = true;
    bool bold = false;
    std::shared_ptr<Font> font;  // null: the default font

    const std::string& text() const { return text_; }
    void SetText(std::string s) { text_ = std::move(s); }
    Color GetColor() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }

    // Enabled labels on active objects of a scene, in creation order.
    static std::vector<WorldLabel*> AllEnabled(const Scene& scene);

    struct Placement {
        bool visible = false;
        Vec2 screen{0, 0};        // the anchor, in screen pixels
        float depth = 0;          // along the view, world units
        float pixelSize = 0;      // how tall the font shows, in pixels
    };
    // Where it shows through the camera now.
    Placement Project(const Camera& cam) const;
    // Appends its glyphs (nothing when not visible).
    void Populate(OverlayDrawList& out, const Camera& cam, const Placement& at) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    TextStyle Style(float size) const;

    std::vector<TextSpan> Spans() const;

    std::string text_;
    Color color_ = Color::White();
};

}  // namespace engine
