#include "engine/platform/settings_store.h"

#include "engine/platform/log.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr int kFormat = 1;
// Far above anything the game writes; a bigger file is junk, not settings.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

fs::path WithSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

std::int64_t SystemUnixNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// What could be read from a settings file, and what could not.
struct Parsed {
    std::vector<std::pair<std::string, InMemorySettingsStore::Value>> entries;
    std::vector<std::string> problems;
};

std::optional<std::int32_t> ReadInt(const Json& j) {
    if (j.is_number_unsigned()) {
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
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

Parsed ParseSettings(const std::string& text) {
    Parsed out;
    const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        out.problems.push_back("not valid JSON");
        return out;
    }
    if (!root.is_object()) {
        out.problems.push_back("not a JSON object");
        return out;
    }
    auto readSection = [&](const char* name, auto read, const char* expected) {
        auto it = root.find(name);
        if (it == root.end()) return;
        if (!it->is_object()) {
            out.problems.push_back(fmt::format("\"{}\" is not an object", name));
            return;
        }
        for (const auto& [key, value] : it->items()) {
            const bool taken = std::any_of(out.entries.begin(), out.entries.end(),
                                           [&](const auto& e) { return e.first == key; });
            if (taken) {
                out.problems.push_back(fmt::format("\"{}\" is both an int and a float", key));
            } else if (auto v = read(value)) {
                out.entries.emplace_back(key, *v);
            } else {
                out.problems.push_back(fmt::format("{}.\"{}\" is not {}", name, key, expected));
            }
        }
    };
    for (const auto& [member, value] : root.items()) {
        if (member == "format") {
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

std::string Describe(const std::vector<std::string>& problems) {
    std::string s = problems.front();
    if (problems.size() > 1) s += fmt::format(" and {} more problem{}", problems.size() - 1, problems.size() > 2 ? "s" : "");
    return s;
}

// Writes text to path, flushed and synced. Leaves no file behind on failure.
bool WriteSynced(const fs::path& path, const std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = fmt::format("cannot create {}", path.string());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = fmt::format("cannot write {}", path.string());
        std::error_code ec;
        fs::remove(path, ec);
    }
    return ok;
}

// Makes a rename inside dir durable. Some file systems cannot sync a folder;
// that is not worth failing the save for.
void SyncFolder(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------

std::int32_t InMemorySettingsStore::GetInt(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : 0;
}

void InMemorySettingsStore::SetInt(std::string_view key, std::int32_t value) { Put(std::string(key), value); }

float InMemorySettingsStore::GetFloat(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : 0.f;
}

void InMemorySettingsStore::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        Log::Warn(fmt::format("settings: refused {} for \"{}\": not a finite number", value, key));
        return;
    }
    Put(std::string(key), value);
}

bool InMemorySettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// ---------------------------------------------------------------------------

FileSettingsStore::FileSettingsStore(fs::path file, std::function<std::int64_t()> unixNow)
    : file_(std::move(file)), unixNow_(unixNow ? std::move(unixNow) : SystemUnixNow) {
    try {
        Load();
    } catch (const std::exception& e) {
        // Only running out of memory gets here; carry on with what we have.
        Log::Warn(fmt::format("settings: could not load {}: {}", file_.string(), e.what()));
    }
}

FileSettingsStore::~FileSettingsStore() { Flush(); }

void FileSettingsStore::SetInt(std::string_view key, std::int32_t value) {
    const auto before = values_.values().find(key);
    if (before != values_.values().end() && before->second == InMemorySettingsStore::Value(value)) return;
    values_.SetInt(key, value);
    dirty_ = true;
}

void FileSettingsStore::SetFloat(std::string_view key, float value) {
    const auto before = values_.values().find(key);
    if (before != values_.values().end() && before->second == InMemorySettingsStore::Value(value)) return;
    values_.SetFloat(key, value);  // refuses non-finite values itself
    dirty_ = dirty_ || std::isfinite(value);
}

void FileSettingsStore::DeleteAll() {
    values_.DeleteAll();
    dirty_ = true;
}

bool FileSettingsStore::Flush() {
    if (!dirty_) return !readOnly_;
    try {
        return Write();
    } catch (const std::exception& e) {
        Log::Warn(fmt::format("settings: could not save {}: {}", file_.string(), e.what()));
        return false;
    }
}

void FileSettingsStore::Load() {
    std::error_code ec;
    const fs::file_status status = fs::status(file_, ec);
    if (status.type() == fs::file_type::not_found) return;
    if (ec || status.type() != fs::file_type::regular) {
        readOnly_ = true;
        Log::Warn(fmt::format("settings: cannot use {} ({}); settings will not be saved this run", file_.string(),
                              ec ? ec.message() : std::string("not a regular file")));
        return;
    }

    std::vector<std::string> problems;
    std::string text;
    const std::uintmax_t size = fs::file_size(file_, ec);
    if (!ec && size > kMaxFileBytes) {
        problems.push_back(fmt::format("{} bytes, too large", size));
    } else {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream buffer;
        if (in) buffer << in.rdbuf();
        if (!in || in.bad()) {
            readOnly_ = true;
            Log::Warn(fmt::format("settings: cannot read {}; settings will not be saved this run", file_.string()));
            return;
        }
        text = std::move(buffer).str();
    }

    if (problems.empty()) {
        Parsed parsed = ParseSettings(text);
        for (auto& [key, value] : parsed.entries) values_.Put(std::move(key), value);
        problems = std::move(parsed.problems);
    }
    if (problems.empty()) return;

    // Damaged: keep the file for a person to look at, under a name no other
    // moved-aside file has.
    const std::string stem = fmt::format("{}.corrupt-{}", file_.string(), unixNow_());
    fs::path aside = stem;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) && n < 10000; ++n) aside = fmt::format("{}-{}", stem, n);
    const std::size_t kept = values_.values().size();
    const std::string outcome = kept == 0 ? std::string("started from defaults")
                                          : fmt::format("kept {} readable entr{}", kept, kept == 1 ? "y" : "ies");
    fs::rename(file_, aside, ec);
    if (ec) {
        // Saving over it would lose it for good; better to save nothing.
        readOnly_ = true;
        Log::Warn(fmt::format("settings: {} is damaged ({}); could not move it aside to {} ({}), {}, "
                              "settings will not be saved this run",
                              file_.string(), Describe(problems), aside.string(), ec.message(), outcome));
        return;
    }
    movedAside_ = aside;
    dirty_ = kept > 0;  // write the readable entries back
    Log::Warn(fmt::format("settings: {} is damaged ({}); moved it to {} and {}", file_.string(), Describe(problems),
                          aside.string(), outcome));
}

bool FileSettingsStore::Write() {
    auto fail = [&](const std::string& why) {
        if (!warnedSave_)
            Log::Warn(fmt::format("settings: {}; settings stay in memory for now", why));
        warnedSave_ = true;
        return false;
    };
    if (readOnly_) return fail(fmt::format("not saving over {}", file_.string()));

    const fs::path dir = file_.parent_path();
    std::error_code ec;
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec) return fail(fmt::format("cannot create data folder {} ({})", dir.string(), ec.message()));
    }

    Json ints = Json::object();
    Json floats = Json::object();
    for (const auto& [key, value] : values_.values()) {
        if (const auto* i = std::get_if<std::int32_t>(&value))
            ints[key] = *i;
        else
            floats[key] = std::get<float>(value);
    }
    Json root = {{"format", kFormat}, {"ints", std::move(ints)}, {"floats", std::move(floats)}};
    const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

    const fs::path tmp = WithSuffix(file_, ".tmp");
    std::string error;
    if (!WriteSynced(tmp, text, error)) return fail(error);
    fs::rename(tmp, file_, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return fail(fmt::format("cannot replace {} ({})", file_.string(), ec.message()));
    }
    SyncFolder(dir);
    dirty_ = false;
    warnedSave_ = false;
    return true;
}

// ---------------------------------------------------------------------------

fs::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "turfstack";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "turfstack";
    return fs::path("turfstack");
}

fs::path DefaultSettingsFile() { return DefaultDataDir() / "settings.json"; }

}  // namespace engine
