#pragma once
// An on-screen text: a string with colour tags, laid out in its rect.
//
//   auto& t = go.AddComponent<Text>();
//   t.SetText("<color=yellow>42.50%</color> taken");
//   t.fontSize = 40;
//   t.alignment = TextAnchor::MiddleCenter;

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/text_layout.h"

namespace engine {

class Text : public Graphic {
public:
    float fontSize = 32.f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;   // off: tags are shown as written
    bool wrap = false;      // break lines at spaces to fit the rect's width
    bool bold = false;      // the whole text in the bold font
    float lineSpacing = 1.f;
    // Null: the default font (the default bold one when bold).
    std::shared_ptr<Font> font;

    const std::string& text() const { return text_; }
    void SetText(std::string s);

    // The runs of one style the text is drawn in.
    const std::vector<TextSpan>& spans() const;
    TextStyle style() const;

    // The size the text needs unwrapped (with wrap on, the height at the
    // rect's current width).
    Vec2 preferredSize() const;
    float preferredWidth() const { return preferredSize().x; }
    float preferredHeight() const { return preferredSize().y; }
    // Makes the rect (its sizeDelta) as large as the text.
    void FitSizeToText();

    // Glyphs in local units, laid out in the given rect.
    TextLayoutResult LayOut(const Rect& box, float screenPixels) const;

    void Populate(OverlayDrawList& out, const UiLayout& layout) const override;

private:
    std::string text_;
    mutable std::vector<TextSpan> spans_;
    mutable bool spansDirty_ = true;
    mutable bool parsedRich_ = true;
};

}  // namespace engine
