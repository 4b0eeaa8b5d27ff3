#pragma once
// Number formats of the HUD.

#include <string>

namespace Kestrelbay::UI {

// Two decimals with the digits grouped in thousands by the device's number
// format: 2.5 -> "2.50", 1234.5 -> "1,234.50" in an English locale.
std::string FormatN2(float value);
// The general format of a float: as short as it reads back exactly.
std::string FormatGeneral(float value);
// Uses the user's locale for grouping from now on (the app calls it once).
void UseSystemNumberFormat();
// Goes up each time the number format changes: a text made with FormatN2
// under the same version reads the same.
unsigned NumberFormatVersion();

}  // namespace Kestrelbay::UI
