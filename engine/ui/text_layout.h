#pragma once
// Placing the glyphs of styled text in a box: lines, wrapping, alignment.
// Shared by on-screen texts and world labels.

#include <memory>
#include <vector>

#include "engine/ui/font.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"

namespace engine {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

struct TextStyle {
    float fontSize = 32.f;  // local units (pixels on an unscaled canvas)
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = false;      // break lines at spaces to fit the box's width
    float lineSpacing = 1.f;
    std::shared_ptr<Font> regular;
    std::shared_ptr<Font> bold;  // null: bold runs use the regular font
};

// Fills the style's fonts: `font` for everything when given, otherwise the
// default fonts, the bold one throughout when `bold`.
void ChooseFonts(TextStyle& style, const std::shared_ptr<Font>& font, bool bold);

struct LaidGlyph {
    GlyphQuad quad;  // in box units
    Color color;
    const Font* font = nullptr;
};

struct TextLayoutResult {
    std::vector<LaidGlyph> glyphs;  // visible glyphs only (no spaces)
    Vec2 size{0, 0};                // the block of lines: widest line, total height
    int lines = 0;
};

// Lays the spans out in `box`. Spans without their own colour take `base`;
// coloured spans keep their colour with their alpha times base's alpha (so
// fading an element fades its tagged words too). `screenPixels` is how tall
// the font shows on the screen (it picks the atlas bake).
TextLayoutResult LayOutText(const std::vector<TextSpan>& spans, const TextStyle& style, const Rect& box,
                            const Color& base, float screenPixels);
// The size the spans need: unwrapped, or wrapped to `wrapWidth` when the
// style wraps.
Vec2 MeasureText(const std::vector<TextSpan>& spans, const TextStyle& style, float wrapWidth = 0);

}  // namespace engine
