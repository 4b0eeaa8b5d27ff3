#pragma once
// Procedural animation driven by named triggers and parameters.
//
//   animator.SetTrigger("Jump");
//   animator.SetFloat("Speed", 1.4f);
//
// An Animator plays one Motion: the runner's (run cycle, jump, tumbling
// fall) or the camera's start move. A trigger stays set until the motion
// uses it in a state that reacts to it (or ResetTrigger). The animator
// advances after every Update, by scaled time times `speed`, so pausing the
// game pauses it. Headless it runs the same: only the transforms move.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/tween/tween.h"

namespace engine {

class Animator;
class GameObject;

class Motion {
public:
    virtual ~Motion() = default;
    // Once, when the animator first runs or the motion is set: find parts,
    // remember rest poses.
    virtual void Bind(Animator& animator) {}
    virtual void Step(Animator& animator, float dt) = 0;
};

class Animator : public Behaviour {
public:
    float speed = 1.f;

    void SetTrigger(std::string_view name) {
        if (FindTrigger(name) == triggers_.end()) {
            triggers_.emplace_back(name);
            ++triggerChanges_;
        }
    }
    void ResetTrigger(std::string_view name) {
        if (auto it = FindTrigger(name); it != triggers_.end()) {
            triggers_.erase(it);
            ++triggerChanges_;
        }
    }
    bool IsTriggerSet(std::string_view name) const { return FindTrigger(name) != triggers_.end(); }
    void SetBool(const std::string& name, bool v) { bools_[name] = v; }
    bool GetBool(const std::string& name) const;
    void SetFloat(std::string_view name, float v) { floats_.insert_or_assign(std::string(name), v); }
    float GetFloat(std::string_view name, float fallback = 0.f) const;

    void SetMotion(std::unique_ptr<Motion> motion);
    Motion* motion() const { return motion_.get(); }
    template <class T>
    T* motionAs() const {
        return dynamic_cast<T*>(motion_.get());
    }

    // The state the motion is in ("Idle", "Run", ...) and for how long.
    const std::string& state() const { return state_; }
    float stateTime() const { return stateTime_; }

    // Advances the motion by `dt` seconds (LateUpdate does this with the
    // frame's scaled time).
    void Advance(float dt);

    // For motions: takes a trigger if set.
    bool ConsumeTrigger(std::string_view name) {
        // Asked several times a frame, and almost always with none set.
        if (triggers_.empty()) return false;
        auto it = FindTrigger(name);
        if (it == triggers_.end()) return false;
        triggers_.erase(it);
        ++triggerChanges_;
        return true;
    }
    // Moves on whenever a trigger is set or taken: while it and the state
    // stay the same, a motion's checks of the triggers find what they found
    // before.
    std::uint64_t triggerChanges() const { return triggerChanges_; }
    void SetState(std::string s) {
        state_ = std::move(s);
        stateTime_ = 0;
        ++stateChanges_;
    }
    // Moves on with every SetState: a motion that keeps something worked
    // out from the state's name knows when to work it out again.
    std::uint64_t stateChanges() const { return stateChanges_; }

protected:
    void LateUpdate() override;

private:
    std::unique_ptr<Motion> motion_;
    bool bound_ = false;
    // The triggers set and not yet used: a handful at most (a runner keeps
    // "Run" set while it runs), so a short list beats a tree, and a name of
    // another length is passed over without comparing its letters.
    std::vector<std::string> triggers_;
    std::vector<std::string>::const_iterator FindTrigger(std::string_view name) const {
        return std::find(triggers_.begin(), triggers_.end(), name);
    }
    std::vector<std::string>::iterator FindTrigger(std::string_view name) {
        return std::find(triggers_.begin(), triggers_.end(), name);
    }
    std::map<std::string, bool> bools_;
    std::map<std::string, float, std::less<>> floats_;
    std::string state_ = "Idle";
    float stateTime_ = 0;
    std::uint64_t stateChanges_ = 0;
    std::uint64_t triggerChanges_ = 0;
};

// The runner's motion. Parts are found by name under the animator's object:
// "Rig" (the whole body: bob, jump, tumble), "Body", "Head", "ArmL", "ArmR",
// "LegL", "LegR" (limbs swing about their x axis from where they hang).
//
//   state    enters on               does
//   Idle     (start)                 breathes
//   Run      "Start" or "Run"        run cycle; float "Speed" scales its pace
//   Jump     "Jump"                  one hop, then back to what it was doing
//   Falling  "Falling"               tumbles head over heels until "Run",
//                                    "Start" or "Idle" (a trigger) ends it
class RunnerMotion : public Motion {
public:
    float strideRate = 2.4f;     // steps of each leg per second at Speed 1
    float legSwing = 38.f;       // degrees
    float armSwing = 44.f;       // degrees
    float bobHeight = 0.06f;     // rise of the body twice a stride
    float jumpHeight = 0.7f;
    float jumpDuration = 0.5f;
    float tumbleRate = 420.f;    // degrees a second

    void Bind(Animator& a) override;
    void Step(Animator& a, float dt) override;

    // Where the run cycle is, in turns.
    float phase() const { return phase_; }

private:
    struct Part {
        Ref<GameObject> obj;
        Vec3 restPosition{0};
        Quat restRotation{1, 0, 0, 0};
        float angle = 0;  // current swing, smoothed
    };
    void Pose(Part& p, float targetAngle, float dt, float sharpness = 14.f);
    enum class Now { Idle, Run, Jump, Falling, Other };
    // The animator's state, read from its name once per change.
    Now StateOf(const Animator& a) {
        if (nowOf_ == &a && nowAt_ == a.stateChanges()) return now_;
        return ReadState(a);
    }
    Now ReadState(const Animator& a);
    Now now_ = Now::Idle;
    const Animator* nowOf_ = nullptr;
    std::uint64_t nowAt_ = ~std::uint64_t{0};
    // The animator, its state and its triggers as they were when the
    // transitions last found nothing to do (outside a jump, whose end is
    // timed): the same checks would find nothing again.
    const Animator* quietOf_ = nullptr;
    std::uint64_t quietStates_ = 0, quietTriggers_ = 0;
    Part rig_, body_, head_, armL_, armR_, legL_, legR_;
    float phase_ = 0;
    float tumble_ = 0;
    std::string afterJump_ = "Idle";
};

// The camera's start move: on "Start" the camera object's local transform
// (and its field of view, when set) travels from where it is to the play
// pose, then stays. State "Idle" before, "Start" during, "Play" after.
// "Reset" puts the camera back to where the move began.
class CameraStartMotion : public Motion {
public:
    Vec3 toLocalPosition{0};
    Vec3 toLocalEuler{0};
    float toFieldOfView = 0;  // 0 keeps the field of view
    float duration = 1.2f;
    Ease ease = Ease::InOutQuad;

    void Bind(Animator& a) override;
    void Step(Animator& a, float dt) override;

private:
    Vec3 fromPosition_{0};
    Quat fromRotation_{1, 0, 0, 0};
    float fromFov_ = 0;
    Vec3 homePosition_{0};
    Quat homeRotation_{1, 0, 0, 0};
    float homeFov_ = 0;
};

}  // namespace engine
