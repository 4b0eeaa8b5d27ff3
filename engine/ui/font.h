#pragma once
// Fonts for on-screen text: a TrueType file mapped once and its glyphs baked
// once, at a few sizes, into one alpha atlas the overlay samples. The atlas
// is baked when text is first drawn (atlas() or Glyph()): measuring needs
// only the metrics, so a run without a window bakes nothing, and of the file
// it reads only the tables that measuring looks at.
//
// Start-up: the app calls Font::CheckDefaultFonts() and, when it returns a
// message, prints that one line and exits with status 2. Elements that find
// no font draw nothing and measure zero; they never fail.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/scene/overlay.h"

namespace engine {

// One glyph drawn with its pen at the origin on the baseline, y up.
struct GlyphQuad {
    Vec2 min{0, 0}, max{0, 0};        // bottom-left, top-right
    Vec2 uvMin{0, 0}, uvMax{0, 0};    // texture coordinates of those corners
    bool empty() const { return max.x <= min.x || max.y <= min.y; }
};

class Font {
public:
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kDefaultBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // Pixel sizes baked into the atlas; text picks the smallest at least as
    // large as it shows on the screen (the largest beyond that) and scales.
    static constexpr std::array<float, 3> kBakedSizes{24.f, 48.f, 96.f};

    struct LoadResult {
        std::shared_ptr<Font> font;
        std::string error;  // one line naming the file; empty on success
        explicit operator bool() const { return font != nullptr; }
    };
    // Maps the file and reads its metrics; kerning pairs are looked up when
    // first asked for, and the atlas waits for its first use.
    static LoadResult Load(const std::string& path);

    // The game's two fonts, loaded on first use and shared; null when the
    // file cannot be loaded.
    static std::shared_ptr<Font> Default();
    static std::shared_ptr<Font> DefaultBold();
    // Loads both defaults; returns "" or the error line of the first that
    // failed.
    static std::string CheckDefaultFonts();
    // Points the defaults at other files (dropping fonts loaded before).
    static void SetDefaultPaths(std::string regular, std::string bold);
    // Atlases baked so far in this process.
    static int atlasBakeCount();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& path() const;
    const std::shared_ptr<const OverlayImage>& atlas() const;

    // Metrics at a font size in pixels (the height from the highest ascender
    // to the lowest descender).
    float Ascent(float size) const;
    float Descent(float size) const;  // below the baseline: negative
    float LineHeight(float size) const;
    // Characters the atlas lacks are drawn and measured as '?'.
    bool HasGlyph(char32_t cp) const;
    float Advance(char32_t cp, float size) const;
    float Kerning(char32_t left, char32_t right, float size) const;
    // The quad of a glyph at `size`, from the bake that suits text showing
    // `screenPixels` tall on the screen.
    GlyphQuad Glyph(char32_t cp, float size, float screenPixels) const;

    // Width of the widest line and height of the lines of a plain string
    // (newlines break lines; no tags).
    Vec2 Measure(std::string_view utf8, float size, float lineSpacing = 1.f) const;

private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Decodes one UTF-8 character at `i` and moves past it; a broken sequence
// gives U+FFFD and moves one byte.
char32_t NextCodepoint(std::string_view s, std::size_t& i);

}  // namespace engine
