#pragma once
// Colour tags in UI strings.
//
//   "Area <color=#ffd200>42.50%</color>"   "<color=red>3</color> left"
//
// Understood: <color=NAME>, <color=#rrggbb>, <color=#rrggbbaa> (also #rgb,
// #rgba; the value may be quoted) closed by </color>, nesting freely, and
// <b>...</b> for bold. Names: red, green, blue, yellow, white, black,
// orange, grey/gray, cyan, magenta, purple, lime, and a few more (case does
// not matter). Anything else that looks like a tag -- an unknown name, a
// bad colour, a closing tag without its opening one, an opening tag never
// closed, tags crossing each other -- stays in the text as written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct TextSpan {
    std::string text;  // UTF-8, tags removed
    // The colour of the innermost <color> tag around it; none: the
    // element's own colour.
    std::optional<Color> color;
    bool bold = false;

    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// Splits a string into runs of one style. Adjacent runs of the same style
// are merged; empty runs are dropped.
std::vector<TextSpan> ParseRichText(std::string_view source);

// A colour name or #hex value as used in the tags.
std::optional<Color> ParseColorValue(std::string_view value);

// The string with the tags that ParseRichText would take out removed.
std::string StripRichText(std::string_view source);

}  // namespace engine
