// The settings file reader on any text, with the game's rules: it never
// crashes, every entry it keeps passes the rules, and what it keeps, written
// out again, reads back the same with no problem at all.

#include <cmath>
#include <string>

#include "engine/platform/settings_store_format.h"
#include "fuzz_input.h"
#include "game/match/saved_settings.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SettingsRules& rules = Kestrelbay::Gameplay::SavedSettingsRules();
    const ParsedSettings parsed = ParseSettingsText(text, rules);
    SettingsMap kept;
    for (const auto& [key, value] : parsed.entries) {
        FUZZ_CHECK(!CheckSetting(key, value, rules));
        FUZZ_CHECK(kept.emplace(key, value).second);  // no key twice
    }
    const ParsedSettings again = ParseSettingsText(FormatSettingsText(kept), rules);
    FUZZ_CHECK(again.problems.empty());
    SettingsMap reread(again.entries.begin(), again.entries.end());
    FUZZ_CHECK(reread == kept);
    return 0;
}
