/*
 * Checks fonts and the elements drawn with them, from loading a file to the vertices of the
 * overlay. The Font tests cover load errors, text widths and heights, the moment the glyph atlas
 * is baked, and UTF-8 decoding. The TextElement tests lay text out with LayOut, or call
 * BuildOverlay and read the result through CurrentOverlay. The default fonts, their paths and the
 * bake count are shared by the whole process, so tests put the paths back and compare counts with
 * a value taken earlier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "ui_fixture.h"

using namespace engine;

namespace {

// A missing font is recorded as a failure with the loader's own message, but the test runs on and
// gets null. Callers therefore assert on the pointer before they use it.
std::shared_ptr<Font> Regular() {
    auto f = Font::Default();
    if (!f) ADD_FAILURE() << Font::CheckDefaultFonts();
    return f;
}

Rect GlyphBounds(const TextLayoutResult& r) {
    // Starts inside out, so the first glyph sets both corners. Without any glyphs the rect stays
    // inside out.
    Rect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const LaidGlyph& g : r.glyphs) {
        b.min = glm::min(b.min, g.quad.min);
        b.max = glm::max(b.max, g.quad.max);
    }
    return b;
}

// The two bad files fail at different stages: the first cannot be opened, while the second opens
// but is not a font.
TEST(Font, LoadingReportsTheFileItCouldNotUse) {
    const std::string missing = "/nonexistent/turfstack/NoSuchFont.ttf";
    Font::LoadResult r = Font::Load(missing);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(missing), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";

    auto junk = std::filesystem::temp_directory_path() / "turfstack_not_a_font.ttf";
    // The unnamed stream closes at the end of this statement, so the words are in the file before
    // Load reads it.
    std::ofstream(junk) << "this is not a font, only some words that are long enough";
    r = Font::Load(junk.string());
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(junk.string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("not a TrueType font"), std::string::npos) << r.error;
    std::filesystem::remove(junk);

    // The start-up check names the missing default, and the defaults come
    // back once pointed at the real files again.
    Font::SetDefaultPaths(Font::kDefaultPath, missing);
    std::string msg = Font::CheckDefaultFonts();
    EXPECT_NE(msg.find(missing), std::string::npos) << msg;
    // With its path pointing nowhere, the bold font is null instead of falling back to the regular
    // one.
    EXPECT_EQ(Font::DefaultBold(), nullptr);
    // The paths hold for the whole process. Left as they were, they would take the bold font away
    // from every later test that asks for it.
    Font::SetDefaultPaths(Font::kDefaultPath, Font::kDefaultBoldPath);
    EXPECT_EQ(Font::CheckDefaultFonts(), "");
    EXPECT_NE(Font::DefaultBold(), nullptr);
}

TEST(Font, MeasuresTextSensibly) {
    auto f = Regular();
    ASSERT_TRUE(f);
    // The size is the height from the highest ascender to the lowest descender.
    EXPECT_NEAR(f->Ascent(40) - f->Descent(40), 40, 1e-3);
    // One line is as high as the font size whatever its letters, with or without descenders.
    EXPECT_NEAR(f->Measure("Hxg", 40).y, 40, 1e-3);
    EXPECT_GT(f->LineHeight(40), 40 - 1e-3);
    // Lines add line heights; the widest line wins.
    EXPECT_NEAR(f->Measure("ab\nabcd\nc", 40).y, 40 + 2 * f->LineHeight(40), 1e-3);
    // Of the three lines only "abcd" counts for the width, while the height is one font size plus
    // two line heights.
    EXPECT_NEAR(f->Measure("ab\nabcd\nc", 40).x, f->Measure("abcd", 40).x, 1e-3);
    // Widths add up and scale with the size.
    EXPECT_GT(f->Measure("WWW", 32).x, 2 * f->Measure("iii", 32).x);
    // Kerning counts between letters only, so two letters have a single pair and nothing is added
    // at the ends.
    EXPECT_NEAR(f->Measure("ab", 32).x, f->Advance('a', 32) + f->Kerning('a', 'b', 32) + f->Advance('b', 32), 1e-3);
    // Kerning pairs are looked up as they are first asked for: a pair asked
    // again, or in a string, moves by the same small amount. DejaVu pulls
    // "AV" and "To" together.
    for (const char* pair : {"AV", "To"}) {
        SCOPED_TRACE(pair);
        const float first = f->Kerning(pair[0], pair[1], 32);
        EXPECT_LT(first, 0);
        EXPECT_GT(first, -8);
        // Exact on purpose of the check: the first call looks the pair up and the second must give
        // back the very same number.
        EXPECT_EQ(f->Kerning(pair[0], pair[1], 32), first);
        EXPECT_NEAR(f->Kerning(pair[0], pair[1], 64), 2 * first, 1e-4);
        EXPECT_NEAR(f->Measure(pair, 32).x, f->Advance(pair[0], 32) + first + f->Advance(pair[1], 32), 1e-3);
    }
    // Twice the size is twice the width to within a hundredth of a pixel, which would not hold if
    // each glyph were rounded to whole pixels.
    EXPECT_NEAR(f->Measure("Score 42.50%", 64).x, 2 * f->Measure("Score 42.50%", 32).x, 1e-2);
    // Empty text has no height either, not the height of one empty line.
    EXPECT_EQ(f->Measure("", 32), Vec2(0, 0));
    // What the atlas lacks is a '?', and broken UTF-8 does no harm.
    EXPECT_TRUE(f->HasGlyph(U'\u00e9'));
    EXPECT_TRUE(f->HasGlyph(U'\u2605'));
    EXPECT_FALSE(f->HasGlyph(U'\u4e2d'));
    EXPECT_FLOAT_EQ(f->Advance(U'\u4e2d', 32), f->Advance('?', 32));
    // Four broken bytes measure as four question marks. The sequence cut short at the end counts
    // once for each of its two bytes.
    EXPECT_NEAR(f->Measure("\xff\xfe\xe2\x98", 32).x, 4 * f->Advance('?', 32), 1e-3);
}

TEST(Font, BakesItsAtlasOnlyWhenTextIsFirstDrawn) {
    // Freshly loaded defaults, as at start-up: checking and measuring them
    // bakes nothing, which keeps a run without a window quick to start.
    Font::SetDefaultPaths(Font::kDefaultPath, Font::kDefaultBoldPath);
    // Other tests in the same process may have baked atlases already, so only the difference from
    // here on means anything.
    const int before = Font::atlasBakeCount();
    ASSERT_EQ(Font::CheckDefaultFonts(), "");
    auto f = Font::Default();
    EXPECT_GT(f->Measure("Best: 12.34%", 32).x, 0);
    EXPECT_EQ(Font::atlasBakeCount(), before);
    // The first glyph bakes the atlas, once.
    EXPECT_FALSE(f->Glyph('A', 32, 32).empty());
    EXPECT_EQ(Font::atlasBakeCount(), before + 1);
    EXPECT_TRUE(f->atlas());
    EXPECT_FALSE(f->Glyph('B', 32, 32).empty());
    // The second letter comes out of the atlas the first one baked.
    EXPECT_EQ(Font::atlasBakeCount(), before + 1);
}

TEST(Font, DecodesUtf8) {
    struct Case {
        const char* s;
        std::vector<char32_t> cps;
    };
    // A broken sequence gives one U+FFFD for each bad byte, and decoding goes on with the next
    // byte, so the '(' after a lone lead byte is kept. A good pair such as c3 a9 joins its low
    // bits: 3 * 64 + 41 = 233, which is e9.
    const Case cases[] = {
        {"aZ", {'a', 'Z'}},
        {"\xc3\xa9\xe2\x98\x85\xf0\x9f\x98\x80", {0xe9, 0x2605, 0x1f600}},
        {"\xc3", {0xfffd}},                  // cut short
        {"\xc3(", {0xfffd, '('}},            // not a continuation
        {"\xc0\xaf", {0xfffd, 0xfffd}},      // overlong
        {"\xed\xa0\x80", {0xfffd, 0xfffd, 0xfffd}},  // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        std::string_view s(c.s);
        std::vector<char32_t> got;
        // NextCodepoint moves i forward itself, so the loop has no step of its own. It has to move
        // on for broken bytes as well, or the loop would not end.
        for (std::size_t i = 0; i < s.size();) got.push_back(NextCodepoint(s, i));
        EXPECT_EQ(got, c.cps);
    }
}

// Adds nothing to the fixture; it sets the tests that need a canvas apart from the plain font
// tests.
class TextElement : public uitest::UiFixture {};

TEST_F(TextElement, TheAtlasIsBakedOnceForEveryTextAndSize) {
    ASSERT_TRUE(Regular());
    ASSERT_TRUE(Font::DefaultBold());
    // Both atlases are fetched before the count is read, so a bake that happens only while drawing
    // would show up as a difference at the end.
    std::set<const OverlayImage*> atlases{Font::Default()->atlas().get(), Font::DefaultBold()->atlas().get()};
    const int bakes = Font::atlasBakeCount();
    std::vector<Text*> texts;
    for (int i = 0; i < 12; ++i) {
        // The sizes run from 8 to 140 in steps of 12, far enough apart to show up any atlas made
        // for one size alone.
        Text& t = ui::CreateText(canvas(), "t", "<b>Row</b> " + std::to_string(i), 8.f + 12.f * i);
        t.rectTransform()->anchoredPosition = {0, -500.f + 80.f * i};
        texts.push_back(&t);
    }
    // Scaling makes the glyphs larger on the screen without changing the font size, which must not
    // lead to a new bake either.
    texts[3]->transform().SetLocalScale(Vec3(3));
    for (int frame = 0; frame < 3; ++frame) {
        for (Text* t : texts) t->SetText("<color=orange>" + std::to_string(frame) + "</color> 12.34%");
        ui->BuildOverlay();
        const OverlayDrawList& list = CurrentOverlay();
        ASSERT_FALSE(list.batches.empty());
        // A batch with any other image would mean that some text was drawn from an atlas of its
        // own.
        for (const OverlayBatch& b : list.batches) EXPECT_TRUE(atlases.count(b.image.get()));
    }
    EXPECT_EQ(Font::atlasBakeCount(), bakes);
    // Still the first version after three frames of changing text, so its pixels were not renewed
    // along the way.
    EXPECT_EQ(Font::Default()->atlas()->version, 1u);
    EXPECT_EQ(Font::Default()->atlas()->channels, 1);
}

TEST_F(TextElement, AlignsTheBlockInItsRect) {
    ASSERT_TRUE(Regular());
    RectTransform& rt = Element("label");
    rt.Place({0, 0}, {0, 0}, {0, 0}, {600, 300});
    Text& t = rt.gameObject().AddComponent<Text>();
    t.fontSize = 40;
    t.SetText("Best 97.25%\nLevel 4");
    const Rect box = rt.rect();
    // The size of the block does not depend on the alignment, so it is read once and compared in
    // every case.
    const Vec2 need = t.preferredSize();
    struct Case {
        TextAnchor anchor;
        int col, row;  // 0 left/top, 1 centre/middle, 2 right/bottom
    };
    const Case cases[] = {{TextAnchor::UpperLeft, 0, 0},  {TextAnchor::UpperCenter, 1, 0}, {TextAnchor::UpperRight, 2, 0},
                          {TextAnchor::MiddleLeft, 0, 1}, {TextAnchor::MiddleCenter, 1, 1}, {TextAnchor::MiddleRight, 2, 1},
                          {TextAnchor::LowerLeft, 0, 2},  {TextAnchor::LowerCenter, 1, 2}, {TextAnchor::LowerRight, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        t.alignment = c.anchor;
        // LayOut can be called directly with a rect and a size, so the nine alignments need no
        // drawing.
        TextLayoutResult r = t.LayOut(box, 40);
        EXPECT_EQ(r.lines, 2);
        EXPECT_NEAR(r.size.x, need.x, 1e-3);
        EXPECT_NEAR(r.size.y, need.y, 1e-3);
        // The box around the glyph quads, as opposed to r.size, which is the size of the whole
        // text block.
        Rect ink = GlyphBounds(r);
        // Ink sits inside the block, give or take the side bearings.
        const float slack = 6;
        if (c.col == 0) {
            EXPECT_NEAR(ink.min.x, box.min.x, slack);
        }
        if (c.col == 1) {
            EXPECT_NEAR(ink.center().x, box.center().x, slack);
        }
        if (c.col == 2) {
            EXPECT_NEAR(ink.max.x, box.max.x, slack);
        }
        if (c.row == 0) {
            // The top of the rect is max.y, since y counts up. The slack is wider than sideways
            // because the block reaches from the highest ascender to the lowest descender, and
            // these letters need not fill it.
            EXPECT_NEAR(ink.max.y, box.max.y, slack + 4);
        }
        if (c.row == 1) {
            EXPECT_NEAR(ink.center().y, box.center().y, slack + 6);
        }
        if (c.row == 2) {
            EXPECT_NEAR(ink.min.y, box.min.y, slack + 4);
        }
        // Whatever the alignment, the ink may stick out sideways by no more than two pixels.
        EXPECT_GE(ink.min.x, box.min.x - 2);
        EXPECT_LE(ink.max.x, box.max.x + 2);
    }
}

TEST_F(TextElement, WrapsAtSpacesToFitTheWidth) {
    auto f = Regular();
    ASSERT_TRUE(f);
    RectTransform& rt = Element("wrapped");
    // Just wide enough for these two words, with one pixel to spare so that rounding cannot push
    // the second one onto the next line.
    const float w = f->Measure("alpha beta", 30).x + 1;
    rt.Place({.5f, .5f}, {.5f, .5f}, {0, 0}, {w, 400});
    Text& t = rt.gameObject().AddComponent<Text>();
    t.fontSize = 30;
    t.wrap = true;
    t.SetText("alpha beta alpha  beta x");
    TextLayoutResult r = t.LayOut(rt.rect(), 30);
    EXPECT_EQ(r.lines, 3) << "alpha beta / alpha  beta / x";
    EXPECT_LE(r.size.x, w + 1e-3);
    // Three lines: one font size plus two line heights. The preferred height therefore takes the
    // wrapping into account.
    EXPECT_NEAR(t.preferredHeight(), 30 + 2 * f->LineHeight(30), 1e-3);
    // A word longer than the line is cut where it overflows.
    rt.sizeDelta.x = 7.5f * f->Advance('m', 30);
    // The rect is now seven and a half letters wide, so seven fit on a line and twenty letters
    // need 7 + 7 + 6.
    t.SetText(std::string(20, 'm'));
    r = t.LayOut(rt.rect(), 30);
    EXPECT_EQ(r.lines, 3) << "7 + 7 + 6";
    // Cutting the word must not lose a letter or add a hyphen.
    EXPECT_EQ(r.glyphs.size(), 20u);
    t.wrap = false;
    // Without wrapping the text stays on one line and may run past its rect.
    EXPECT_EQ(t.LayOut(rt.rect(), 30).lines, 1);
    EXPECT_NEAR(t.preferredWidth(), 20 * f->Advance('m', 30), 1e-2);
}

TEST_F(TextElement, DrawsColourSpansAndFadesThemWithTheText) {
    ASSERT_TRUE(Regular());
    Text& t = ui::CreateText(canvas(), "popup", "<color=red>+5</color>x", 40, Color(1, 1, 1, 0.5f));
    // The tags are left out of the measure, so the width is that of the three visible letters.
    EXPECT_NEAR(t.preferredWidth(), Font::Default()->Measure("+5x", 40).x, 1e-3) << "tags take no room";
    ui->BuildOverlay();
    const OverlayDrawList& list = CurrentOverlay();
    // Four vertices for each of the three glyphs. The colour checks and the indexing below rely on
    // this.
    ASSERT_EQ(list.vertices.size(), 12u) << "three glyph quads";
    // Vertices 0, 4 and 8 begin the quads of '+', '5' and 'x'. A tag's colour replaces the text's
    // own, but the alphas multiply: 1 * 0.5 = 0.5 for the red ones.
    EXPECT_EQ(list.vertices[0].color, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(list.vertices[4].color, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(list.vertices[8].color, Color(1, 1, 1, 0.5f));
    // The glyphs sit inside the text's rect on the screen, left to right.
    Rect screen = t.rectTransform()->screenRect();
    // A glyph quad may reach slightly past the rect, so a few pixels are allowed at the sides and
    // one at the top and bottom.
    for (const OverlayVertex& v : list.vertices) {
        EXPECT_GE(v.position.x, screen.min.x - 3);
        EXPECT_LE(v.position.x, screen.max.x + 3);
        EXPECT_GE(v.position.y, screen.min.y - 1);
        EXPECT_LE(v.position.y, screen.max.y + 1);
        EXPECT_GE(v.uv.x, 0);
        EXPECT_LE(v.uv.x, 1);
    }
    EXPECT_LT(list.vertices[0].position.x, list.vertices[8].position.x);
    // Plain text mode shows the tags.
    t.richText = false;
    // The text also ends in an 'x' that is not in the measured string, so its width can only be
    // larger.
    EXPECT_GT(t.preferredWidth(), Font::Default()->Measure("<color=red>+5</color>", 40).x - 1e-3);
    // Invisible or empty: nothing drawn.
    t.SetAlpha(0);
    ui->BuildOverlay();
    // The overlay is fetched again after the rebuild, so this sees the new list.
    EXPECT_TRUE(CurrentOverlay().vertices.empty());
}

TEST_F(TextElement, ImagesDrawTheirShapeOverTheirRect) {
    Image& plain = ui::CreateImage(canvas(), "plain", Color(0.2f, 0.4f, 0.6f, 1));
    plain.rectTransform()->Place({0, 0}, {0, 0}, {10, 20}, {100, 50});
    Image& disc = ui::CreateImage(canvas(), "stick", Color(1, 1, 1, 0.4f), ImageShape::Disc);
    Image& panel = ui::CreateImage(canvas(), "row", Color::Black(), ImageShape::RoundedRectangle);
    // With a corner radius of 20 this leaves a middle of 260 x 20, so none of the nine pieces is
    // empty.
    panel.rectTransform()->sizeDelta = {300, 60};
    panel.cornerRadius = 20;
    ui->BuildOverlay();
    const OverlayDrawList& list = CurrentOverlay();
    // The images are drawn in the order they were created: four vertices for the plain one, four
    // for the disc, and nine quads for the rounded panel, 44 in all.
    ASSERT_EQ(list.vertices.size(), 4u + 4u + 9u * 4u);
    // Vertex 0 is the bottom-left corner and vertex 2 the one opposite: (10 + 100, 20 + 50).
    EXPECT_EQ(list.vertices[0].position, Vec2(10, 20));
    EXPECT_EQ(list.vertices[2].position, Vec2(110, 70));
    EXPECT_EQ(list.vertices[0].color, plain.GetColor());
    EXPECT_EQ(list.batches[0].image, nullptr) << "a plain rectangle needs no image";
    // Compares the pointers, so asking for the same shape again has to return the same image.
    EXPECT_EQ(list.batches[1].image, ShapeImage(ImageShape::Disc));
    EXPECT_EQ(list.vertices[4].color, disc.GetColor());
    Rect bounds = panel.rectTransform()->screenRect();
    // The panel's vertices start at 8, after the two single quads. None of its nine pieces may
    // stick out of the rect.
    for (std::size_t i = 8; i < list.vertices.size(); ++i) EXPECT_TRUE(bounds.Contains(list.vertices[i].position));

    // The disc is solid in the middle and empty in the corners.
    auto img = ShapeImage(ImageShape::Disc);
    // One byte for each pixel, row after row: 0 is empty and 255 is solid.
    auto at = [&](int col, int row) { return img->pixels[row * img->width + col]; };
    EXPECT_EQ(at(img->width / 2, img->height / 2), 255);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(img->width - 1, img->height - 1), 0);
    // The middles of the bottom and the left edge match, so the disc is no wider than it is high.
    EXPECT_EQ(at(img->width / 2, 0), at(0, img->height / 2)) << "round";
    auto arrow = ShapeImage(ImageShape::Arrow);
    EXPECT_EQ(arrow->pixels[(arrow->height / 2) * arrow->width + arrow->width - 8], 255) << "the tip points along +x";
    // The same column, but near the bottom row: already empty there, so the arrow narrows towards
    // its tip.
    EXPECT_EQ(arrow->pixels[2 * arrow->width + arrow->width - 8], 0);
    // The dart points up (rows count up the screen) and has a notch in its back.
    auto dart = ShapeImage(ImageShape::Dart);
    auto dartAt = [&](int col, int row) { return dart->pixels[row * dart->width + col]; };
    EXPECT_EQ(dartAt(dart->width / 2, dart->height - 8), 255) << "the tip";
    EXPECT_EQ(dartAt(dart->width / 2, 20), 0) << "the notch";
    EXPECT_EQ(dartAt(20, 20), 255) << "a wing";
    // Column width - 21 mirrors column 20, since the last column is width - 1.
    EXPECT_EQ(dartAt(dart->width - 21, 20), 255) << "the other wing";
    EXPECT_EQ(dartAt(8, dart->height - 8), 0);
}

}  // namespace
