#pragma once
// The game clock: scaled and real frame time, time scale, the fixed step.

#include <cstdint>

namespace engine {

class Clock {
public:
    static constexpr float kDefaultFixedStep = 0.02f;
    // A long frame is cut to this much game time, so one frame runs at most
    // a few fixed steps.
    static constexpr float kDefaultMaximumDelta = 0.1f;

    Clock();
    ~Clock();
    static Clock& Current();

    // Frame step 1: real frame time in, scaled frame time out.
    void BeginFrame(double realDeltaSeconds);
    // Pops one fixed step from the accumulator if it holds one.
    bool TakeFixedStep();
    void EndFixedSteps() { inFixedStep_ = false; }

    // Scaled frame time; inside FixedUpdate the fixed step.
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(float s) { fixedDeltaTime_ = s; }
    float maximumDeltaTime() const { return maximumDeltaTime_; }
    void SetMaximumDeltaTime(float s) { maximumDeltaTime_ = s; }

    float timeScale() const { return timeScale_; }
    void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

    // Scaled seconds since start (at the start of this frame).
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double fixedTime() const { return fixedTime_; }
    // Real seconds since start.
    double realtimeSinceStartup() const { return unscaledTime_; }
    std::int64_t frameCount() const { return frameCount_; }
    int fixedStepsThisFrame() const { return fixedStepsThisFrame_; }
    // How far scaled time has got into the next fixed step, 0..1.
    float fixedStepFraction() const;

    int vSyncCount() const { return vSyncCount_; }
    void SetVSyncCount(int n) { vSyncCount_ = n; }
    // Frames per second the loop paces itself to; -1 means as fast as it can.
    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

private:
    float deltaTime_ = 0, unscaledDeltaTime_ = 0;
    float fixedDeltaTime_ = kDefaultFixedStep;
    float maximumDeltaTime_ = kDefaultMaximumDelta;
    float timeScale_ = 1;
    double time_ = 0, unscaledTime_ = 0, fixedTime_ = 0;
    double accumulator_ = 0;
    std::int64_t frameCount_ = 0;
    int fixedStepsThisFrame_ = 0;
    bool inFixedStep_ = false;
    int vSyncCount_ = 1;
    int targetFrameRate_ = -1;
    Clock* previous_ = nullptr;
};

// Shorthands for game code, reading the current clock.
namespace Time {
inline float deltaTime() { return Clock::Current().deltaTime(); }
inline float unscaledDeltaTime() { return Clock::Current().unscaledDeltaTime(); }
inline float fixedDeltaTime() { return Clock::Current().fixedDeltaTime(); }
inline float timeScale() { return Clock::Current().timeScale(); }
inline void SetTimeScale(float s) { Clock::Current().SetTimeScale(s); }
inline double time() { return Clock::Current().time(); }
inline double realtimeSinceStartup() { return Clock::Current().realtimeSinceStartup(); }
inline std::int64_t frameCount() { return Clock::Current().frameCount(); }
}  // namespace Time

}  // namespace engine
