/*
 * Stands in for vibration with one fixed debug line per impact.
 */
#include "engine/platform/haptics.h"

#include "engine/platform/log.h"

namespace engine {

void DesktopHaptics::LightImpact() { Log::Debug("haptics: light impact"); }
void DesktopHaptics::HeavyImpact() { Log::Debug("haptics: heavy impact"); }

}  // namespace engine
