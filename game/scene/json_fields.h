#pragma once
// Reads designer settings out of a JSON document, checking every field.
//
// Each getter names a field by its dotted path ("player.speed"); a missing,
// mistyped or out-of-range field records one error naming the file, the
// field and the problem, and the getter returns the fallback so reading can
// go on. After reading, fields present in the file but never asked for are
// reported as unknown (a misspelt name would otherwise be ignored).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace Kestrelbay::Gameplay {

class JsonFields {
public:
    JsonFields(const nlohmann::json& root, std::string fileName);

    int Int(const std::string& path, int min, int max, int fallback = 0);
    float Float(const std::string& path, float min, float max, float fallback = 0);
    bool Bool(const std::string& path, bool fallback = false);
    std::string String(const std::string& path, std::size_t minLength = 0);
    // "#rrggbb", "#rrggbbaa" or [r, g, b] / [r, g, b, a] with channels in 0..1.
    engine::Color Color(const std::string& path);
    engine::Vec2 Vec2(const std::string& path, float min, float max);
    engine::Vec3 Vec3(const std::string& path, float min, float max);
    // Lists of at least minCount and at most maxCount entries.
    std::vector<std::string> Strings(const std::string& path, std::size_t minCount, std::size_t maxCount = 1000);
    std::vector<engine::Color> Colors(const std::string& path, std::size_t minCount, std::size_t maxCount = 1000);
    // A list of layer numbers 0..31 as a 32-bit mask.
    std::uint32_t LayerMask(const std::string& path);

    // Reports fields nobody asked for. Call once, after reading everything.
    void CheckUnknown();

    bool ok() const { return !error_; }
    // The first problem, as one line: "FILE: field 'PATH': PROBLEM".
    const std::string& error() const { return *error_; }

private:
    const nlohmann::json* Find(const std::string& path);
    void Fail(const std::string& path, const std::string& problem);
    std::optional<engine::Color> ParseColor(const nlohmann::json& v) const;
    void CollectLeaves(const nlohmann::json& node, const std::string& prefix, std::vector<std::string>& out) const;

    const nlohmann::json& root_;
    std::string file_;
    std::set<std::string> asked_;
    std::optional<std::string> error_;
};

// Shows a JSON value briefly for an error message.
std::string Describe(const nlohmann::json& v);

// Limits on a designer file before it is parsed. The scene file is a few
// kilobytes and a few levels deep; anything far beyond is not one.
inline constexpr std::size_t kMaxDesignerFileBytes = 1 << 20;
inline constexpr int kMaxDesignerFileDepth = 32;

// Parses a designer file's text: one line naming the file and the problem
// when it is too large, nested too deep, not JSON, or has a key twice in one
// object (which JSON readers would quietly take last-wins); else the
// document.
std::variant<nlohmann::json, std::string> ParseDesignerJson(std::string_view text, const std::string& fileName);

// Reads a designer file into `text`: only a regular file, of at most
// kMaxDesignerFileBytes (a device or a pipe would never end or never come).
// Otherwise false, with one line naming the file and the problem in `error`.
bool ReadDesignerFile(const std::string& path, std::string& text, std::string& error);

}  // namespace Kestrelbay::Gameplay
