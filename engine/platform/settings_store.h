#pragma once
// Small persistent key/value settings ("CurrentLevel", "BestAreaPercent").
//
// Each key holds either a 32-bit int or a float. Reading a key that is
// absent, or that holds the other kind, gives 0. Setting a key replaces
// whatever it held. Not thread-safe: use from the game thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/platform/settings_store_format.h"

namespace engine {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::int32_t GetInt(std::string_view key) const = 0;
    virtual void SetInt(std::string_view key, std::int32_t value) = 0;
    virtual float GetFloat(std::string_view key) const = 0;
    // A value that is not finite is refused with a warning (it could not be
    // saved); the key keeps what it held.
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteAll() = 0;
    // Makes the current values durable. Returns false when they could not
    // be saved (they stay in memory). Stores without a backing file return true.
    virtual bool Flush() = 0;
};

// Values in memory only. For tests, and the fallback when nothing can be saved.
class InMemorySettingsStore final : public SettingsStore {
public:
    using Value = SettingsValue;
    using Map = SettingsMap;

    std::int32_t GetInt(std::string_view key) const override;
    void SetInt(std::string_view key, std::int32_t value) override;
    float GetFloat(std::string_view key) const override;
    void SetFloat(std::string_view key, float value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteAll() override { values_.clear(); }
    bool Flush() override { return true; }

    const Map& values() const { return values_; }
    // Raw write, no checks (used by the file store when loading).
    void Put(std::string key, Value value) { values_.insert_or_assign(std::move(key), value); }

private:
    Map values_;
};

// Values kept in memory and written to one JSON file on Flush (and on
// destruction), in the text of settings_store_format.h.
//
// Saving is atomic: the text goes to "<file>.tmp" in the same folder, is
// flushed and synced, then renamed over the file, and the folder is synced.
// A crash at any point leaves either the old file or the new one. The
// temporary is always a new file of the store's own: one left from an
// earlier save (or anything else by that name, a link included) is removed,
// never written through. The folder is created on the first save; if it
// cannot be, one warning is logged and the store keeps running in memory.
//
// Loading never throws. A missing file means no values. A damaged file (not
// JSON, truncated, junk, wrong types, values its rules refuse, unknown
// members) is moved aside to "<file>.corrupt-<unix time>" (with "-2",
// "-3"... if that name is taken), one warning naming the moved file is
// logged, and the store starts from whatever entries could still be read;
// those are written back on the next Flush. Only the newest
// kKeptAsideFiles moved-aside files are kept.
//
// Values the rules refuse are refused on Set too, with a warning.
class FileSettingsStore final : public SettingsStore {
public:
    static constexpr int kKeptAsideFiles = 3;

    // unixNow gives the seconds used in the name of a moved-aside file;
    // empty means the system clock. `rules` say what the keys may hold.
    explicit FileSettingsStore(std::filesystem::path file, std::function<std::int64_t()> unixNow = {},
                               SettingsRules rules = {});
    ~FileSettingsStore() override;
    FileSettingsStore(const FileSettingsStore&) = delete;
    FileSettingsStore& operator=(const FileSettingsStore&) = delete;

    std::int32_t GetInt(std::string_view key) const override { return values_.GetInt(key); }
    void SetInt(std::string_view key, std::int32_t value) override;
    float GetFloat(std::string_view key) const override { return values_.GetFloat(key); }
    void SetFloat(std::string_view key, float value) override;
    bool HasKey(std::string_view key) const override { return values_.HasKey(key); }
    void DeleteAll() override;
    bool Flush() override;

    // Called at each step of every save with the step's name, in order:
    // "remove-temporary", "created-temporary", "half-written", "written",
    // "synced", "closed", "renamed", "folder-synced". For tests that stop a
    // save midway; empty (the default) for none.
    static constexpr const char* kSaveSteps[] = {"remove-temporary", "created-temporary", "half-written", "written",
                                                 "synced", "closed", "renamed", "folder-synced"};
    static void SetSaveStepHook(std::function<void(std::string_view step)> hook);

    const std::filesystem::path& file() const { return file_; }
    // Where the damaged file was moved when this store loaded; empty if none.
    const std::filesystem::path& movedAside() const { return movedAside_; }

private:
    void Load();
    bool Write();
    bool Allowed(std::string_view key, const SettingsValue& value) const;
    // The moved-aside files beside the file, oldest first, with the time and
    // number of their names.
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::filesystem::path>> MovedAsideFiles() const;
    void PruneMovedAside() const;

    std::filesystem::path file_;
    std::function<std::int64_t()> unixNow_;
    SettingsRules rules_;
    InMemorySettingsStore values_;
    std::filesystem::path movedAside_;
    bool dirty_ = false;
    bool readOnly_ = false;     // the file exists but could not be read: never overwrite it
    bool warnedSave_ = false;   // one warning per run of failed saves
};

// The user's data folder: $XDG_DATA_HOME/turfstack when that is set to an
// absolute path, else $HOME/.local/share/turfstack, else "turfstack" under
// the working folder. Nothing is created here.
std::filesystem::path DefaultDataDir();

// DefaultDataDir() / "settings.json".
std::filesystem::path DefaultSettingsFile();

}  // namespace engine
