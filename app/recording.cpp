/*
 * Handles what surrounds the frames of a recording: the set-up text, the check that the scene
 * settings are the same, and writing files. EncodeSetup and DecodeSetup must agree on the JSON
 * keys. LoadReplay reads the whole file, lets the engine decode it, then decodes the set-up and
 * compares settings hashes, and hands out a replay only when every step has passed.
 */
#include "app/recording.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace app {

namespace fs = std::filesystem;
using nlohmann::json;

std::uint64_t SceneSettingsHash(const fs::path& sceneFile) {
    std::ifstream in(sceneFile, std::ios::binary);
    if (!in) return 0;
    std::stringstream ss;
    ss << in.rdbuf();
    const json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) return 0;
    // The JSON library keeps object keys sorted and dumps without extra spacing, so two files that
    // differ only in layout give the same text and the same hash.
    return engine::Fnv1a64(j.dump());
}

std::string EncodeSetup(const RecordedSetup& s) {
    json j;
    j["autopilot"] = s.autopilot;
    j["start"] = s.start;
    j["fps"] = s.fps;
    // A missing value is written as null and not left out, because DecodeSetup refuses a text that
    // lacks the key.
    j["level"] = s.level ? json(*s.level) : json(nullptr);
    j["best"] = s.best ? json(*s.best) : json(nullptr);
    j["game"] = std::string("turfstack ") + TURFSTACK_VERSION;
    return j.dump();
}

std::optional<RecordedSetup> DecodeSetup(const std::string& text) {
    const json j = json::parse(text, nullptr, false);
    // With exceptions off, a syntax error yields a discarded value, which is not an object either,
    // so this one test covers both cases.
    if (!j.is_object()) return std::nullopt;
    RecordedSetup s;
    auto flag = [&](const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_boolean()) return false;
        out = it->get<bool>();
        return true;
    };
    if (!flag("autopilot", s.autopilot) || !flag("start", s.start) || !flag("fps", s.fps))
        return std::nullopt;
    auto level = j.find("level");
    if (level == j.end()) return std::nullopt;
    if (level->is_number_integer()) {
        // Read as 64 bits first so that the range can be tested before narrowing: 2147483648 is
        // refused and does not wrap to a negative level.
        const auto v = level->get<std::int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        s.level = static_cast<std::int32_t>(v);
    } else if (!level->is_null()) {
        return std::nullopt;
    }
    auto best = j.find("best");
    if (best == j.end()) return std::nullopt;
    if (best->is_number())
        s.best = best->get<float>();
    else if (!best->is_null())
        return std::nullopt;
    return s;
}

std::shared_ptr<const LoadedReplay> LoadReplay(const fs::path& path, const fs::path& sceneFile,
                                               std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot open the replay {}: {}", path.string(), std::strerror(errno));
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    auto read = engine::ReadReplay(bytes);
    if (auto* e = std::get_if<engine::ReplayError>(&read)) {
        error = fmt::format("cannot play the replay {}: {}", path.string(), e->message);
        return nullptr;
    }
    auto loaded = std::make_shared<LoadedReplay>();
    loaded->replay = std::move(std::get<engine::Replay>(read));
    auto setup = DecodeSetup(loaded->replay.header.session);
    if (!setup) {
        error =
            fmt::format("cannot play the replay {}: it is damaged: its setup cannot be read", path.string());
        return nullptr;
    }
    loaded->setup = *setup;
    if (loaded->replay.header.settingsHash != SceneSettingsHash(sceneFile)) {
        error = fmt::format("cannot play the replay {}: it was recorded with other scene settings than {}",
                            path.string(), sceneFile.string());
        return nullptr;
    }
    return loaded;
}

bool WriteFileAtomically(const fs::path& path, const std::string& bytes, std::string& error) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // The temporary file sits beside the target, which keeps the rename within one folder.
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes buffered bytes out now, so that a full disk shows in the test below. The
        // enclosing block then closes the stream before the rename.
        out.flush();
        if (!out) {
            error = fmt::format("cannot write {}: {}", tmp.string(), std::strerror(errno));
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        error = fmt::format("cannot write {}: {}", path.string(), ec.message());
        // This call overwrites `ec`, so the message has to be taken from it beforehand.
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace app
