#pragma once
// Haptics in the WebAssembly build: the browser's vibration API where the
// browser has one (phones mostly; other browsers skip the pulses). Outside
// a browser (under node) the pulses go to the log as on the desktop.

#include "engine/platform/haptics.h"

namespace engine {

class BrowserHaptics final : public Haptics {
public:
    void LightImpact() override;
    void HeavyImpact() override;
};

}  // namespace engine
