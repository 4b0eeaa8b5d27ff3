#pragma once
// Small bursts of camera-facing dots: dust when a runner lands, sparks when
// a block is taken. Each Play() emits one burst from where the object is;
// the dots then fly, fall, shrink and fade on their own. The same system
// gives the same burst on the same play, so replays match. Headless the
// dots still move; only the drawing needs a renderer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class ParticleSystem : public Behaviour {
public:
    // Empty, it rests (its Update is skipped) until a burst.
    ParticleSystem() { SetUpdateResting(true); }

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        Color color;
        float size;      // at birth, in world units
        float age;       // seconds
        float lifetime;  // seconds
    };

    // Dots in one burst.
    int count = 16;
    Color startColor = Color::White();
    float startSize = 0.2f;
    float startSpeed = 3.f;
    float startLifetime = 0.8f;
    // Each dot's speed, size and lifetime vary by up to this fraction.
    float variation = 0.3f;
    // Half-angle in degrees of the cone around the object's up direction the
    // dots leave in; 180 sends them every way.
    float spreadAngle = 60.f;
    // Multiplies the pull of gravity (9.81 down).
    float gravityModifier = 1.f;
    // Dots shrink to nothing and fade out over their life.
    bool shrinkAndFade = true;
    // Plays once as soon as the object is switched on.
    bool playOnAwake = false;
    // Bursts of one system differ from each other but repeat from run to run.
    std::uint64_t randomSeed = 1;

    // Emits one burst now (earlier dots keep flying).
    void Play();
    // No more bursts; with `clear` the dots in flight vanish too.
    void Stop(bool clear = true);
    void Clear();
    // From Play until its last dot has died, or Stop.
    bool isPlaying() const {
        CatchUp();
        return playing_;
    }
    int particleCount() const {
        CatchUp();
        return static_cast<int>(particles_.size());
    }
    const std::vector<Particle>& particles() const {
        CatchUp();
        return particles_;
    }

    // Moves the dots on by `dt` seconds (every Update, by scaled time).
    void Simulate(float dt);
    // Size and colour of a dot now, as drawn.
    float CurrentSize(const Particle& p) const;
    Color CurrentColor(const Particle& p) const;

protected:
    void OnEnable() override;
    void Update() override;

private:
    // Update only notes the frame's time: the dots are moved on through the
    // times noted when next looked at (every drawn frame), so that frames
    // nobody looks at (headless) cost one sum a burst. All dots of a burst
    // share one age, summed exactly as theirs: once it reaches the longest
    // life among them, none of them is left, and with the last burst the
    // system stops as it would have.
    struct Burst {
        float age;
        float longest;
    };
    // A burst made when `from` frame times were noted, of `count` dots.
    struct Join {
        std::size_t from;
        std::size_t count;
    };
    // A burst played whose dots are not made yet: what making them takes,
    // as it was when it was played.
    struct Unmade {
        std::uint64_t seed, stream;
        Vec3 origin;
        Quat rot;
        float spreadAngle;
        int count;
        Color color;
        float speed, size, lifetime, variation;
    };
    bool HasDots() const { return !particles_.empty() || !unmade_.empty(); }
    void Make(const Unmade& b) const;
    void CatchUp() const;
    // Moves the first n dots on.
    void Move(float dt, std::size_t n) const;
    void Age(float dt);
    void Forget();

    mutable std::vector<Particle> particles_;
    mutable std::vector<float> behind_;  // frame times not yet applied to the dots
    std::vector<Burst> bursts_;          // bursts that may still have dots
    mutable std::vector<Join> joins_;    // bursts made since the dots were last moved on
    mutable std::vector<Unmade> unmade_; // bursts whose dots are made when first looked at
    std::uint64_t plays_ = 0;
    mutable bool playing_ = false;
};

}  // namespace engine
