/*
 * Turns real frame time into scaled game time and fixed steps. BeginFrame banks the scaled time;
 * TakeFixedStep, called until it returns false, spends it step by step. What is left carries over
 * to the next frame.
 */
#include "engine/time/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
Clock* g_current = nullptr;
// Keeps float-ish frame times such as 0.02 from losing a step to rounding.
constexpr double kStepSlack = 1e-7;
}  // namespace

Clock::Clock() : previous_(g_current) { g_current = this; }
Clock::~Clock() {
    // Clocks nest like a stack, so the newest must be destroyed first.
    if (g_current == this) g_current = previous_;
}

Clock& Clock::Current() {
    if (!g_current) {
        std::fputs("fatal: no game clock\n", stderr);
        std::abort();
    }
    return *g_current;
}

void Clock::BeginFrame(double realDeltaSeconds) {
    double real = std::max(0.0, realDeltaSeconds);
    unscaledDeltaTime_ = static_cast<float>(real);
    unscaledTime_ += real;
    // Capped before scaling: at scale 2, a 0.5 s frame gives 0.1 * 2 = 0.2 s, ten default steps.
    double capped = std::min(real, static_cast<double>(maximumDeltaTime_));
    deltaTime_ = static_cast<float>(capped * timeScale_);
    time_ += deltaTime_;
    accumulator_ += deltaTime_;
    ++frameCount_;
    fixedStepsThisFrame_ = 0;
}

float Clock::fixedStepFraction() const {
    if (fixedDeltaTime_ <= 0) return 1.f;
    return static_cast<float>(std::clamp(accumulator_ / fixedDeltaTime_, 0.0, 1.0));
}

bool Clock::TakeFixedStep() {
    if (fixedDeltaTime_ <= 0 || accumulator_ + kStepSlack < fixedDeltaTime_) {
        inFixedStep_ = false;
        return false;
    }
    // The slack can pass a step that is a hair short, which would leave a negative remainder.
    accumulator_ = std::max(0.0, accumulator_ - fixedDeltaTime_);
    fixedTime_ += fixedDeltaTime_;
    ++fixedStepsThisFrame_;
    inFixedStep_ = true;
    return true;
}

}  // namespace engine
