#pragma once
// Vibration feedback. Phones buzz; the desktop writes a log line.

#include <vector>

namespace engine {

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void LightImpact() = 0;
    virtual void HeavyImpact() = 0;
};

// Writes "haptics: light impact" / "haptics: heavy impact" to the log at
// debug level (shown with --verbose).
class DesktopHaptics final : public Haptics {
public:
    void LightImpact() override;
    void HeavyImpact() override;
};

// Remembers every call, in order. For tests and bots.
class RecordingHaptics final : public Haptics {
public:
    enum class Call { Light, Heavy };

    void LightImpact() override { calls.push_back(Call::Light); }
    void HeavyImpact() override { calls.push_back(Call::Heavy); }

    std::vector<Call> calls;
};

}  // namespace engine
