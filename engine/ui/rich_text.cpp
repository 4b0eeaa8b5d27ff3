/*
 * Turns a tagged string into runs of text with one colour and weight. Tokenize() cuts the source
 * into text and recognised tags, then marks the tags that pair up properly. ParseRichText() walks
 * those tokens with a stack of colours and a bold depth, and StripRichText() joins the text of the
 * resulting spans. Tokens only view the source, which must stay alive during the parse; the spans
 * own their text.
 */
#include "engine/ui/rich_text.h"

#include <cctype>
#include <cstdint>

namespace engine {

namespace {

struct NamedColor {
    const char* name;
    std::uint32_t rgb;
};

// Packed as 0xrrggbb. Note that green is the half-bright 0x008000, while full green is lime.
constexpr NamedColor kNames[] = {
    {"red", 0xff0000},     {"green", 0x008000},  {"blue", 0x0000ff},    {"yellow", 0xffff00},
    {"white", 0xffffff},   {"black", 0x000000},  {"orange", 0xffa500},  {"grey", 0x808080},
    {"gray", 0x808080},    {"cyan", 0x00ffff},   {"magenta", 0xff00ff}, {"purple", 0x800080},
    {"lime", 0x00ff00},    {"aqua", 0x00ffff},   {"fuchsia", 0xff00ff}, {"brown", 0xa52a2a},
    {"maroon", 0x800000},  {"navy", 0x000080},   {"olive", 0x808000},   {"teal", 0x008080},
    {"silver", 0xc0c0c0},  {"darkblue", 0x0000a0}, {"lightblue", 0xadd8e6}, {"pink", 0xffc0cb},
};

// The casts matter: a UTF-8 byte can be negative as a plain char, and std::tolower is undefined
// for such values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

enum class TokenKind { Text, OpenColor, CloseColor, OpenBold, CloseBold };

struct Token {
    TokenKind kind = TokenKind::Text;
    // Includes the angle brackets, so a tag left unmatched can be put back exactly as written.
    std::string_view raw;
    Color color;
    bool matched = false;
};

bool IsOpen(TokenKind k) { return k == TokenKind::OpenColor || k == TokenKind::OpenBold; }
// Meaningful for opening kinds only; anything but OpenColor yields CloseBold.
TokenKind Closer(TokenKind open) { return open == TokenKind::OpenColor ? TokenKind::CloseColor : TokenKind::CloseBold; }

// What a "<...>" is, if it is a tag we understand.
bool ClassifyTag(std::string_view inner, Token& tok) {
    if (EqualsNoCase(inner, "b")) {
        tok.kind = TokenKind::OpenBold;
        return true;
    }
    if (EqualsNoCase(inner, "/b")) {
        tok.kind = TokenKind::CloseBold;
        return true;
    }
    if (EqualsNoCase(inner, "/color")) {
        tok.kind = TokenKind::CloseColor;
        return true;
    }
    // The size test demands at least one character of value. The tag itself is not trimmed, so a
    // space inside the brackets before or after b makes it plain text, while spaces around a
    // colour value are accepted.
    if (inner.size() > 6 && EqualsNoCase(inner.substr(0, 6), "color=")) {
        if (auto c = ParseColorValue(inner.substr(6))) {
            tok.kind = TokenKind::OpenColor;
            tok.color = *c;
            return true;
        }
    }
    return false;
}

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> tokens;
    std::size_t textStart = 0, i = 0;
    auto flushText = [&](std::size_t end) {
        if (end <= textStart) return;
        Token t;
        t.raw = s.substr(textStart, end - textStart);
        tokens.push_back(t);
    };
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        std::size_t close = s.find('>', i + 1);
        std::size_t nextOpen = s.find('<', i + 1);
        // If another '<' comes before the next '>', this one cannot start a tag. In "1 < 2"
        // followed by a bold tag, the first sign stays text and the scan still finds the tag.
        if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) {
            ++i;  // a lone '<': plain text
            continue;
        }
        Token tag;
        tag.raw = s.substr(i, close + 1 - i);
        if (ClassifyTag(s.substr(i + 1, close - i - 1), tag)) {
            flushText(i);
            tokens.push_back(tag);
            textStart = close + 1;
        }
        // For an unknown tag textStart has not moved, so the tag goes out as part of the
        // surrounding text token.
        i = close + 1;
    }
    flushText(s.size());

    // Pair the tags: a closing tag must close the innermost open one; the
    // rest stays as text.
    std::vector<std::size_t> open;
    // A closer that does not fit the innermost opener is left unmatched and pops nothing. For the
    // tags color, b, /color, /b in that order, /color meets b and fails, then /b closes b; the two
    // colour tags stay as text.
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        TokenKind kind = tokens[k].kind;
        if (kind == TokenKind::Text) continue;
        if (IsOpen(kind)) {
            open.push_back(k);
        } else if (!open.empty() && Closer(tokens[open.back()].kind) == kind) {
            tokens[open.back()].matched = true;
            tokens[k].matched = true;
            open.pop_back();
        }
    }
    return tokens;
}

}  // namespace

std::optional<Color> ParseColorValue(std::string_view value) {
    value = Trim(value);
    // The size test stops a lone quote character from counting as both its opening and closing
    // quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = Trim(value.substr(1, value.size() - 2));
    if (value.empty()) return std::nullopt;
    if (value.front() == '#') {
        std::string_view hex = value.substr(1);
        for (char c : hex)
            if (HexDigit(c) < 0) return std::nullopt;
        // Alpha starts at 255, so the forms with three or six digits come out opaque.
        int ch[4] = {0, 0, 0, 255};
        if (hex.size() == 3 || hex.size() == 4) {
            // Times 17 doubles the digit, as 8 becomes 136, which is 0x88, and f becomes 255.
            for (std::size_t k = 0; k < hex.size(); ++k) ch[k] = HexDigit(hex[k]) * 17;
        } else if (hex.size() == 6 || hex.size() == 8) {
            for (std::size_t k = 0; k < hex.size() / 2; ++k) ch[k] = HexDigit(hex[2 * k]) * 16 + HexDigit(hex[2 * k + 1]);
        } else {
            return std::nullopt;
        }
        return Color(ch[0] / 255.f, ch[1] / 255.f, ch[2] / 255.f, ch[3] / 255.f);
    }
    for (const NamedColor& n : kNames)
        if (EqualsNoCase(value, n.name))
            return Color(((n.rgb >> 16) & 0xff) / 255.f, ((n.rgb >> 8) & 0xff) / 255.f, (n.rgb & 0xff) / 255.f, 1.f);
    return std::nullopt;
}

std::vector<TextSpan> ParseRichText(std::string_view source) {
    std::vector<TextSpan> spans;
    std::vector<Color> colors;
    // A depth rather than a flag, so closing an inner bold tag leaves the outer one in force.
    int boldDepth = 0;
    auto append = [&](std::string_view text) {
        if (text.empty()) return;
        std::optional<Color> c;
        if (!colors.empty()) c = colors.back();
        bool bold = boldDepth > 0;
        // Unmatched tags arrive as separate tokens; merging here joins them to the neighbouring
        // text when the style is the same.
        if (!spans.empty() && spans.back().color == c && spans.back().bold == bold)
            spans.back().text.append(text);
        else
            spans.push_back({std::string(text), c, bold});
    };
    for (const Token& t : Tokenize(source)) {
        if (t.kind == TokenKind::Text || !t.matched) {
            append(t.raw);
            continue;
        }
        // Only matched tags get here, and pairs are properly nested, so pop_back() never meets an
        // empty stack and boldDepth never drops below zero.
        switch (t.kind) {
            case TokenKind::OpenColor: colors.push_back(t.color); break;
            case TokenKind::CloseColor: colors.pop_back(); break;
            case TokenKind::OpenBold: ++boldDepth; break;
            case TokenKind::CloseBold: --boldDepth; break;
            case TokenKind::Text: break;
        }
    }
    return spans;
}

std::string StripRichText(std::string_view source) {
    std::string out;
    for (const TextSpan& s : ParseRichText(source)) out += s.text;
    return out;
}

}  // namespace engine
