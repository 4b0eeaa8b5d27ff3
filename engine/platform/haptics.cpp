#include "engine/platform/haptics.h"

#include "engine/platform/log.h"

namespace engine {

void DesktopHaptics::LightImpact() { Log::Info("haptics: light impact"); }
void DesktopHaptics::HeavyImpact() { Log::Info("haptics: heavy impact"); }

}  // namespace engine
