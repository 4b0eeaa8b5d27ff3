/*
 * Turns settings text into checked entries plus a list of problems, and a settings map back into
 * text. Parsing first passes gates for size, nesting, JSON syntax and an object root, and a
 * failure at one of them ends the work with a single problem. After that, a bad member or entry
 * only adds a problem and reading goes on. Values go through the reader for their section, then
 * through CheckSetting, which applies the key's rule.
 */
#include "engine/platform/settings_store_format.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace engine {

using Json = nlohmann::json;

namespace {

constexpr int kFormat = 1;
// Nothing the game keeps nests; a deeper text is junk. The limit also keeps
// the parser's work small.
constexpr int kMaxDepth = 8;

const SettingsRule* FindRule(std::string_view key, const SettingsRules& rules) {
    for (const SettingsRule& r : rules)
        if (r.key == key) return &r;
    return nullptr;
}

std::optional<std::int32_t> ReadInt(const Json& j) {
    if (j.is_number_unsigned()) {
        // The library counts unsigned numbers as integers too, so they are handled first:
        // 18446744073709551615 fetched as int64 would become -1 and pass the range check below.
        const auto v = j.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::int32_t>(v);
    } else if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(v);
    }
    return std::nullopt;
}

std::optional<float> ReadFloat(const Json& j) {
    if (!j.is_number()) return std::nullopt;
    const double v = j.get<double>();
    // Checked before the cast, because converting a double beyond float's range is undefined. 1e39
    // is refused, while a whole number such as 42 is accepted as 42.0.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

// Deeper than kMaxDepth anywhere, counting brackets outside strings.
bool TooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the escaped character keeps an escaped quote from ending the string, which
            // would make brackets in the rest of it count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> CheckSetting(std::string_view key, const SettingsValue& value,
                                        const SettingsRules& rules) {
    const float* f = std::get_if<float>(&value);
    // Tested before the rule lookup so that it covers keys without a rule, and because NaN would
    // pass the bounds test: both comparisons with it are false.
    if (f && !std::isfinite(*f)) return fmt::format("\"{}\" is not a finite number", key);
    const SettingsRule* rule = FindRule(key, rules);
    if (!rule) return std::nullopt;
    const bool wantFloat = rule->kind == SettingsRule::Kind::Float;
    if (wantFloat != (f != nullptr))
        return fmt::format("\"{}\" must be {}", key, wantFloat ? "a float" : "an int");
    const double v = f ? double(*f) : double(std::get<std::int32_t>(value));
    if (v < rule->min || v > rule->max)
        return fmt::format("\"{}\" is {}, out of range {}..{}", key, v, rule->min, rule->max);
    return std::nullopt;
}

ParsedSettings ParseSettingsText(std::string_view text, const SettingsRules& rules) {
    ParsedSettings out;
    if (text.size() > kMaxSettingsTextBytes) {
        out.problems.push_back(fmt::format("{} bytes, too large", text.size()));
        return out;
    }
    if (TooDeep(text)) {
        out.problems.push_back("nested too deep");
        return out;
    }
    const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        out.problems.push_back("not valid JSON");
        return out;
    }
    if (!root.is_object()) {
        out.problems.push_back("not a JSON object");
        return out;
    }
    // Shared by both sections. The ints are read first, so a key in both keeps its int and the
    // float is reported; the key counts as taken even when its int was refused.
    std::unordered_set<std::string> taken;
    auto readSection = [&](const char* name, auto read, const char* expected) {
        auto it = root.find(name);
        if (it == root.end()) return;
        if (!it->is_object()) {
            out.problems.push_back(fmt::format("\"{}\" is not an object", name));
            return;
        }
        for (const auto& [key, value] : it->items()) {
            if (!taken.insert(key).second) {
                out.problems.push_back(fmt::format("\"{}\" is both an int and a float", key));
            } else if (auto v = read(value)) {
                // Also catches a key in the wrong section: a key whose rule says Float, found
                // under "ints", fails the kind test here.
                if (auto problem = CheckSetting(key, SettingsValue(*v), rules))
                    out.problems.push_back(std::move(*problem));
                else
                    out.entries.emplace_back(key, *v);
            } else {
                out.problems.push_back(fmt::format("{}.\"{}\" is not {}", name, key, expected));
            }
        }
    };
    for (const auto& [member, value] : root.items()) {
        if (member == "format") {
            // The type test comes first because get would throw on a string. A wrong format is
            // only reported, and both sections are still read.
            if (!(value.is_number_integer() && value.get<std::int64_t>() == kFormat))
                out.problems.push_back(fmt::format("unknown format {}", value.dump()));
        } else if (member != "ints" && member != "floats") {
            out.problems.push_back(fmt::format("unknown member \"{}\"", member));
        }
    }
    readSection("ints", ReadInt, "a 32-bit integer");
    readSection("floats", ReadFloat, "a finite float");
    return out;
}

std::string FormatSettingsText(const SettingsMap& values) {
    Json ints = Json::object();
    Json floats = Json::object();
    // Floats are stored as doubles, so 0.1f is written as 0.10000000149011612 and casts back to
    // the same float. Values must be finite: the library writes NaN as null, which ReadFloat
    // refuses.
    for (const auto& [key, value] : values) {
        if (const auto* i = std::get_if<std::int32_t>(&value))
            ints[key] = *i;
        else
            floats[key] = std::get<float>(value);
    }
    Json root = {{"format", kFormat}, {"ints", std::move(ints)}, {"floats", std::move(floats)}};
    // Key bytes that are not valid UTF-8 become the replacement character, where the default
    // handler would throw.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string DescribeProblems(const std::vector<std::string>& problems) {
    if (problems.empty()) return {};
    std::string s = problems.front();
    if (problems.size() > 1)
        s += fmt::format(" and {} more problem{}", problems.size() - 1, problems.size() > 2 ? "s" : "");
    return s;
}

}  // namespace engine
