#pragma once
// The settings file's text and the checks on what it holds, shared by every
// store that keeps the settings (the file on disk, the browser's storage), so
// that all of them write the same text and refuse the same values:
//
//   { "format": 1, "ints": { "CurrentLevel": 3 }, "floats": { "BestAreaPercent": 42.5 } }
//
// A key may come with a rule: which kind it holds and its bounds. A key
// without a rule takes any 32-bit int or any finite float of its section.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

using SettingsValue = std::variant<std::int32_t, float>;
using SettingsMap = std::map<std::string, SettingsValue, std::less<>>;

struct SettingsRule {
    enum class Kind { Int, Float };
    std::string key;
    Kind kind = Kind::Int;
    double min = 0, max = 0;  // both allowed
};
using SettingsRules = std::vector<SettingsRule>;

// Far above anything the game writes; a bigger text is junk, not settings.
inline constexpr std::size_t kMaxSettingsTextBytes = 1 << 20;

// Why `value` may not be kept under `key`, or nothing when it may: a float
// that is not finite, the other kind than the key's rule says, or a value
// outside its bounds.
std::optional<std::string> CheckSetting(std::string_view key, const SettingsValue& value,
                                        const SettingsRules& rules);

// What a settings text holds: every entry that could be read and passes its
// checks, and one problem for everything else (not JSON, unknown members,
// entries of the wrong type, out of range, or in both sections). A text with
// problems is damaged; its entries are what can still be saved from it.
struct ParsedSettings {
    std::vector<std::pair<std::string, SettingsValue>> entries;
    std::vector<std::string> problems;
};
ParsedSettings ParseSettingsText(std::string_view text, const SettingsRules& rules);

// The text of a settings file holding `values`, ending with a newline.
std::string FormatSettingsText(const SettingsMap& values);

// The first problem, and how many more there were, as one line.
std::string DescribeProblems(const std::vector<std::string>& problems);

}  // namespace engine
