/*
 * Checks that bursts of particles repeat for a given seed, age and die on time, and do not depend
 * on when somebody looks at them. The tests build a small system in a fresh Engine, call Play,
 * step time with RunFrame and read the dots back. Reading matters as much as stepping: asking for
 * the count or the particles is a look, so several tests run the same script twice with looks at
 * different moments and demand exactly equal results.
 */
#include <gtest/gtest.h>

#include "engine/render/particle_system.h"
#include "engine/scene/engine.h"

using namespace engine;

namespace {

// Returns a system that is set up but not yet playing. It belongs to the scene of the engine
// passed in, so the reference must not be used after that engine is gone.
ParticleSystem& MakeSystem(Engine& e, std::uint64_t seed = 7) {
    auto& go = e.scene().CreateGameObject("Sparks");
    go.transform().SetPosition({1, 2, 3});
    auto& ps = go.AddComponent<ParticleSystem>();
    ps.count = 12;
    ps.startLifetime = 0.5f;
    ps.startSpeed = 4;
    ps.randomSeed = seed;
    return ps;
}

// Copies the positions out, so that they can be compared after later frames have moved the dots or
// the engine has been destroyed.
std::vector<Vec3> Positions(const ParticleSystem& ps) {
    std::vector<Vec3> out;
    for (const auto& p : ps.particles()) out.push_back(p.position);
    return out;
}

}  // namespace

TEST(ParticleSystem, ABurstFliesFadesAndEndsHeadless) {
    Engine e;
    ParticleSystem& ps = MakeSystem(e);
    EXPECT_FALSE(ps.isPlaying());
    ps.Play();
    EXPECT_TRUE(ps.isPlaying());
    ASSERT_EQ(ps.particleCount(), 12);
    for (const auto& p : ps.particles()) {
        // No frame has run yet, so the dots still sit where the object stands.
        EXPECT_EQ(p.position, Vec3(1, 2, 3));
        EXPECT_GT(p.velocity.y, 0.f) << "the default cone opens upwards";
        EXPECT_NEAR(glm::length(p.velocity), 4.f, 4.f * ps.variation + 1e-4f);
    }
    e.RunFrame(0.1);
    const auto& p0 = ps.particles().front();
    EXPECT_NE(p0.position, Vec3(1, 2, 3));
    EXPECT_LT(ps.CurrentColor(p0).a, 1.f);
    EXPECT_LT(ps.CurrentSize(p0), p0.size);
    // Longest life is 0.5 * (1 + variation).
    for (int i = 0; i < 8; ++i) e.RunFrame(0.1);
    // Nine frames of 0.1 have now passed, 0.9 in all, which must be more than the longest life.
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());

    // Idle between bursts, it flies again with the next one.
    for (int i = 0; i < 3; ++i) e.RunFrame(0.1);
    ps.Play();
    e.RunFrame(0.1);
    // An age above zero shows that the system is being stepped again after its idle frames.
    EXPECT_GT(ps.particles().front().age, 0.f);
    for (int i = 0; i < 9; ++i) e.RunFrame(0.1);
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST(ParticleSystem, BurstsRepeatFromRunToRunAndDifferFromEachOther) {
    std::vector<Vec3> firstRun[2], secondRun[2];
    // The arrays decay to pointers here, so writing through run fills the outer arrays themselves.
    for (auto* run : {firstRun, secondRun}) {
        Engine e;
        ParticleSystem& ps = MakeSystem(e);
        for (int burst = 0; burst < 2; ++burst) {
            // Clears the dots of the burst before, so that each sample holds one burst alone.
            ps.Stop();
            ps.Play();
            e.RunFrame(0.05);
            run[burst] = Positions(ps);
        }
    }
    EXPECT_EQ(firstRun[0], secondRun[0]);
    EXPECT_EQ(firstRun[1], secondRun[1]);
    EXPECT_NE(firstRun[0], firstRun[1]);

    // The effects never touch the game's random source.
    Engine e;
    // Draws from a copy of the generator, which reveals the next number without moving the
    // engine's own source on.
    const std::uint32_t expected = Random(e.random()).NextUint();
    MakeSystem(e).Play();
    EXPECT_EQ(e.random().NextUint(), expected);
}

// Frames nobody looks at leave the dots to be moved on when next looked
// at: a system looked at only now and then ends every frame exactly where
// one looked at every frame does, bursts overlapping, frame times uneven.
TEST(ParticleSystem, DotsLookedAtLateAreWhereDotsLookedAtEveryFrameAre) {
    struct Look {
        int count;
        bool playing;
        std::vector<Vec3> positions;
        // Compares floats exactly: catching up late has to give the very same values, not merely
        // close ones.
        bool operator==(const Look&) const = default;
    };
    auto look = [](const ParticleSystem& ps) { return Look{ps.particleCount(), ps.isPlaying(), Positions(ps)}; };
    const double frames[] = {0.016, 0.033, 0.02, 0.1, 0.016, 0.05, 0.2, 0.016, 0.3, 0.016, 0.4, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2};
    std::vector<Look> everyFrame, now;
    for (bool lookEveryFrame : {true, false}) {
        Engine e;
        ParticleSystem& ps = MakeSystem(e);
        // Stretches the longest life to 0.5 * 1.5 = 0.75, so the bursts overlap for longer.
        ps.variation = 0.5f;
        auto& out = lookEveryFrame ? everyFrame : now;
        int frame = 0;
        for (double dt : frames) {
            if (frame == 0 || frame == 3 || frame == 7) ps.Play();  // the second joins the first in flight
            e.RunFrame(dt);
            // The late run looks after frames 3, 7, 11, 15 and 19, so its look i matches entry 4 *
            // i + 3 of the other run.
            if (lookEveryFrame || frame % 4 == 3) out.push_back(look(ps));
            ++frame;
        }
    }
    ASSERT_EQ(everyFrame.size(), std::size(frames));
    ASSERT_EQ(now.size(), std::size(frames) / 4);
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(now[i] == everyFrame[4 * i + 3]) << "look " << i;
    EXPECT_EQ(everyFrame.back().count, 0);
    EXPECT_FALSE(everyFrame.back().playing);
    EXPECT_GT(everyFrame[8].count, 0) << "the last burst was still in flight";
}

// A burst's dots are made when first looked at, but as the burst was when
// played: where the object stood, how it was turned, and the system's
// settings then.
TEST(ParticleSystem, ABurstLookedAtLateIsTheBurstThatWasPlayed) {
    struct Dot {
        Vec3 position, velocity;
        Color color;
        float size, age, lifetime;
        bool operator==(const Dot&) const = default;
    };
    std::vector<Dot> seen[2];
    for (bool lookAtOnce : {true, false}) {
        Engine e;
        ParticleSystem& ps = MakeSystem(e);
        ps.transform().SetRotation(math::Euler(30, 40, 0));
        ps.Play();
        // Asking for the count is the look. In the other pass nothing reads the dots until all the
        // settings below have changed.
        if (lookAtOnce) {
            ASSERT_EQ(ps.particleCount(), 12);
        }
        ps.transform().SetPosition({9, 9, 9});
        ps.transform().SetRotation(math::Euler(0, 0, 90));
        ps.startColor = Color::Red();
        ps.startSpeed = 1;
        ps.startSize = 3;
        ps.startLifetime = 5;
        ps.variation = 0.9f;
        ps.spreadAngle = 10;
        ps.randomSeed = 99;
        for (int i = 0; i < 3; ++i) e.RunFrame(0.05);
        // The flag is the index: seen[1] holds the dots looked at straight after Play, seen[0]
        // those first looked at after three frames.
        for (const auto& p : ps.particles())
            seen[lookAtOnce].push_back({p.position, p.velocity, p.color, p.size, p.age, p.lifetime});
    }
    ASSERT_EQ(seen[0].size(), 12u);
    EXPECT_TRUE(seen[0] == seen[1]);
    EXPECT_EQ(seen[0][0].color, Color::White()) << "the colour it was played with";
}

TEST(ParticleSystem, StopEndsThePlayAndClearsUnlessAskedNotTo) {
    Engine e;
    ParticleSystem& ps = MakeSystem(e);
    ps.Play();
    ps.Stop(false);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 12) << "dots in flight finish their flight";
    ps.Play();
    EXPECT_EQ(ps.particleCount(), 24) << "a new burst joins the old one";
    ps.Stop();
    EXPECT_EQ(ps.particleCount(), 0);

    auto& go = e.scene().CreateGameObject("Dust");
    auto& dust = go.AddComponent<ParticleSystem>();
    EXPECT_FALSE(dust.isPlaying());
    auto& other = e.scene().CreateGameObject("Puff");
    // Inactive while the component is added, so playOnAwake can be set before the object wakes;
    // switching it on then starts the burst.
    other.SetActive(false);
    auto& puff = other.AddComponent<ParticleSystem>();
    puff.playOnAwake = true;
    other.SetActive(true);
    EXPECT_TRUE(puff.isPlaying());
}
