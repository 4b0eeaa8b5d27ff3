/*
 * Turns floats into HUD text through one shared locale, classic until UseSystemNumberFormat
 * replaces it, and keeps a version counter that lets a cached text notice the switch.
 */
#include "game/hud/number_format.h"

#include <fmt/format.h>

#include <cmath>
#include <locale>

namespace Kestrelbay::UI {

namespace {
std::locale& NumberLocale() {
    static std::locale loc = std::locale::classic();
    return loc;
}
unsigned formatVersion = 0;
}  // namespace

unsigned NumberFormatVersion() { return formatVersion; }

void UseSystemNumberFormat() {
    ++formatVersion;
    try {
        NumberLocale() = std::locale("");
    } catch (const std::exception&) {
        // The classic locale does not group digits, so 1234.5 then reads 1234.50.
        NumberLocale() = std::locale::classic();
    }
}

std::string FormatN2(float value) {
    if (!std::isfinite(value)) return fmt::format("{}", value);
    return fmt::format(NumberLocale(), "{:.2Lf}", static_cast<double>(value));
}

std::string FormatGeneral(float value) { return fmt::format("{}", value); }

}  // namespace Kestrelbay::UI
