#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/random.h"
#include "engine/scene/game_object.h"
#include "engine/time/clock.h"

namespace engine {

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    // Its own stream per burst: effects never draw from the game's random
    // source, so adding a puff of dust cannot change how a match plays.
    const std::uint64_t stream = plays_++;
    if (count <= 0) {
        SetUpdateResting(!HasDots());
        playing_ = HasDots();
        return;
    }
    // Only the dots' lives are needed now, for when the burst is over; the
    // dots themselves are made from the same draws when first looked at.
    Random rng(randomSeed, stream);
    float longest = 0;
    for (int i = 0; i < count; ++i) {
        rng.Skip(4);  // the direction's two draws, speed and size
        const float lifetime = std::max(1e-3f, startLifetime * (1.f + variation * rng.Range(-1.f, 1.f)));
        longest = std::max(longest, lifetime);
    }
    unmade_.push_back({randomSeed, stream, transform().position(), transform().rotation(), spreadAngle, count,
                       startColor, startSpeed, startSize, startLifetime, variation});
    bursts_.push_back({0.f, longest});
    // The dots in flight are moved on later, through the frame times noted
    // before this burst as well; these only through later ones.
    joins_.push_back({behind_.size(), static_cast<std::size_t>(count)});
    playing_ = true;
    SetUpdateResting(false);
}

void ParticleSystem::Make(const Unmade& b) const {
    Random rng(b.seed, b.stream);
    const float spread = std::clamp(b.spreadAngle, 0.f, 180.f) * math::kDeg2Rad;
    const float cosMax = std::cos(spread);
    particles_.reserve(particles_.size() + static_cast<std::size_t>(b.count));
    for (int i = 0; i < b.count; ++i) {
        // Uniform over the spherical cap around up.
        const float cosT = math::Lerp(1.f, cosMax, rng.Value());
        const float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
        const float phi = rng.Value() * 2.f * math::kPi;
        const Vec3 dir = b.rot * Vec3(sinT * std::cos(phi), cosT, sinT * std::sin(phi));
        auto vary = [&](float v) { return v * (1.f + b.variation * rng.Range(-1.f, 1.f)); };
        Particle p;
        p.position = b.origin;
        p.velocity = dir * vary(b.speed);
        p.color = b.color;
        p.size = std::max(0.f, vary(b.size));
        p.age = 0;
        p.lifetime = std::max(1e-3f, vary(b.lifetime));
        particles_.push_back(p);
    }
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) Clear();
}

void ParticleSystem::Clear() {
    Forget();
    SetUpdateResting(true);
}

void ParticleSystem::Forget() {
    particles_.clear();
    unmade_.clear();
    behind_.clear();
    bursts_.clear();
    joins_.clear();
}

void ParticleSystem::Simulate(float dt) {
    CatchUp();
    if (dt <= 0 || particles_.empty()) return;
    Age(dt);
    Move(dt, particles_.size());
}

void ParticleSystem::Move(float dt, std::size_t n) const {
    const Vec3 g(0, -9.81f * gravityModifier, 0);
    const auto end = particles_.begin() + static_cast<std::ptrdiff_t>(n);
    for (auto it = particles_.begin(); it != end; ++it) {
        Particle& p = *it;
        p.age += dt;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), end, [](const Particle& p) { return p.age >= p.lifetime; }),
                     end);
    if (particles_.empty()) playing_ = false;
}

void ParticleSystem::CatchUp() const {
    // The bursts' dots are made in the order of the bursts, after the dots
    // made before them, as though made when each burst was played: nothing
    // has moved them since.
    for (const Unmade& b : unmade_) Make(b);
    unmade_.clear();
    // The dots are in the order of their bursts: those of the bursts made
    // after a frame (never moved yet, so all still there) come last.
    std::size_t later = 0;
    for (const Join& j : joins_) later += j.count;
    std::size_t next = 0;
    for (std::size_t k = 0; k < behind_.size(); ++k) {
        while (next < joins_.size() && joins_[next].from <= k) later -= joins_[next++].count;
        if (particles_.empty()) break;
        Move(behind_[k], particles_.size() - later);
    }
    behind_.clear();
    joins_.clear();
}

void ParticleSystem::Age(float dt) {
    std::erase_if(bursts_, [dt](Burst& b) { return (b.age += dt) >= b.longest; });
    if (!bursts_.empty()) return;
    Forget();
    playing_ = false;
    SetUpdateResting(true);  // until the next burst
}

void ParticleSystem::Update() {
    // Most systems sit idle in their pools between bursts.
    if (!HasDots()) return;
    const float dt = Clock::Current().deltaTime();
    if (dt <= 0) return;
    behind_.push_back(dt);
    Age(dt);
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    if (!shrinkAndFade) return p.size;
    const float u = math::Clamp01(p.age / p.lifetime);
    return p.size * (1.f - u * u);
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
    Color c = p.color;
    if (shrinkAndFade) c.a *= 1.f - math::Clamp01(p.age / p.lifetime);
    return c;
}

}  // namespace engine
