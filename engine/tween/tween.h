#pragma once
// Tweens: values moved over time with an easing, and delayed calls.
//
//   tween::Scale(button.transform(), Vec3(1), 1.f)->SetEase(Ease::InOutBack);
//   tween::DelayedCall(2.f, [] { ... });            // real time by default
//
// A tween bound to a scene object dies with it. Tweens advance in frame step
// 7, by scaled frame time unless SetUpdate(true) asks for real time; the
// frame that creates a tween does not advance it. The start value is read
// when the tween starts (its first advance, after any delay).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/ref.h"

namespace engine {

class Transform;
class TweenManager;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, InBack, OutBack, InOutBack };
enum class LoopType { Restart, Yoyo };

float Evaluate(Ease ease, float t);
// The part of a tween's run (0 to 1) at which a move from `from` to `to`,
// eased with an ease that only moves forward, gets as far as `at`; 0 when it
// starts there or beyond, 1 when it never gets there.
float EasedFractionAt(Ease ease, float from, float to, float at);

class Tween {
public:
    using Apply = std::function<void(float eased)>;

    Tween& SetEase(Ease e) {
        ease_ = e;
        return *this;
    }
    // loops: -1 for ever.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart) {
        Disturb();
        loops_ = loops == 0 ? 1 : loops;
        loopType_ = type;
        return *this;
    }
    // true: real time, whatever the time scale.
    Tween& SetUpdate(bool ignoreTimeScale) {
        Disturb();
        unscaled_ = ignoreTimeScale;
        return *this;
    }
    Tween& SetDelay(float seconds) {
        Disturb();
        delay_ = seconds;
        quiet_ = Quiet::No;
        return *this;
    }
    // What it moves shows only in the picture (a colour): frames that draw
    // nothing move its time on but leave the value; a drawn frame shows it
    // where it has got to, and its end is put in place on its frame
    // whatever is drawn. Only for a move that is set from its start and
    // end alone, never from the value it last set.
    Tween& SetDrawnOnly(bool on = true) {
        Disturb();
        drawnOnly_ = on;
        quiet_ = Quiet::No;
        return *this;
    }
    Tween& OnStart(std::function<void()> f) {
        onStart_ = std::move(f);
        return *this;
    }
    Tween& OnComplete(std::function<void()> f) {
        onComplete_ = std::move(f);
        return *this;
    }
    // Ties the tween's life to a scene object.
    Tween& SetTarget(const Object& target) {
        target_ = target.Token();
        hasTarget_ = true;
        return *this;
    }
    // The tween also dies with `owner`: bind it to every component its
    // callbacks use, so that destroying the component alone (its object
    // staying) cannot leave a callback that calls into freed memory.
    Tween& BindTo(const Object& owner) {
        links_.push_back(owner.Token());
        return *this;
    }

    // Stops it; with complete, jumps to the end value and calls OnComplete.
    void Kill(bool complete = false);
    bool IsActive() const { return !killed_; }
    bool IsComplete() const { return completed_; }
    float duration() const { return duration_; }
    float elapsed() const;

    // Set by the factories below.
    Tween(float duration, std::function<void()> startup, Apply apply);

private:
    friend class TweenManager;
    // A tween the manager has put aside (see TweenManager) goes back on its
    // list, its time counted up to now, before anything about it changes.
    void Disturb() {
        if (asleepIn_) WakeUp();
    }
    void WakeUp();
    // Returns false once the tween is over.
    bool Advance(double dt, bool drawing);
    bool TargetGone() const {
        if (hasTarget_ && target_.expired()) return true;
        for (const auto& l : links_)
            if (l.expired()) return true;
        return false;
    }
    // Whether a step of `dt` still ends inside the delay.
    bool WaitsThrough(double dt) const { return delayElapsed_ + dt + 1e-6 < delay_; }
    // Whether `elapsed` falls short of the end of the last loop: floor(x)
    // >= loops exactly when x >= loops, loops being whole.
    bool ShortOfEnd(double elapsed) const {
        const double d = duration_;
        return !(loops_ > 0 && (elapsed + 1e-6) / d >= loops_);
    }

    // What the manager found the tween doing when it last looked: waiting
    // out its delay, or a colour running on through undrawn frames. Until
    // that changes it counts the time on alone, without asking again what
    // the tween is; anything that could change it (a new delay, Kill) puts
    // it back to No.
    enum class Quiet : std::uint8_t { No, Waiting, RunningUndrawn };

    float duration_;
    float delay_ = 0;
    Quiet quiet_ = Quiet::No;
    // Summed in double: a long run of float frame times must not lose a
    // frame at the end of a 2-second delay.
    double elapsed_ = 0;  // time past the delay
    double delayElapsed_ = 0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Ease ease_ = Ease::OutQuad;
    bool unscaled_ = false;
    bool started_ = false;
    bool killed_ = false;
    bool completed_ = false;
    bool hasTarget_ = false;
    bool drawnOnly_ = false;
    std::int64_t createdFrame_ = 0;
    // Its place in the manager's order (the order of Add).
    std::uint64_t order_ = 0;
    // While put aside: the manager, and the last frame of its whose time is
    // counted in.
    TweenManager* asleepIn_ = nullptr;
    std::int64_t countedTo_ = 0;
    TokenHold target_;
    std::vector<TokenHold> links_;
    std::function<void()> startup_;
    Apply apply_;
    std::function<void()> onStart_, onComplete_;
};

using TweenPtr = std::shared_ptr<Tween>;

class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    static TweenManager& Current();

    TweenPtr Add(TweenPtr t);
    // Frame step 7. `drawing`: the frame is drawn (see SetDrawnOnly).
    void Advance(float scaledDt, float unscaledDt, bool drawing = true);
    // Kills every tween bound to the object.
    void KillTarget(const Object& target, bool complete = false);
    std::size_t activeCount() const;
    void Clear();

private:
    friend class Tween;
    // A quiet tween (see Tween::Quiet) would only count its time on frame
    // after frame, so it is put aside, off the list the frame walks, until
    // the first frame that might end its quiet: its wake-up time is worked
    // out on a clock that sums the frames' steps, with a little to spare,
    // and the sums the tween would have made are made when it wakes (the
    // same additions in the same order, from the frames' steps kept here),
    // so it finds itself where it would have been. It then takes the frame
    // as before: quiet still, it goes back aside; in the same place in
    // the order as ever.
    struct Sleeper {
        double wakeAt;
        TweenPtr tween;
    };
    void PutAside(TweenPtr t, double wakeAt);
    // Back on the list, its time counted up to now.
    void Wake(Tween& t);
    // Every one (or every undrawn colour), its time counted up to `through`.
    void WakeAll(bool undrawnOnly, std::int64_t through);
    // Adds the steps of the frames after the last one counted, up to `through`.
    void CountOn(Tween& t, std::int64_t through) const;
    // The last frame whose time `t` should hold when asked now.
    std::int64_t CountedNow(const Tween& t) const;
    double WakeTime(const Tween& t) const;
    void InsertAwake(TweenPtr t);
    void Rebase();

    // The tweens the frame walks, in order.
    std::vector<TweenPtr> tweens_;
    // Put aside, by clock (scaled, real): heaps, the soonest on top.
    std::vector<Sleeper> asleep_[2];
    std::size_t undrawnAsleep_ = 0;
    // The frames' steps since logFrom_, and their sums since then.
    std::vector<std::array<double, 2>> steps_;
    std::int64_t logFrom_ = 1;
    double summed_[2] = {0, 0};
    std::int64_t frame_ = 0;  // frames advanced
    std::uint64_t nextOrder_ = 0;
    // The walk under way: where it is and where it stops.
    bool walking_ = false;
    std::size_t walkAt_ = 0, walkEnd_ = 0;
    TweenManager* previous_ = nullptr;
};

namespace tween {

// A float from `from` to `to`; `set` receives the value each advance.
TweenPtr Float(float from, float to, float duration, std::function<void(float)> set);
// Generic: reads the start with `get` when the tween starts.
TweenPtr Vector(std::function<Vec3()> get, std::function<void(const Vec3&)> set, const Vec3& end,
                float duration);
TweenPtr ColorTo(std::function<engine::Color()> get, std::function<void(const engine::Color&)> set,
                 const engine::Color& end, float duration);

// World position, its y alone, and local scale of a transform (bound to its
// object).
TweenPtr Move(Transform& t, const Vec3& end, float duration);
TweenPtr MoveY(Transform& t, float endY, float duration);
TweenPtr Scale(Transform& t, const Vec3& end, float duration);
TweenPtr Scale(Transform& t, float end, float duration);
// A damped oscillation of the local scale around its start value, ending on
// it: `vibrato` full swings over the whole punch (out along `punch`, back past
// the start), each back-swing `elasticity` times as large as the outward
// swing would be at that moment (so 2 overshoots by twice as much), all of
// them fading linearly to nothing at the end.
TweenPtr PunchScale(Transform& t, const Vec3& punch, float duration, int vibrato = 10, float elasticity = 1.f);

// Calls `fn` after `delay` seconds; real time unless told otherwise.
TweenPtr DelayedCall(float delay, std::function<void()> fn, bool ignoreTimeScale = true);

}  // namespace tween
}  // namespace engine
