#pragma once
// The engine: clock, scene, tasks, tweens, platform services, and the frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/haptics.h"
#include "engine/platform/input.h"
#include "engine/platform/publisher.h"
#include "engine/platform/random.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/interpolation.h"
#include "engine/scene/scene.h"
#include "engine/time/clock.h"
#include "engine/time/task.h"
#include "engine/tween/tween.h"

namespace engine {

// A part of the engine that takes its turn in the frame: physics in the
// fixed steps, the UI's pointer events, the renderer.
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    // After every behaviour's FixedUpdate: step the world and deliver this
    // step's trigger entries.
    virtual void FixedStep(float dt) {}
    virtual void PointerEvents() {}
    virtual void Render() {}
};

struct EngineServices {
    std::unique_ptr<SettingsStore> settings;  // default: kept in memory
    std::unique_ptr<Random> random;
    std::unique_ptr<Haptics> haptics;
    std::unique_ptr<PublisherSdk> publisher;
};

class Engine {
public:
    explicit Engine(EngineServices services = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this run. Aborts when there is none.
    static Engine& Current();
    static Engine* TryCurrent();

    Clock& clock() { return clock_; }
    Scene& scene() { return *scene_; }
    TaskScheduler& tasks() { return tasks_; }
    TweenManager& tweens() { return tweens_; }
    Input& input() { return *input_; }
    SettingsStore& settings() { return *settings_; }
    Random& random() { return *random_; }
    Haptics& haptics() { return *haptics_; }
    PublisherSdk& publisher() { return *publisher_; }
    // Drawing moving bodies between fixed steps (see interpolation.h).
    MotionInterpolation& interpolation() { return interpolation_; }

    // Systems run in the order added.
    template <class T>
    T& AddSystem(std::unique_ptr<T> s) {
        T& ref = *s;
        systems_.push_back(std::move(s));
        return ref;
    }
    template <class T>
    T* GetSystem() const {
        // Asked whenever a collider joins or a body changes: the answer for
        // each kind is kept while this engine's list of systems stays the
        // same (it only grows, and empties when the engine goes).
        struct Known {
            std::uint64_t engine = 0;
            std::size_t count = 0;
            T* system = nullptr;
        };
        thread_local Known known;
        if (known.engine == serial_ && known.count == systems_.size()) return known.system;
        T* found = nullptr;
        for (auto& s : systems_)
            if ((found = dynamic_cast<T*>(s.get()))) break;
        known = {serial_, systems_.size(), found};
        return found;
    }

    // One whole frame, given the real time since the previous one.
    void RunFrame(double realDeltaSeconds);
    // Runs frames of a fixed real length until `seconds` of real time have
    // passed or `stop` says so. For tests and the headless mode.
    void RunHeadless(double seconds, double frameSeconds = 1.0 / 60.0,
                     const std::function<bool()>& stop = nullptr);
    // Rendering is skipped when false (headless).
    void SetRenderEnabled(bool on) { renderEnabled_ = on; }
    bool renderEnabled() const { return renderEnabled_; }
    // Whether the last frame drew a picture. A frame that loads a scene
    // draws none: the new scene's first-frame steps (which hide what the
    // player must not see, such as a start page) have not run yet, so the
    // last picture stays up one frame longer.
    bool frameDrawn() const { return frameDrawn_; }

private:
    Clock clock_;
    TaskScheduler tasks_;
    TweenManager tweens_;
    MotionInterpolation interpolation_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<PublisherSdk> publisher_;
    std::vector<std::unique_ptr<FrameSystem>> systems_;
    std::unique_ptr<Scene> scene_;
    bool renderEnabled_ = false;
    bool frameDrawn_ = false;
    Engine* previous_ = nullptr;
    // Tells this engine from every other one made in the process, for the
    // answers GetSystem keeps.
    std::uint64_t serial_;
};

// Shorthands for game code.
inline Scene& ActiveScene() { return Engine::Current().scene(); }

}  // namespace engine
