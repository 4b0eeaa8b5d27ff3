/*
 * Runs an animator's motion once per late update and implements two motions, a runner's and a
 * camera's. Advance binds the motion on its first run, adds to the state's time, then calls Step,
 * which consumes triggers, changes state and writes local transforms. The runner eases its limbs
 * towards angles chosen by state, while the camera interpolates between a captured pose and a
 * target. The motions rely on the animator's change counters and state time, so state changes must
 * go through SetState or SetMotion.
 */
#include "engine/render/animator.h"

#include <cmath>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"
#include "engine/time/clock.h"

namespace engine {

bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

float Animator::GetFloat(std::string_view name, float fallback) const {
    if (floats_.empty()) return fallback;  // a runner's pace is seldom set
    auto it = floats_.find(name);
    return it != floats_.end() ? it->second : fallback;
}

// Destroys the old motion, so a motion must not call this from its own Step. Triggers already set
// are kept for the new one, and the counter moves on so that states cached by name are read again.
void Animator::SetMotion(std::unique_ptr<Motion> motion) {
    motion_ = std::move(motion);
    bound_ = false;
    state_ = "Idle";
    stateTime_ = 0;
    ++stateChanges_;
}

void Animator::Advance(float dt) {
    if (!motion_) return;
    if (!bound_) {
        motion_->Bind(*this);
        bound_ = true;
    }
    // Time is added before Step, so a state entered during Step shows time 0 there and starts to
    // age on the next Advance.
    stateTime_ += dt;
    motion_->Step(*this, dt);
}

void Animator::LateUpdate() { Advance(Clock::Current().deltaTime() * speed); }

// ---- Runner ----

namespace {

// A turn about the local x axis: one sine and cosine, where the general
// Euler rotation takes three.
Quat Pitch(float degrees) {
    // A quaternion holds half the angle: 90 degrees gives w and x of about 0.707.
    const float h = degrees * math::kDeg2Rad * 0.5f;
    return Quat(std::cos(h), std::sin(h), 0, 0);
}

// Whether anything is drawn this frame. Without a picture the runner's
// limbs are not posed, as nothing can show them; the state machine runs
// all the same.
bool Drawing() {
    Engine* e = Engine::TryCurrent();
    return !e || e->renderEnabled();
}

// Searches depth first, testing each child before its descendants; `t` itself is not tested.
GameObject* FindDeep(Transform& t, const std::string& name) {
    for (Transform* c : t.children()) {
        if (c->gameObject().name() == name) return &c->gameObject();
        if (GameObject* g = FindDeep(*c, name)) return g;
    }
    return nullptr;
}

}  // namespace

void RunnerMotion::Bind(Animator& a) {
    auto bind = [&](Part& p, const char* name) {
        p = {};
        if (GameObject* g = FindDeep(a.transform(), name)) {
            p.obj = Ref<GameObject>(g);
            p.restPosition = g->transform().localPosition();
            p.restRotation = g->transform().localRotation();
        }
    };
    bind(rig_, "Rig");
    bind(body_, "Body");
    bind(head_, "Head");
    bind(armL_, "ArmL");
    bind(armR_, "ArmR");
    bind(legL_, "LegL");
    bind(legR_, "LegR");
}

// The exponential makes the easing independent of frame rate: at sharpness 14 and dt 0.016 the
// angle covers about 20% of the remaining gap, and two half steps cover the same. A part that was
// not found is skipped.
void RunnerMotion::Pose(Part& p, float targetAngle, float dt, float sharpness) {
    GameObject* g = p.obj.get();
    if (!g) return;
    // Eases towards the target so changes of state blend instead of snapping.
    p.angle += (targetAngle - p.angle) * (1.f - std::exp(-sharpness * dt));
    g->transform().SetLocalRotation(p.restRotation * Pitch(p.angle));
}

RunnerMotion::Now RunnerMotion::ReadState(const Animator& a) {
    const std::string& name = a.state();
    now_ = name == "Run"       ? Now::Run
           : name == "Idle"    ? Now::Idle
           : name == "Jump"    ? Now::Jump
           : name == "Falling" ? Now::Falling
                               : Now::Other;
    nowOf_ = &a;
    nowAt_ = a.stateChanges();
    return now_;
}

void RunnerMotion::Step(Animator& a, float dt) {
    const Now s = StateOf(a);
    // Transitions.
    const bool quiet = s != Now::Jump && quietOf_ == &a && quietStates_ == a.stateChanges() &&
                       quietTriggers_ == a.triggerChanges();
    if (quiet) {
        // Nothing set or taken since: nothing to do.
    } else if (a.ConsumeTrigger("Falling")) {
        a.SetState("Falling");
    } else if (a.ConsumeTrigger("Jump")) {
        // A "Jump" taken in mid-hop restarts the hop but keeps the state to return to; otherwise
        // afterJump_ would become "Jump" and the hop would repeat.
        if (s != Now::Jump) afterJump_ = s == Now::Falling ? "Run" : a.state();
        a.SetState("Jump");
    } else if ((s == Now::Idle || s == Now::Falling) && (a.ConsumeTrigger("Start") || a.ConsumeTrigger("Run"))) {
        // The state is tested before the triggers, so in other states "Start" and "Run" stay set
        // instead of being used up.
        a.SetState("Run");
    } else if (s == Now::Falling && a.ConsumeTrigger("Idle")) {
        a.SetState("Idle");
    } else if (s == Now::Jump && a.stateTime() >= jumpDuration) {
        a.SetState(afterJump_);
    }
    // Each transition above calls SetState, so an unchanged counter proves that none fired and the
    // checks can be skipped until a trigger or the state changes.
    if (!quiet && s != Now::Jump && a.stateChanges() == nowAt_ && nowOf_ == &a) {
        quietOf_ = &a;
        quietStates_ = a.stateChanges();
        quietTriggers_ = a.triggerChanges();
    }

    const Now now = quiet ? s : StateOf(a);
    const float t = a.stateTime();
    if (now == Now::Run || now == Now::Jump) phase_ += dt * strideRate * 0.5f * a.GetFloat("Speed", 1.f);
    // Keeps the phase in one turn, for a negative "Speed" too: -0.1 becomes 0.9.
    phase_ -= std::floor(phase_);
    if (now == Now::Falling) {
        tumble_ += tumbleRate * dt;
        tumble_ = std::fmod(tumble_, 360.f);
    } else {
        tumble_ = 0;
    }
    // The cycle and the tumble go on undrawn; only the pose waits.
    if (!Drawing()) return;

    float legL = 0, legR = 0, armL = 0, armR = 0, lean = 0, lift = 0, roll = 0;
    switch (now) {
        case Now::Idle:
            lift = 0.015f * std::sin(t * 2.f * math::kPi * 0.5f);
            armL = armR = 4.f;
            break;
        case Now::Run: {
            const float swing = std::sin(phase_ * 2.f * math::kPi);
            legL = legSwing * swing;
            legR = -legSwing * swing;
            armL = -armSwing * swing;
            armR = armSwing * swing;
            // Highest at phase 0 and 0.5, when the legs pass each other, and zero at 0.25 and
            // 0.75, when they are furthest apart.
            lift = bobHeight * std::abs(std::cos(phase_ * 2.f * math::kPi));
            lean = 10.f;
            break;
        }
        case Now::Jump: {
            const float u = math::Clamp01(t / jumpDuration);
            // A parabola that is 0 at both ends and peaks at jumpHeight: u = 0.5 gives 4 * 0.7 *
            // 0.25 = 0.7.
            lift = 4.f * jumpHeight * u * (1.f - u);
            legL = legR = -55.f;   // knees up
            armL = armR = -150.f;  // arms thrown up
            lean = 5.f;
            break;
        }
        case Now::Falling: {
            const float flail = std::sin(t * 2.f * math::kPi * 3.f);
            legL = 40.f * flail;
            legR = -40.f * flail;
            armL = -120.f + 50.f * flail;
            armR = -120.f - 50.f * flail;
            roll = tumble_;
            break;
        }
        case Now::Other:
            break;
    }

    if (GameObject* rig = rig_.obj.get()) {
        rig->transform().SetLocalPosition(rig_.restPosition + Vec3(0, lift, 0));
        rig_.angle += (lean - rig_.angle) * (1.f - std::exp(-10.f * dt));
        // The roll is added after the easing, because it wraps at 360 and an eased angle would
        // spin backwards at each wrap.
        rig->transform().SetLocalRotation(rig_.restRotation * Pitch(rig_.angle + roll));
    }
    const float sharp = now == Now::Run ? 30.f : 14.f;
    Pose(legL_, legL, dt, sharp);
    Pose(legR_, legR, dt, sharp);
    Pose(armL_, armL, dt, sharp);
    Pose(armR_, armR, dt, sharp);
}

// ---- Camera ----

void CameraStartMotion::Bind(Animator& a) {
    homePosition_ = a.transform().localPosition();
    homeRotation_ = a.transform().localRotation();
    if (Camera* c = a.GetComponent<Camera>()) homeFov_ = c->fieldOfView;
}

void CameraStartMotion::Step(Animator& a, float dt) {
    Transform& t = a.transform();
    Camera* cam = a.GetComponent<Camera>();
    // Handled first and ends the step, so if "Start" is set as well it waits for the next step and
    // departs from the home pose.
    if (a.ConsumeTrigger("Reset")) {
        t.SetLocalPosition(homePosition_);
        t.SetLocalRotation(homeRotation_);
        if (cam && homeFov_ > 0) cam->fieldOfView = homeFov_;
        a.SetState("Idle");
        return;
    }
    if (a.ConsumeTrigger("Start")) {
        // Starting from the current pose lets a "Start" in mid-move carry on without a jump.
        fromPosition_ = t.localPosition();
        fromRotation_ = t.localRotation();
        fromFov_ = cam ? cam->fieldOfView : 0;
        a.SetState("Start");
    }
    if (a.state() != "Start") return;
    // A duration of zero or less finishes at once instead of dividing by it.
    const float u = duration > 0 ? math::Clamp01(a.stateTime() / duration) : 1.f;
    const float e = Evaluate(ease, u);
    t.SetLocalPosition(glm::mix(fromPosition_, toLocalPosition, e));
    t.SetLocalRotation(glm::slerp(fromRotation_, math::Euler(toLocalEuler), e));
    if (cam && toFieldOfView > 0) cam->fieldOfView = math::LerpUnclamped(fromFov_, toFieldOfView, e);
    // Set after the final pose is written; from then on Step leaves the transform alone until
    // another trigger.
    if (u >= 1.f) a.SetState("Play");
}

}  // namespace engine
