/*
 * Wraps the file-backed store so that a successful flush also starts the page's own write. Both
 * page calls do nothing when the page has not defined their function on Module.
 */
#include "engine/platform/browser_storage.h"

#include <emscripten/emscripten.h>

namespace engine {

BrowserSettingsStore::BrowserSettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    if (!file_.movedAside().empty()) {
        // The moved file stays in the store for a person to look at.
        PersistBrowserStorage();
        ShowPageNotice("Your saved progress could not be read, so the game starts afresh. "
                       "The damaged copy was kept aside.");
    }
}

// The body runs before file_ is destroyed, so this last flush can still use it.
BrowserSettingsStore::~BrowserSettingsStore() { Flush(); }

bool BrowserSettingsStore::Flush() {
    const bool ok = file_.Flush();
    if (ok) PersistBrowserStorage();
    return ok;
}

void PersistBrowserStorage() {
    EM_ASM({
        if (Module.turfstackPersist) Module.turfstackPersist();
    });
}

void ShowPageNotice(const std::string& text) {
    // UTF8ToString copies the text during the call, so the pointer need not outlive it.
    EM_ASM(
        {
            if (Module.turfstackNotice) Module.turfstackNotice(UTF8ToString($0));
        },
        text.c_str());
}

}  // namespace engine
