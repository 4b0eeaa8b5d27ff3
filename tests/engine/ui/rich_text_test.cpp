/*
 * Checks the parser that turns text with colour and bold tags into a list of styled spans. One
 * table holds sources with the spans they should give, and another holds broken tags that must
 * come back unchanged as plain text. The last test covers the colour values a tag may carry, by
 * name or in hex. Nothing here needs a scene or a font.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/ui/rich_text.h"

using namespace engine;

namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kLime{0, 1, 0, 1};
// A span outside any colour tag has no colour at all, which is not the same as being white.
const std::optional<Color> kNone;

// Used for failure messages, so that a wrong split can be read at a glance. Colours are printed as
// four numbers from 0 to 1.
std::string Describe(const std::vector<TextSpan>& spans) {
    std::string s;
    for (const TextSpan& t : spans) {
        s += "[" + t.text + (t.bold ? " bold" : "");
        if (t.color)
            s += std::string(" ") + std::to_string(t.color->r) + "," + std::to_string(t.color->g) + "," + std::to_string(t.color->b) +
                 "," + std::to_string(t.color->a);
        s += "]";
    }
    return s;
}

struct ParseCase {
    const char* source;
    std::vector<TextSpan> spans;
};

TEST(RichText, SplitsTextIntoStyledSpans) {
    // Some rules the rows pin down: an empty source gives no spans, closing an inner colour brings
    // the outer one back, neighbours with the same style join into one span ("ab"), and a tag pair
    // around nothing leaves no span. Short hex doubles each digit, so f00 is ff0000, and a last
    // pair of eight digits is the alpha: 80 is 128 / 255.
    const ParseCase cases[] = {
        {"", {}},
        {"plain 42.50%", {{"plain 42.50%", kNone, false}}},
        {"a<color=red>b</color>c", {{"a", kNone, false}, {"b", kRed, false}, {"c", kNone, false}}},
        {"<color=#00ff00>x</color>", {{"x", kLime, false}}},
        {"<color=#FF000080>x</color>", {{"x", Color(1, 0, 0, 128 / 255.f), false}}},
        {"<color=#f00>x</color>", {{"x", kRed, false}}},
        {"<COLOR=Red>x</COLOR>", {{"x", kRed, false}}},
        {"<color=\"blue\">x</color>", {{"x", kBlue, false}}},
        {"<color=red>a<color=blue>b</color>c</color>d",
         {{"a", kRed, false}, {"b", kBlue, false}, {"c", kRed, false}, {"d", kNone, false}}},
        {"<b>Top</b> 3", {{"Top", kNone, true}, {" 3", kNone, false}}},
        {"<color=red><b>x</b>y</color>", {{"x", kRed, true}, {"y", kRed, false}}},
        {"<color=red></color>z", {{"z", kNone, false}}},
        {"<color=red>a</color><color=red>b</color>", {{"ab", kRed, false}}},
        {"\xe2\x98\x85 <color=red>\xc3\xa9</color>", {{"\xe2\x98\x85 ", kNone, false}, {"\xc3\xa9", kRed, false}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.source);
        auto got = ParseRichText(c.source);
        EXPECT_EQ(got, c.spans) << Describe(got);
    }
}

// An opening tag counts only if its closing tag follows, so each of these comes back as a single
// unstyled span holding the whole source.
TEST(RichText, MalformedTagsStayAsWritten) {
    const char* literal[] = {
        "<color=nope>x</color>",    // unknown colour name
        "<color=#12345>x</color>",  // five hex digits
        "<color=#gg0000>x</color>", // not hex
        "<color=>x</color>",        // no value
        "</color>x",                // closing without opening
        "<color=red>x",             // never closed
        "<i>x</i>",                 // a tag we do not know
        "a < b > c",
        "<<>>",
        "<",
        ">",
        "<color=red",
        "x</b>",
    };
    for (const char* s : literal) {
        SCOPED_TRACE(s);
        auto got = ParseRichText(s);
        // Stops here if the list is empty or split up, since got[0] is read next.
        ASSERT_EQ(got.size(), 1u) << Describe(got);
        EXPECT_EQ(got[0].text, s);
        EXPECT_FALSE(got[0].color);
        EXPECT_FALSE(got[0].bold);
    }
    // Only the broken part stays: a stray '<' before a good tag, tags
    // crossing each other.
    EXPECT_EQ(ParseRichText("<<color=red>x</color>"),
              (std::vector<TextSpan>{{"<", kNone, false}, {"x", kRed, false}}));
    // When </color> comes, the innermost open tag is <b>, so it closes nothing and stays as bold
    // text. That leaves <color=red> never closed, and it too stays as written.
    EXPECT_EQ(ParseRichText("<color=red><b>x</color></b>"),
              (std::vector<TextSpan>{{"<color=red>", kNone, false}, {"x</color>", kNone, true}}));
    // Stripping follows the same rules: tags that work are dropped and the unknown <i> stays.
    EXPECT_EQ(StripRichText("<color=red>a</color><i>b</i>"), "a<i>b</i>");
}

TEST(RichText, KnowsTheNamedColours) {
    struct Named {
        const char* name;
        std::uint32_t rgb;
    };
    const Named names[] = {{"red", 0xff0000},   {"green", 0x008000},  {"blue", 0x0000ff},  {"yellow", 0xffff00},
                           {"white", 0xffffff}, {"black", 0x000000},  {"orange", 0xffa500}, {"grey", 0x808080},
                           {"gray", 0x808080},  {"cyan", 0x00ffff},   {"magenta", 0xff00ff}, {"purple", 0x800080},
                           {"lime", 0x00ff00}};
    for (const Named& n : names) {
        SCOPED_TRACE(n.name);
        auto c = ParseColorValue(n.name);
        ASSERT_TRUE(c);
        // Moves the colour up a byte and adds full alpha: red, 0xff0000, becomes 0xff0000ff.
        EXPECT_EQ(c->ToRgba32(), (n.rgb << 8) | 0xffu);
    }
    // A name has to match as a whole, not just at its start. Hex needs a fitting number of digits,
    // and none or seven will not do.
    EXPECT_FALSE(ParseColorValue("reddish"));
    EXPECT_FALSE(ParseColorValue("#"));
    EXPECT_FALSE(ParseColorValue("#1234567"));
}

}  // namespace
