#include "engine/scene/engine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/platform/haptics.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/browser_haptics.h"
#endif
#include "engine/platform/input.h"
#include "engine/platform/publisher.h"
#include "engine/platform/random.h"
#include "engine/platform/settings_store.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
std::atomic<std::uint64_t> g_serials{0};
}

Engine::Engine(EngineServices services)
    : input_(std::make_unique<Input>()),
      settings_(std::move(services.settings)),
      random_(std::move(services.random)),
      haptics_(std::move(services.haptics)),
      publisher_(std::move(services.publisher)),
      previous_(g_current),
      serial_(++g_serials) {
    if (!settings_) settings_ = std::make_unique<InMemorySettingsStore>();
    if (!random_) random_ = std::make_unique<Random>();
#ifdef __EMSCRIPTEN__
    if (!haptics_) haptics_ = std::make_unique<BrowserHaptics>();
#else
    if (!haptics_) haptics_ = std::make_unique<DesktopHaptics>();
#endif
    if (!publisher_) publisher_ = std::make_unique<DesktopPublisherSdk>();
    g_current = this;
    scene_ = std::make_unique<Scene>();
}

Engine::~Engine() {
    // The scene goes first, while the systems its components use still exist.
    scene_->UnloadEverything();
    scene_.reset();
    tweens_.Clear();
    tasks_.Clear();
    // Answers kept by GetSystem stop holding as the list empties.
    serial_ = ++g_serials;
    systems_.clear();
    settings_->Flush();
    if (g_current == this) g_current = previous_;
}

Engine& Engine::Current() {
    if (!g_current) {
        std::fputs("fatal: no engine\n", stderr);
        std::abort();
    }
    return *g_current;
}

Engine* Engine::TryCurrent() { return g_current; }

// The whole frame, in the order the game's rules rely on.
void Engine::RunFrame(double realDeltaSeconds) {
    input_->BeginFrame();

    // 1. Clock: real frame time in; scaled time = real x time scale.
    clock_.BeginFrame(realDeltaSeconds);

    // 2. First-frame step of every behaviour that has not had it.
    scene_->RunStarts();

    // 3. Fixed steps: FixedUpdate, the physics step and its trigger entries.
    while (clock_.TakeFixedStep()) {
        // The poses around a step are kept only for drawing between steps.
        const bool record = renderEnabled_;
        if (record)
            interpolation_.BeginStep();
        else
            interpolation_.SkipStep();
        scene_->RunFixedUpdates();
        for (auto& s : systems_) s->FixedStep(clock_.fixedDeltaTime());
        if (record) interpolation_.EndStep();
    }
    clock_.EndFixedSteps();

    // 4. Pointer events to the UI.
    for (auto& s : systems_) s->PointerEvents();

    // 5. Update.
    scene_->RunUpdates();

    // 6. Timed tasks whose waits are over.
    tasks_.ResumeDue();

    // 7. Tweens and delayed calls.
    tweens_.Advance(clock_.deltaTime(), clock_.unscaledDeltaTime(), renderEnabled_);

    // 8. LateUpdate.
    scene_->RunLateUpdates();

    // 9. Destruction, then a pending scene load.
    const bool loaded = scene_->EndOfFrame();

    // 10. Render, unless a scene was just loaded and has not had its first
    // frame yet, with moving bodies drawn between the last two fixed steps;
    // their exact poses are back before anything else runs.
    frameDrawn_ = renderEnabled_ && !loaded;
    if (frameDrawn_) {
        interpolation_.Apply(clock_.fixedStepFraction());
        for (auto& s : systems_) s->Render();
        interpolation_.Restore();
    }

    input_->EndFrame();
}

void Engine::RunHeadless(double seconds, double frameSeconds, const std::function<bool()>& stop) {
    double elapsed = 0;
    while (elapsed + 1e-9 < seconds) {
        RunFrame(frameSeconds);
        elapsed += frameSeconds;
        if (stop && stop()) break;
    }
}

}  // namespace engine
