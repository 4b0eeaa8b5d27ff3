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

TweenManager::TweenManager() : previous_(g_current) { g_current = this; }
TweenManager::~TweenManager() {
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
    tweens_.push_back(t);
    return t;
}

void TweenManager::Advance(float scaledDt, float unscaledDt, bool drawing) {
    const std::int64_t frame = Clock::Current().frameCount();
    // Tweens made by callbacks wait for the next frame.
    const std::size_t n = tweens_.size();
    bool anyOver = false;
    // The frame's two steps as the tweens sum them, by unscaled_.
    const double dts[2] = {scaledDt, unscaledDt};
    for (std::size_t i = 0; i < n; ++i) {
        // Nothing leaves the list before the loop ends (callbacks only add
        // to it), so the tween outlives this pass without a count of its own.
        Tween* t = tweens_[i].get();
        if (t->quiet_ != Tween::Quiet::No) {
            // As below, without asking again what it is doing.
            const double dt = dts[t->unscaled_];
            if (t->quiet_ == Tween::Quiet::Waiting) {
                if (t->WaitsThrough(dt)) {
                    t->delayElapsed_ += dt;
                    continue;
                }
            } else if (!drawing) {
                const double elapsed = t->elapsed_ + dt;
                if (t->ShortOfEnd(elapsed)) {
                    t->elapsed_ = elapsed;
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
            continue;
        }
        // So is a running colour in a frame that draws nothing, up to its
        // last frame (the column blocks' fades).
        if (!drawing && t->drawnOnly_ && t->started_ && t->duration_ > 0 && !(t->delayElapsed_ < t->delay_)) {
            const double elapsed = t->elapsed_ + dt;
            if (t->ShortOfEnd(elapsed)) {
                t->elapsed_ = elapsed;
                t->quiet_ = Tween::Quiet::RunningUndrawn;
                continue;
            }
        }
        bool goesOn = false;
        // A tween whose callback faults is stopped there.
        if (!GuardedCall(nullptr, "a tween", [&] { goesOn = t->Advance(dt, drawing); })) t->killed_ = true;
        if (!goesOn) anyOver = true;
    }
    if (anyOver) std::erase_if(tweens_, [](const TweenPtr& t) { return t->killed_; });
}

void TweenManager::KillTarget(const Object& target, bool complete) {
    const auto& token = target.Token();
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        TweenPtr t = tweens_[i];
        if (t->hasTarget_ && !t->target_.owner_before(token) && !token.owner_before(t->target_))
            if (!GuardedCall(nullptr, "a tween", [&] { t->Kill(complete); })) t->killed_ = true;
    }
}

std::size_t TweenManager::activeCount() const {
    return std::count_if(tweens_.begin(), tweens_.end(),
                         [](const TweenPtr& t) { return !t->killed_ && !t->TargetGone(); });
}

void TweenManager::Clear() { tweens_.clear(); }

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
