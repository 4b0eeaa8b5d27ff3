/*
 * Builds the rule table once, on the first call, and hands out that same table afterwards; a
 * double holds both 32-bit limits exactly.
 */
#include "game/match/saved_settings.h"

#include <cstdint>
#include <limits>

namespace Kestrelbay::Gameplay {

const engine::SettingsRules& SavedSettingsRules() {
    using Kind = engine::SettingsRule::Kind;
    static const engine::SettingsRules rules = {
        {"CurrentLevel", Kind::Int, double(std::numeric_limits<std::int32_t>::min()),
         double(std::numeric_limits<std::int32_t>::max())},
        {"BestAreaPercent", Kind::Float, 0, 100},
    };
    return rules;
}

}  // namespace Kestrelbay::Gameplay
