/*
 * Turns each impact into one pulse, 12 or 40 milliseconds long. The inline JavaScript returns
 * whether a window exists, and the text is logged only when none does.
 */
#include "engine/platform/browser_haptics.h"

#include <emscripten/emscripten.h>

#include "engine/platform/log.h"

namespace engine {

namespace {
void Vibrate(int milliseconds, const char* what) {
    const bool inPage = EM_ASM_INT({
        if (typeof window === 'undefined') return 0;
        try {
            // An exception here is swallowed and still counts as being in a page.
            if (navigator.vibrate) navigator.vibrate($0);
        } catch (e) {
        }
        return 1;
    }, milliseconds);
    if (!inPage) Log::Info(what);
}
}  // namespace

void BrowserHaptics::LightImpact() { Vibrate(12, "haptics: light impact"); }
void BrowserHaptics::HeavyImpact() { Vibrate(40, "haptics: heavy impact"); }

}  // namespace engine
