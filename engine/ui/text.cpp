/*
 * Keeps a string with its font settings and turns it into a measured size or into glyph quads for
 * drawing. Measuring and drawing both go through spans(), which caches the parse, and style(),
 * which is rebuilt on each call.
 */
#include "engine/ui/text.h"

#include "engine/scene/game_object.h"

namespace engine {

void Text::SetText(std::string s) {
    if (s == text_) return;
    text_ = std::move(s);
    spansDirty_ = true;
}

const std::vector<TextSpan>& Text::spans() const {
    // A change of richText does not set spansDirty_, so it is caught by comparing with the value
    // last used.
    if (spansDirty_ || parsedRich_ != richText) {
        if (richText)
            spans_ = ParseRichText(text_);
        else
            spans_ = text_.empty() ? std::vector<TextSpan>{} : std::vector<TextSpan>{{text_, std::nullopt, false}};
        spansDirty_ = false;
        parsedRich_ = richText;
    }
    return spans_;
}

TextStyle Text::style() const {
    TextStyle s;
    s.fontSize = fontSize;
    s.alignment = alignment;
    s.wrap = wrap;
    s.lineSpacing = lineSpacing;
    ChooseFonts(s, font, bold);
    return s;
}

Vec2 Text::preferredSize() const {
    float width = 0;
    if (wrap)
        if (RectTransform* rt = rectTransform()) width = rt->rect().width();
    return MeasureText(spans(), style(), width);
}

void Text::FitSizeToText() {
    if (RectTransform* rt = rectTransform()) {
        bool keepWrap = wrap;
        // With wrap on, the text would be measured against the very width that is being replaced.
        wrap = false;
        Vec2 s = preferredSize();
        wrap = keepWrap;
        // Stretched anchors add the parent's span: take it back out.
        Vec2 span = rt->parentLayout().rect.size() * (rt->anchorMax - rt->anchorMin);
        // For text 120 wide in a parent 200 wide with anchors 0 and 1, this stores -80.
        rt->sizeDelta = s - span;
    }
}

TextLayoutResult Text::LayOut(const Rect& box, float screenPixels) const {
    return LayOutText(spans(), style(), box, color_, screenPixels);
}

void Text::Populate(OverlayDrawList& out, const UiLayout& layout) const {
    // An element alpha of 0 also hides runs coloured by tags.
    if (color_.a <= 0 || text_.empty()) return;
    const float screenPixels = fontSize * layout.toScreen.UniformScale();
    if (screenPixels < 0.5f) return;
    TextLayoutResult r = LayOut(layout.rect, screenPixels);
    for (const LaidGlyph& g : r.glyphs) {
        const Vec2 c[4] = {layout.toScreen.Apply(g.quad.min), layout.toScreen.Apply({g.quad.max.x, g.quad.min.y}),
                           layout.toScreen.Apply(g.quad.max), layout.toScreen.Apply({g.quad.min.x, g.quad.max.y})};
        // Must list the corners in the same order as c.
        const Vec2 uv[4] = {g.quad.uvMin, {g.quad.uvMax.x, g.quad.uvMin.y}, g.quad.uvMax, {g.quad.uvMin.x, g.quad.uvMax.y}};
        out.AddQuad(c, uv, g.color, g.font->atlas());
    }
}

}  // namespace engine
