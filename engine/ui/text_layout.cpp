/*
 * Turns styled spans into positioned glyph quads. Prepare flattens the spans into one array of
 * codepoints, each tagged with its span, and cuts that array into lines. MeasureText and
 * LayOutText both start from it, so a measured size agrees with the layout at the same width.
 * LayOutText then places each line by the anchor and walks a pen along it. Line heights come from
 * the regular font alone, while advances and kerning use the font of each character's span.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>

namespace engine {

namespace {

struct Char {
    char32_t cp;
    int span;
};

// A half-open range of Prepared::chars. The width leaves out the space a line was broken at.
struct Line {
    std::size_t begin, end;
    float width;
};

// The font pointers are borrowed from the TextStyle, which must outlive this. Char::span indexes
// spanFont.
struct Prepared {
    std::vector<Char> chars;
    std::vector<const Font*> spanFont;
    std::vector<Line> lines;
};

bool IsSpace(char32_t c) { return c == ' ' || c == '\t'; }

// The advance of chars[i] after chars[i - 1] (kerning within one font).
float AdvanceAt(const Prepared& p, std::size_t i, std::size_t lineBegin, float size) {
    const Char& c = p.chars[i];
    const Font* f = p.spanFont[c.span];
    float adv = f->Advance(c.cp, size);
    // No kerning at a line's first character or where the font changes, as a kerning pair only has
    // meaning within one font.
    if (i > lineBegin && p.spanFont[p.chars[i - 1].span] == f) adv += f->Kerning(p.chars[i - 1].cp, c.cp, size);
    return adv;
}

Prepared Prepare(const std::vector<TextSpan>& spans, const TextStyle& style, float wrapWidth) {
    Prepared p;
    const Font* regular = style.regular.get();
    const Font* bold = style.bold ? style.bold.get() : regular;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        p.spanFont.push_back(spans[s].bold ? bold : regular);
        const std::string& t = spans[s].text;
        for (std::size_t i = 0; i < t.size();) {
            char32_t cp = NextCodepoint(t, i);
            // Dropping carriage returns makes "\r\n" break a line once and draw nothing extra.
            if (cp != '\r') p.chars.push_back({cp, static_cast<int>(s)});
        }
    }
    const float size = style.fontSize;
    const bool wrap = style.wrap && wrapWidth > 0;
    std::size_t paragraph = 0;
    // The <= gives text that ends in a newline its last, empty line: "a\n" has two characters and
    // yields two lines.
    while (paragraph <= p.chars.size()) {
        std::size_t paraEnd = paragraph;
        while (paraEnd < p.chars.size() && p.chars[paraEnd].cp != '\n') ++paraEnd;
        std::size_t start = paragraph;
        do {
            float width = 0, widthAtSpace = 0;
            std::size_t end = paraEnd, next = paraEnd, lastSpace = start;
            bool sawSpace = false;
            for (std::size_t i = start; i < paraEnd; ++i) {
                float adv = AdvanceAt(p, i, start, size);
                if (IsSpace(p.chars[i].cp)) {
                    lastSpace = i;
                    sawSpace = true;
                    // The width before this space, for a break here. With characters 10 wide, no
                    // kerning and a wrapWidth of 50, "aa bb cc" reaches 50 before its second
                    // space; the next c would make 70, so the line is "aa bb" with width 50.
                    widthAtSpace = width;
                } else if (wrap && i > start && width + adv > wrapWidth) {
                    if (sawSpace && lastSpace > start) {
                        end = lastSpace;
                        next = lastSpace + 1;
                        width = widthAtSpace;
                    } else {
                        // A word wider than the line is cut before character i. Since i > start,
                        // each line takes at least one character and the loop moves on.
                        end = next = i;
                    }
                    break;
                }
                width += adv;
            }
            p.lines.push_back({start, end, width});
            start = next;
            // A wrapped line's continuation does not begin with blanks.
            while (start < paraEnd && IsSpace(p.chars[start].cp)) ++start;
        } while (start < paraEnd);
        paragraph = paraEnd + 1;
    }
    return p;
}

// The first line takes ascent minus descent, each further one a spaced line height. Ascent 24,
// descent -8, line height 36 and spacing 1 give 32 + 2 * 36 = 104 for three lines.
float BlockHeight(const Font& f, const TextStyle& style, std::size_t lines) {
    if (lines == 0) return 0;
    return f.Ascent(style.fontSize) - f.Descent(style.fontSize) +
           static_cast<float>(lines - 1) * f.LineHeight(style.fontSize) * style.lineSpacing;
}

// Prepare makes one line even of no characters, so callers check this first to give empty text no
// size.
bool HasText(const std::vector<TextSpan>& spans) {
    return std::any_of(spans.begin(), spans.end(), [](const TextSpan& s) { return !s.text.empty(); });
}

}  // namespace

Vec2 MeasureText(const std::vector<TextSpan>& spans, const TextStyle& style, float wrapWidth) {
    if (!style.regular || !HasText(spans)) return {0, 0};
    Prepared p = Prepare(spans, style, wrapWidth);
    float widest = 0;
    for (const Line& l : p.lines) widest = std::max(widest, l.width);
    return {widest, BlockHeight(*style.regular, style, p.lines.size())};
}

TextLayoutResult LayOutText(const std::vector<TextSpan>& spans, const TextStyle& style, const Rect& box,
                            const Color& base, float screenPixels) {
    TextLayoutResult out;
    if (!style.regular || !HasText(spans)) return out;
    const Font& main = *style.regular;
    Prepared p = Prepare(spans, style, box.width());
    const float size = style.fontSize;
    const float blockH = BlockHeight(main, style, p.lines.size());
    for (const Line& l : p.lines) out.size.x = std::max(out.size.x, l.width);
    out.size.y = blockH;
    out.lines = static_cast<int>(p.lines.size());

    // Relies on TextAnchor listing its values row by row, three to a row: MiddleRight is 5, so row
    // 1 and col 2.
    const int row = static_cast<int>(style.alignment) / 3, col = static_cast<int>(style.alignment) % 3;
    // The upper edge of the block, with y growing upwards. Centred on y = 0, a block 104 high
    // starts at 52.
    float top = row == 0 ? box.max.y : row == 1 ? box.center().y + blockH * 0.5f : box.min.y + blockH;
    const float lineH = main.LineHeight(size) * style.lineSpacing;

    std::vector<Color> spanColor;
    for (const TextSpan& s : spans) {
        Color c = base;
        if (s.color) c = {s.color->r, s.color->g, s.color->b, s.color->a * base.a};
        spanColor.push_back(c);
    }

    for (std::size_t li = 0; li < p.lines.size(); ++li) {
        const Line& l = p.lines[li];
        float x = col == 0 ? box.min.x : col == 1 ? box.center().x - l.width * 0.5f : box.max.x - l.width;
        float baseline = top - main.Ascent(size) - static_cast<float>(li) * lineH;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            float adv = AdvanceAt(p, i, l.begin, size);
            const Char& c = p.chars[i];
            const Font* f = p.spanFont[c.span];
            // Kerning moves this glyph; the rest of the advance moves the pen after it.
            float kern = adv - f->Advance(c.cp, size);
            if (!IsSpace(c.cp)) {
                GlyphQuad q = f->Glyph(c.cp, size, screenPixels);
                // A glyph with nothing to draw still moves the pen below.
                if (!q.empty()) {
                    Vec2 pen(x + kern, baseline);
                    q.min += pen;
                    q.max += pen;
                    out.glyphs.push_back({q, spanColor[c.span], f});
                }
            }
            x += adv;
        }
    }
    return out;
}

// A given font serves for both weights, so `bold` then changes nothing. With the default fonts,
// `bold` replaces the regular one too, and line heights follow the bold font.
void ChooseFonts(TextStyle& s, const std::shared_ptr<Font>& font, bool bold) {
    if (font) {
        s.regular = s.bold = font;
        return;
    }
    s.regular = Font::Default();
    s.bold = Font::DefaultBold();
    if (!s.bold) s.bold = s.regular;
    if (bold) s.regular = s.bold;
}

}  // namespace engine
