#pragma once
// Settings in the browser's persistent storage (the browser build only).
//
// The page keeps the data folder in IndexedDB (web/pre.js mounts it and
// reads it back before the game starts). The settings themselves are the
// desktop's: a FileSettingsStore on that folder, with its format, checks and
// handling of a damaged file. This store adds one thing: after each save
// that reached the folder, the folder is written through to IndexedDB.
//
// A damaged file that the store moved aside is also told to the player on
// the page, since there is no terminal to read the warning in.

#include <filesystem>
#include <memory>

#include "engine/platform/settings_store.h"

namespace engine {

class BrowserSettingsStore final : public SettingsStore {
public:
    explicit BrowserSettingsStore(std::filesystem::path file);
    ~BrowserSettingsStore() override;

    std::int32_t GetInt(std::string_view key) const override { return file_.GetInt(key); }
    void SetInt(std::string_view key, std::int32_t value) override { file_.SetInt(key, value); }
    float GetFloat(std::string_view key) const override { return file_.GetFloat(key); }
    void SetFloat(std::string_view key, float value) override { file_.SetFloat(key, value); }
    bool HasKey(std::string_view key) const override { return file_.HasKey(key); }
    void DeleteAll() override { file_.DeleteAll(); }
    bool Flush() override;

    const FileSettingsStore& file() const { return file_; }

private:
    FileSettingsStore file_;
};

// Writes the data folder through to IndexedDB now (it finishes later; a
// write asked for while one runs follows it).
void PersistBrowserStorage();

// Shows a line on the page above the game (e.g. about damaged settings).
void ShowPageNotice(const std::string& text);

}  // namespace engine
