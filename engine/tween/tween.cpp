#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/scene/fault.h"
#include "engine/scene/game_object.h"
#include "engine/time/clock.h"

namespace engine {

namespace {
TweenManager* g_current = nullptr;
constexpr float kBackOvershoot = 1.70158f;
}  // namespace

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::OutCubic: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::InBack:
            return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot);
        case Ease::OutBack: {
            float u = t - 1;
            return u * u * ((kBackOvershoot + 1) * u + kBackOvershoot) + 1;
        }
        case Ease::InOutBack: {
            const float s = kBackOvershoot * 1.525f;
            float u = t * 2;
            if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
            u -= 2;
            return 0.5f * (u * u * ((s + 1) * u + s) + 2);
        }
    }
    return t;
}

float EasedFractionAt(Ease ease, float from, float to, float at) {
    if (from == to || (to < from ? at >= from : at <= from)) return 0;
    const float want = (at - from) / (to - from);
    if (!(want < 1)) return 1;
    // An ease that only moves forward (not the Back ones): halve the bracket.
    float lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        const float mid = 0.5f * (lo + hi);
        (Evaluate(ease, mid) >= want ? hi : lo) = mid;
    }
    return hi;
}

// ---- Tween ----

Tween::Tween(float duration, std::function<void()> startup, Apply apply)
    : duration_(std::max(0.f, duration)),
      createdFrame_(Clock::Current().frameCount()),
      startup_(std::move(startup)),
      apply_(std::move(apply)) {}

void Tween::Kill(bool complete) {
    if (killed_) return;
    Disturb();
    quiet_ = Quiet::No;
    if (complete && !TargetGone()) {
        if (!started_) {
            started_ = true;
            if (startup_) startup_();
        }
        bool endsReversed = loopType_ == LoopType::Yoyo && loops_ > 0 && loops_ % 2 == 0;
        if (apply_) apply_(Evaluate(ease_, endsReversed ? 0.f : 1.f));
        completed_ = true;
        killed_ = true;
        if (onComplete_) onComplete_();
        return;
    }
    killed_ = true;
}

void Tween::WakeUp() { asleepIn_->Wake(*this); }

float Tween::elapsed() const {
    if (asleepIn_) {
        Tween& self = const_cast<Tween&>(*this);  // tweens are only ever made by make_shared<Tween>
        asleepIn_->CountOn(self, asleepIn_->CountedNow(*this));
    }
    return static_cast<float>(elapsed_);
}

bool Tween::Advance(double dt, bool drawing) {
    if (killed_) return false;
    if (TargetGone()) {
        killed_ = true;
        return false;
    }
    if (delayElapsed_ < delay_) {
        delayElapsed_ += dt;
        if (delayElapsed_ + 1e-6 < delay_) return true;
        dt = delayElapsed_ - delay_;
        delayElapsed_ = delay_;
    }
    if (!started_) {
        started_ = true;
        if (startup_) startup_();
        if (onStart_) onStart_();
        if (killed_ || TargetGone()) return false;
    }
    elapsed_ += dt;
    const double d = duration_;
    if (d <= 0) {
        if (apply_) apply_(Evaluate(ease_, 1.f));
        completed_ = killed_ = true;
        if (onComplete_) onComplete_();
        return false;
    }
    double loopsDone = std::floor((elapsed_ + 1e-6) / d);
    bool finished = loops_ > 0 && loopsDone >= loops_;
    float t;
    int loopIndex;
    if (finished) {
        loopIndex = loops_ - 1;
        t = 1.f;
    } else {
        loopIndex = static_cast<int>(loopsDone);
        t = static_cast<float>((elapsed_ - loopsDone * d) / d);
        t = std::clamp(t, 0.f, 1.f);
    }
    // Undrawn, a value that shows only in the picture waits for a drawn
    // frame or its end.
    if (drawnOnly_ && !drawing && !finished) return true;
    bool reversed = loopType_ == LoopType::Yoyo && (loopIndex % 2 == 1);
    float eased = Evaluate(ease_, reversed ? 1.f - t : t);
    if (apply_) apply_(eased);
    if (finished) {
        completed_ = killed_ = true;
        if (onComplete_) onComplete_();
        return false;
    }
    return true;
}

// ---- TweenManager ----

namespace {
// A tween put aside wakes this much before its quiet could end: far more
// than the rounding between the clock's sums and the tween's own over the
// frames between two rebases (see Rebase), far less than a frame.
constexpr double kWakeEarly = 1e-7;
// Frames kept before every tween put aside is brought up to date and the
// clocks start again from nothing.
constexpr std::size_t kRebaseFrames = 1024;
}  // namespace

TweenManager::TweenManager() : previous_(g_current) { g_current = this; }
TweenManager::~TweenManager() {
    Clear();
    if (g_current == this) g_current = previous_;
}

TweenManager& TweenManager::Current() {
    if (!g_current) {
        std::fputs("fatal: no tween manager\n", stderr);
        std::abort();
    }
    return *g_current;
}

TweenPtr TweenManager::Add(TweenPtr t) {
    t->order_ = nextOrder_++;
    tweens_.push_back(t);
    return t;
}

void TweenManager::CountOn(Tween& t, std::int64_t through) const {
    // The additions the walk would have made, frame by frame.
    if (through <= t.countedTo_) return;
    double& sum = t.quiet_ == Tween::Quiet::Waiting ? t.delayElapsed_ : t.elapsed_;
    const int clock = t.unscaled_;
    double s = sum;
    for (std::int64_t f = t.countedTo_ + 1; f <= through; ++f) s += steps_[f - logFrom_][clock];
    sum = s;
    t.countedTo_ = through;
}

std::int64_t TweenManager::CountedNow(const Tween& t) const {
    // Inside the walk, a tween before the one being advanced has had this
    // frame (its wake-up time lies beyond it, so the frame only counted
    // its time); one after it has not yet.
    if (walking_ && t.order_ > tweens_[walkAt_]->order_) return frame_ - 1;
    return frame_;
}

double TweenManager::WakeTime(const Tween& t) const {
    const double now = summed_[t.unscaled_];
    if (t.quiet_ == Tween::Quiet::Waiting) return now + (t.delay_ - 1e-6 - t.delayElapsed_) - kWakeEarly;
    if (t.loops_ <= 0) return INFINITY;  // only a drawn frame ends it
    const double end = static_cast<double>(t.loops_) * t.duration_;
    return now + (end - 1e-6 - t.elapsed_) - (kWakeEarly + end * 1e-12);
}

namespace {
// The lists of tweens put aside are heaps, the soonest to wake on top.
struct WakesLater {
    template <class S>
    bool operator()(const S& a, const S& b) const {
        return a.wakeAt > b.wakeAt;
    }
};
}  // namespace

void TweenManager::PutAside(TweenPtr t, double at) {
    Tween& tw = *t;
    tw.asleepIn_ = this;
    tw.countedTo_ = frame_;
    if (tw.quiet_ == Tween::Quiet::RunningUndrawn) ++undrawnAsleep_;
    auto& list = asleep_[tw.unscaled_];
    list.push_back(Sleeper{at, std::move(t)});
    std::push_heap(list.begin(), list.end(), WakesLater{});
}

void TweenManager::InsertAwake(TweenPtr t) {
    const std::uint64_t order = t->order_;
    auto at = std::upper_bound(tweens_.begin(), tweens_.end(), order,
                               [](std::uint64_t o, const TweenPtr& x) { return o < x->order_; });
    const std::size_t place = static_cast<std::size_t>(at - tweens_.begin());
    tweens_.insert(at, std::move(t));
    if (walking_) {
        // Woken during the walk: it is advanced in this walk if its place
        // is still ahead, as it would have been on the list all along.
        if (place <= walkAt_) ++walkAt_;
        ++walkEnd_;
    }
}

void TweenManager::Wake(Tween& t) {
    CountOn(t, CountedNow(t));
    auto& list = asleep_[t.unscaled_];
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].tween.get() != &t) continue;
        TweenPtr p = std::move(list[i].tween);
        list[i] = std::move(list.back());
        list.pop_back();
        std::make_heap(list.begin(), list.end(), WakesLater{});
        if (t.quiet_ == Tween::Quiet::RunningUndrawn) --undrawnAsleep_;
        t.asleepIn_ = nullptr;
        InsertAwake(std::move(p));
        return;
    }
}

void TweenManager::WakeAll(bool undrawnOnly, std::int64_t through) {
    for (auto& list : asleep_) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            Tween& t = *list[i].tween;
            if (undrawnOnly && t.quiet_ != Tween::Quiet::RunningUndrawn) {
                if (kept != i) list[kept] = std::move(list[i]);
                ++kept;
                continue;
            }
            CountOn(t, through);
            if (t.quiet_ == Tween::Quiet::RunningUndrawn) --undrawnAsleep_;
            t.asleepIn_ = nullptr;
            InsertAwake(std::move(list[i].tween));
        }
        list.resize(kept);
        std::make_heap(list.begin(), list.end(), WakesLater{});
    }
}

void TweenManager::Rebase() {
    // Everything put aside is brought up to the last frame; the clocks and
    // the kept steps start again from there.
    for (auto& list : asleep_)
        for (Sleeper& s : list) CountOn(*s.tween, frame_);
    steps_.clear();
    logFrom_ = frame_ + 1;
    summed_[0] = summed_[1] = 0;
    for (auto& list : asleep_) {
        for (Sleeper& s : list) s.wakeAt = WakeTime(*s.tween);
        std::make_heap(list.begin(), list.end(), WakesLater{});
    }
}

void TweenManager::Advance(float scaledDt, float unscaledDt, bool drawing) {
    const std::int64_t frame = Clock::Current().frameCount();
    // The frame's two steps as the tweens sum them, by unscaled_.
    const double dts[2] = {scaledDt, unscaledDt};
    // A step below nothing, endless or not a number wakes everyone: the
    // wake-up clocks count only ordinary time.
    const bool steady = dts[0] >= 0 && dts[1] >= 0 && dts[0] < INFINITY && dts[1] < INFINITY;
    if (!steady) WakeAll(false, frame_);
    if (steps_.size() >= kRebaseFrames) Rebase();
    ++frame_;
    steps_.push_back({dts[0], dts[1]});
    if (steady) {
        summed_[0] += dts[0];
        summed_[1] += dts[1];
        // A drawn frame ends the quiet of every running colour.
        if (drawing && undrawnAsleep_ > 0) WakeAll(true, frame_ - 1);
        for (int c = 0; c < 2; ++c) {
            auto& list = asleep_[c];
            while (!list.empty() && list.front().wakeAt <= summed_[c]) {
                std::pop_heap(list.begin(), list.end(), WakesLater{});
                TweenPtr p = std::move(list.back().tween);
                list.pop_back();
                Tween& t = *p;
                CountOn(t, frame_ - 1);
                if (t.quiet_ == Tween::Quiet::RunningUndrawn) --undrawnAsleep_;
                t.asleepIn_ = nullptr;
                InsertAwake(std::move(p));
            }
        }
    }
    // Tweens made by callbacks wait for the next frame.
    bool anyOver = false, anyQuiet = false;
    walking_ = true;
    walkEnd_ = tweens_.size();
    for (walkAt_ = 0; walkAt_ < walkEnd_; ++walkAt_) {
        // Nothing leaves the list before the loop ends (callbacks only add
        // to it or wake tweens back onto it), so the tween outlives this
        // pass without a count of its own.
        Tween* t = tweens_[walkAt_].get();
        if (t->quiet_ != Tween::Quiet::No) {
            // As below, without asking again what it is doing.
            const double dt = dts[t->unscaled_];
            if (t->quiet_ == Tween::Quiet::Waiting) {
                if (t->WaitsThrough(dt)) {
                    t->delayElapsed_ += dt;
                    anyQuiet = true;
                    continue;
                }
            } else if (!drawing) {
                const double elapsed = t->elapsed_ + dt;
                if (t->ShortOfEnd(elapsed)) {
                    t->elapsed_ = elapsed;
                    anyQuiet = true;
                    continue;
                }
            }
            t->quiet_ = Tween::Quiet::No;
        }
        if (t->killed_) {
            anyOver = true;
            continue;
        }
        if (t->createdFrame_ >= frame) continue;
        const double dt = dts[t->unscaled_];
        // Most of the list is waiting out its delay (the reward blocks lying
        // about before they sink): a wait that goes on this frame calls
        // nothing, so it is counted here. Whether its target is still there
        // is asked when the wait ends; a tween whose target went meanwhile
        // then stops as it would have before, having called nothing.
        if (t->delayElapsed_ < t->delay_ && t->WaitsThrough(dt)) {
            t->delayElapsed_ += dt;
            t->quiet_ = Tween::Quiet::Waiting;
            anyQuiet = true;
            continue;
        }
        // So is a running colour in a frame that draws nothing, up to its
        // last frame (the column blocks' fades).
        if (!drawing && t->drawnOnly_ && t->started_ && t->duration_ > 0 && !(t->delayElapsed_ < t->delay_)) {
            const double elapsed = t->elapsed_ + dt;
            if (t->ShortOfEnd(elapsed)) {
                t->elapsed_ = elapsed;
                t->quiet_ = Tween::Quiet::RunningUndrawn;
                anyQuiet = true;
                continue;
            }
        }
        bool goesOn = false;
        // A tween whose callback faults is stopped there.
        if (!GuardedCall(nullptr, "a tween", [&] { goesOn = t->Advance(dt, drawing); })) t->killed_ = true;
        if (!goesOn) anyOver = true;
    }
    walking_ = false;
    if (!anyOver && !(anyQuiet && steady)) return;
    // The finished leave; the quiet are put aside (only those the walk
    // reached are quiet, and each has had this frame).
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        TweenPtr& p = tweens_[i];
        if (p->killed_) continue;
        if (steady && p->quiet_ != Tween::Quiet::No) {
            if (const double at = WakeTime(*p); at == at) {  // not a number: stays on the list
                PutAside(std::move(p), at);
                continue;
            }
        }
        if (kept != i) tweens_[kept] = std::move(p);
        ++kept;
    }
    tweens_.resize(kept);
}

void TweenManager::KillTarget(const Object& target, bool complete) {
    const LifeToken* token = target.token();
    auto bound = [&](const Tween& t) { return t.hasTarget_ && t.target_.get() == token; };
    // Those put aside come back onto the list first, in their places.
    std::vector<Tween*> waking;
    for (const auto& list : asleep_)
        for (const Sleeper& s : list)
            if (bound(*s.tween)) waking.push_back(s.tween.get());
    for (Tween* t : waking) Wake(*t);
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        TweenPtr t = tweens_[i];
        if (bound(*t))
            if (!GuardedCall(nullptr, "a tween", [&] { t->Kill(complete); })) t->killed_ = true;
    }
}

std::size_t TweenManager::activeCount() const {
    auto live = [](const TweenPtr& t) { return !t->killed_ && !t->TargetGone(); };
    std::size_t n = std::count_if(tweens_.begin(), tweens_.end(), live);
    for (const auto& list : asleep_)
        for (const Sleeper& s : list) n += live(s.tween);
    return n;
}

void TweenManager::Clear() {
    // Let go of them all before any is freed.
    for (auto& list : asleep_)
        for (Sleeper& s : list) s.tween->asleepIn_ = nullptr;
    std::vector<Sleeper> asleep[2] = {std::move(asleep_[0]), std::move(asleep_[1])};
    std::vector<TweenPtr> awake = std::move(tweens_);
    asleep_[0].clear();
    asleep_[1].clear();
    tweens_.clear();
    undrawnAsleep_ = 0;
}

// ---- factories ----

namespace tween {

TweenPtr Float(float from, float to, float duration, std::function<void(float)> set) {
    auto t = std::make_shared<Tween>(duration, nullptr,
                                     [=](float e) { set(math::LerpUnclamped(from, to, e)); });
    return TweenManager::Current().Add(t);
}

TweenPtr Vector(std::function<Vec3()> get, std::function<void(const Vec3&)> set, const Vec3& end,
                float duration) {
    auto start = std::make_shared<Vec3>(0);
    auto t = std::make_shared<Tween>(
        duration, [=] { *start = get(); }, [=](float e) { set(*start + (end - *start) * e); });
    return TweenManager::Current().Add(t);
}

TweenPtr ColorTo(std::function<engine::Color()> get, std::function<void(const engine::Color&)> set,
                 const engine::Color& end, float duration) {
    auto start = std::make_shared<engine::Color>();
    auto t = std::make_shared<Tween>(
        duration, [=] { *start = get(); },
        [=](float e) {
            const engine::Color& s = *start;
            set({s.r + (end.r - s.r) * e, s.g + (end.g - s.g) * e, s.b + (end.b - s.b) * e,
                 s.a + (end.a - s.a) * e});
        });
    return TweenManager::Current().Add(t);
}

TweenPtr Move(Transform& tr, const Vec3& end, float duration) {
    Transform* p = &tr;
    auto t = Vector([p] { return p->position(); }, [p](const Vec3& v) { p->SetPosition(v); }, end, duration);
    t->SetTarget(tr.gameObject());
    return t;
}

TweenPtr MoveY(Transform& tr, float endY, float duration) {
    Transform* p = &tr;
    auto startY = std::make_shared<float>(0);
    auto t = std::make_shared<Tween>(
        duration, [=] { *startY = p->position().y; },
        [=](float e) {
            Vec3 pos = p->position();
            pos.y = *startY + (endY - *startY) * e;
            p->SetPosition(pos);
        });
    t->SetTarget(tr.gameObject());
    return TweenManager::Current().Add(t);
}

TweenPtr Scale(Transform& tr, const Vec3& end, float duration) {
    Transform* p = &tr;
    auto t = Vector([p] { return p->localScale(); }, [p](const Vec3& v) { p->SetLocalScale(v); }, end,
                    duration);
    t->SetTarget(tr.gameObject());
    return t;
}

TweenPtr Scale(Transform& tr, float end, float duration) { return Scale(tr, Vec3(end), duration); }

TweenPtr PunchScale(Transform& tr, const Vec3& punch, float duration, int vibrato, float elasticity) {
    Transform* p = &tr;
    auto start = std::make_shared<Vec3>(1);
    const float halfSwings = 2.f * static_cast<float>(std::max(1, vibrato));
    const float back = std::max(0.f, elasticity);
    auto t = std::make_shared<Tween>(
        duration, [=] { *start = p->localScale(); },
        [=](float u) {
            if (u >= 1.f) {
                p->SetLocalScale(*start);
                return;
            }
            float wave = std::sin(math::kPi * halfSwings * u);
            if (wave < 0) wave *= back;
            p->SetLocalScale(*start + punch * (wave * (1.f - u)));
        });
    t->SetEase(Ease::Linear);
    t->SetTarget(tr.gameObject());
    return TweenManager::Current().Add(t);
}

TweenPtr DelayedCall(float delay, std::function<void()> fn, bool ignoreTimeScale) {
    auto t = std::make_shared<Tween>(0.f, nullptr, nullptr);
    t->SetDelay(delay).SetUpdate(ignoreTimeScale).SetEase(Ease::Linear).OnComplete(std::move(fn));
    return TweenManager::Current().Add(t);
}

}  // namespace tween
}  // namespace engine
