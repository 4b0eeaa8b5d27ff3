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
    Random rng(randomSeed, plays_++);
    const Vec3 origin = transform().position();
    const Quat rot = transform().rotation();
    const float spread = std::clamp(spreadAngle, 0.f, 180.f) * math::kDeg2Rad;
    const float cosMax = std::cos(spread);
    particles_.reserve(particles_.size() + static_cast<std::size_t>(std::max(count, 0)));
    float longest = 0;
    for (int i = 0; i < count; ++i) {
        // Uniform over the spherical cap around up.
        const float cosT = math::Lerp(1.f, cosMax, rng.Value());
        const float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
        const float phi = rng.Value() * 2.f * math::kPi;
        const Vec3 dir = rot * Vec3(sinT * std::cos(phi), cosT, sinT * std::sin(phi));
        auto vary = [&](float v) { return v * (1.f + variation * rng.Range(-1.f, 1.f)); };
        Particle p;
        p.position = origin;
        p.velocity = dir * vary(startSpeed);
        p.color = startColor;
        p.size = std::max(0.f, vary(startSize));
        p.age = 0;
        p.lifetime = std::max(1e-3f, vary(startLifetime));
        longest = std::max(longest, p.lifetime);
        particles_.push_back(p);
    }
    if (count > 0) {
        bursts_.push_back({0.f, longest});
        // The dots in flight are moved on later, through the frame times
        // noted before this burst as well; these only through later ones.
        joins_.push_back({behind_.size(), static_cast<std::size_t>(count)});
    }
    playing_ = !particles_.empty();
    SetUpdateResting(particles_.empty());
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
    if (particles_.empty()) return;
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
