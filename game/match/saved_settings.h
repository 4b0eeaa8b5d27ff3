#pragma once
// What the game keeps in the settings store, and what each key may hold.
// Every store of the game's settings (the file, the browser's storage) is
// made with these rules, so that a value they refuse is taken as damage.

#include "engine/platform/settings_store_format.h"

namespace Kestrelbay::Gameplay {

// The level reached: any 32-bit number (0 reads as level 1, negative levels
// are kept as they are). The player's best territory percent: 0 to 100.
const engine::SettingsRules& SavedSettingsRules();

}  // namespace Kestrelbay::Gameplay
