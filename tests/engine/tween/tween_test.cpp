#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/engine.h"

using namespace engine;

namespace {

class TweenTest : public ::testing::Test {
protected:
    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) engine.RunFrame(dt);
    }
    Engine engine;
    GameObject& go = engine.scene().CreateGameObject("t");
};

TEST_F(TweenTest, EasingsHitTheirEnds) {
    for (Ease e : {Ease::Linear, Ease::OutQuad, Ease::InOutBack}) {
        EXPECT_FLOAT_EQ(Evaluate(e, 0), 0);
        EXPECT_FLOAT_EQ(Evaluate(e, 1), 1);
    }
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_LT(Evaluate(Ease::InOutBack, 0.1f), 0) << "in-out-back dips before it rises";
    EXPECT_GT(Evaluate(Ease::InOutBack, 0.9f), 1) << "and overshoots at the end";
}

TEST_F(TweenTest, ScaleTweenValuesAtKnownTimes) {
    engine.RunFrame(0.1);
    go.transform().SetLocalScale(Vec3(0.1f));
    bool started = false, done = false;
    tween::Scale(go.transform(), Vec3(1), 1.f)->SetEase(Ease::Linear).OnStart([&] { started = true; }).OnComplete([&] {
        done = true;
    });
    EXPECT_FALSE(started);
    Frames(1);  // the frame after creation moves it by one frame time
    EXPECT_TRUE(started);
    EXPECT_NEAR(go.transform().localScale().x, 0.19f, 1e-4);
    Frames(4);
    EXPECT_NEAR(go.transform().localScale().x, 0.55f, 1e-4);
    EXPECT_FALSE(done);
    Frames(5);
    EXPECT_NEAR(go.transform().localScale().x, 1.f, 1e-6);
    EXPECT_TRUE(done);
}

TEST_F(TweenTest, RealTimeTweensIgnoreTimeScale) {
    engine.RunFrame(0.1);
    int calls = 0;
    tween::DelayedCall(2.f, [&] { ++calls; });
    tween::DelayedCall(2.f, [&] { calls += 10; }, false);
    engine.clock().SetTimeScale(0);
    Frames(19);
    EXPECT_EQ(calls, 0);
    Frames(1);
    EXPECT_EQ(calls, 1) << "fires 2 real seconds after the frame that asked";
    Frames(30);
    EXPECT_EQ(calls, 1) << "the scaled one is held";
}

TEST_F(TweenTest, PunchEndsOnItsStartValue) {
    engine.RunFrame(0.1);
    go.transform().SetLocalScale(Vec3(2));
    tween::PunchScale(go.transform(), Vec3(0.5f), 0.5f, 10, 1.f);
    float maxSeen = 0, minSeen = 10;
    for (int i = 0; i < 30; ++i) {
        engine.RunFrame(0.02);
        maxSeen = std::max(maxSeen, go.transform().localScale().x);
        minSeen = std::min(minSeen, go.transform().localScale().x);
    }
    EXPECT_FLOAT_EQ(go.transform().localScale().x, 2.f);
    EXPECT_GT(maxSeen, 2.2f);
    EXPECT_LT(minSeen, 1.9f) << "it swings back below the start";
}

TEST_F(TweenTest, PunchSwingsVibratoTimesAndElasticityScalesTheBackSwing) {
    // 2 swings over 0.6 s with back-swings twice the size: out, back past the
    // start by more than it went out, out again, back again, rest.
    engine.RunFrame(0.1);
    tween::PunchScale(go.transform(), Vec3(0.7f), 0.6f, 2, 2.f);
    std::vector<float> seen;
    for (int i = 0; i < 40; ++i) {
        engine.RunFrame(1.0 / 60);
        seen.push_back(go.transform().localScale().x - 1.f);
    }
    int crossings = 0, lastSign = 0;
    float out = 0, back = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        out = std::max(out, seen[i]);
        back = std::min(back, seen[i]);
        if (std::abs(seen[i]) < 1e-4f) continue;
        if (lastSign != 0 && (seen[i] > 0) != (lastSign > 0)) ++crossings;
        lastSign = seen[i] > 0 ? 1 : -1;
    }
    EXPECT_GE(crossings, 3) << "it oscillates rather than swelling once";
    EXPECT_GT(out, 0.3f);
    EXPECT_LT(back, -out) << "the back-swing overshoots the start by more than the punch went out";
    EXPECT_FLOAT_EQ(go.transform().localScale().x, 1.f) << "and ends where it began";
}

TEST_F(TweenTest, ATweenBoundToAComponentDiesWithTheComponentAlone) {
    struct Holder : Component {
        int calls = 0;
    };
    engine.RunFrame(0.1);
    auto& h = go.AddComponent<Holder>();
    Holder* raw = &h;
    bool called = false;
    tween::DelayedCall(0.3f, [raw, &called] {
        called = true;
        ++raw->calls;  // would write into freed memory without the binding
    })->SetTarget(go).BindTo(h);
    engine.scene().Destroy(h);
    Frames(5);
    EXPECT_FALSE(called);
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
    EXPECT_TRUE(go.Alive()) << "the object itself stays";
}

// A value that shows only in the picture is left by frames that draw
// nothing, shown where the tween has got to by a drawn frame, and put at its
// end on the tween's last frame, drawn or not.
TEST_F(TweenTest, ADrawnOnlyTweenWaitsForADrawnFrameOrItsEnd) {
    ASSERT_FALSE(engine.renderEnabled());
    engine.RunFrame(0.1);
    float value = -1;
    bool done = false;
    tween::Float(0, 1, 1.f, [&](float v) { value = v; })
        ->SetEase(Ease::Linear)
        .SetDrawnOnly()
        .OnComplete([&] { done = true; });
    Frames(3);
    EXPECT_EQ(value, -1) << "left undrawn";
    engine.SetRenderEnabled(true);
    Frames(1);
    EXPECT_NEAR(value, 0.4f, 1e-5);
    engine.SetRenderEnabled(false);
    Frames(5);
    EXPECT_NEAR(value, 0.4f, 1e-5);
    EXPECT_FALSE(done);
    Frames(1);
    EXPECT_FLOAT_EQ(value, 1.f);
    EXPECT_TRUE(done);
}

// A delayed call waits out its delay to the frame, however many others wait
// beside it, and one whose object went meanwhile never calls.
TEST_F(TweenTest, DelayedCallsFireOnTheirFrameAndNotAfterTheirObjectWent) {
    engine.RunFrame(0.1);
    GameObject& other = engine.scene().CreateGameObject("other");
    std::vector<int> fired;
    for (int i = 1; i <= 4; ++i) tween::DelayedCall(0.25f * i, [&fired, i] { fired.push_back(i); }, false);
    tween::DelayedCall(0.3f, [&fired] { fired.push_back(99); }, false)->SetTarget(other);
    Frames(1);
    engine.scene().Destroy(other);  // gone at the end of the next frame
    Frames(1);
    EXPECT_TRUE(fired.empty());
    Frames(1);
    EXPECT_EQ(fired, (std::vector<int>{1})) << "99 would have fired here";
    Frames(2);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    Frames(5);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
}

TEST_F(TweenTest, YoyoLoopsForEverAndDiesWithItsObject) {
    engine.RunFrame(0.1);
    tween::MoveY(go.transform(), 1.f, 1.f)->SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    Frames(10);
    EXPECT_NEAR(go.transform().position().y, 1.f, 1e-4);
    Frames(5);
    EXPECT_NEAR(go.transform().position().y, 0.5f, 1e-4);
    Frames(20);
    EXPECT_NEAR(go.transform().position().y, 0.5f, 1e-4);
    EXPECT_EQ(engine.tweens().activeCount(), 1u);
    engine.scene().Destroy(go);
    Frames(2);
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
}

// The manager keeps waiting tweens and undrawn colours aside between the
// frames that could end their quiet; whatever the frame times, each ends on
// the frame its own running sum says, as if it had been looked at every frame.
class QuietTweens : public ::testing::Test {
protected:
    // One frame with these steps (the scaled one, the real one).
    void Frame(float scaled, float real, bool drawing = false) {
        clock.BeginFrame(real);
        tweens.Advance(scaled, real, drawing);
    }
    // Frame times that wander as a display's do, the same every run.
    float Wander(int i) const { return 0.011f + 0.0007f * static_cast<float>((i * 7919) % 23); }
    Clock clock;
    TweenManager tweens;
};

// The frame (counted from the one after it was made) on which a wait of
// `delay` ends, by the tweens' own rule, for these frame times.
int FrameThatEnds(float delay, const std::vector<double>& steps) {
    double waited = 0;
    for (std::size_t f = 0; f < steps.size(); ++f) {
        if (waited + steps[f] + 1e-6 < delay) {
            waited += steps[f];
            continue;
        }
        return static_cast<int>(f);
    }
    return -1;
}

TEST_F(QuietTweens, WaitsEndOnTheFrameTheirSumsSayWhateverTheFrameTimes) {
    Frame(0.01f, 0.01f);
    struct Wait {
        float delay;
        bool real;
        int fired = -1;
    };
    // Long enough for the manager's clocks to start over several times.
    std::vector<Wait> waits;
    for (int i = 0; i < 24; ++i) waits.push_back({0.2f + 1.37f * static_cast<float>(i), i % 3 == 0});
    waits.push_back({0.2f + 1.37f * 5, false});  // the same wait twice
    int frame = 0;
    for (Wait& w : waits) tween::DelayedCall(w.delay, [&w, &frame] { w.fired = frame; }, w.real);
    // A colour left undrawn runs to its end on its own frame too.
    int colourDone = -1;
    tween::Float(0, 1, 9.5f, [](float) {})->SetDrawnOnly().OnComplete([&] { colourDone = frame; });
    std::vector<double> scaled, real;
    for (frame = 0; frame < 3200; ++frame) {
        const float r = Wander(frame);
        // Slowed down for a while, then stopped, then back to normal.
        const float scale = frame < 900 ? 1.f : frame < 1400 ? 0.25f : frame < 1500 ? 0.f : 1.f;
        const float s = r * scale;
        scaled.push_back(s);
        real.push_back(r);
        Frame(s, r);
    }
    for (const Wait& w : waits)
        EXPECT_EQ(w.fired, FrameThatEnds(w.delay, w.real ? real : scaled)) << w.delay << (w.real ? " real" : " scaled");
    // A running tween starts its run with what is left of the frame that ended
    // its wait (none here): its end is where its own elapsed time reaches it.
    EXPECT_EQ(colourDone, FrameThatEnds(9.5f, scaled));
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(QuietTweens, ATweenThatIsChangedWhileWaitingTakesTheChangeFromThatFrame) {
    Frame(0.1f, 0.1f);
    int calls = 0;
    TweenPtr killed = tween::DelayedCall(1.f, [&] { calls += 1; });
    TweenPtr completed = tween::DelayedCall(1.f, [&] { calls += 10; });
    TweenPtr shortened = tween::DelayedCall(5.f, [&] { calls += 100; });
    TweenPtr lengthened = tween::DelayedCall(0.5f, [&] { calls += 1000; });
    TweenPtr slowed = tween::DelayedCall(0.95f, [&] { calls += 10000; });
    std::weak_ptr<Tween> gone = killed;
    for (int i = 0; i < 3; ++i) Frame(0.1f, 0.1f);
    killed->Kill();
    killed.reset();
    completed->Kill(true);
    EXPECT_EQ(calls, 10) << "completing calls it at once";
    shortened->SetDelay(0.45f);  // 0.3 s waited: ends on the next frame but one
    lengthened->SetDelay(2.f);
    slowed->SetUpdate(false);  // from now on in scaled time, which stands still for a while
    Frame(0.f, 0.1f);
    EXPECT_EQ(calls, 10);
    EXPECT_TRUE(gone.expired()) << "a killed tween is let go by the next frame";
    Frame(0.f, 0.1f);
    EXPECT_EQ(calls, 110);
    for (int i = 0; i < 10; ++i) Frame(0.f, 0.1f);
    EXPECT_EQ(calls, 110) << "the lengthened wait is not over, the slowed one stands";
    for (int i = 0; i < 5; ++i) Frame(0.1f, 0.1f);
    EXPECT_EQ(calls, 1110);
    Frame(0.1f, 0.1f);
    Frame(0.1f, 0.1f);
    EXPECT_EQ(calls, 11110) << "0.9 s, then 0.1 s more of scaled time";
    EXPECT_EQ(tweens.activeCount(), 0u);
}

// A tween's callback that changes a waiting one: one later in the order takes
// the change in the same frame, one earlier (already passed this frame) in
// the next, as with every tween looked at in order each frame.
TEST_F(QuietTweens, ACallbackReachesAWaitingTweenInItsPlaceInTheOrder) {
    Frame(0.1f, 0.1f);
    std::vector<std::string> log;
    int frame = 0;
    TweenPtr before = tween::DelayedCall(9.f, [&] { log.push_back("before@" + std::to_string(frame)); });
    TweenPtr after, killedLater;
    tween::DelayedCall(0.45f, [&] {
        before->SetDelay(0);
        after->SetDelay(0);
        killedLater->Kill();
        log.push_back("trigger@" + std::to_string(frame));
    });
    after = tween::DelayedCall(9.f, [&] { log.push_back("after@" + std::to_string(frame)); });
    killedLater = tween::DelayedCall(0.45f, [&] { log.push_back("killed@" + std::to_string(frame)); });
    for (frame = 1; frame <= 8; ++frame) Frame(0.1f, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"trigger@5", "after@5", "before@6"}));
}

// Asked while put aside, an undrawn colour's time is where it has got to; a
// drawn frame shows it there.
TEST_F(QuietTweens, AnUndrawnColourReportsItsTimeAndADrawnFrameShowsIt) {
    Frame(0.1f, 0.1f);
    float value = -1;
    TweenPtr t = tween::Float(0, 1, 2.f, [&](float v) { value = v; });
    t->SetEase(Ease::Linear).SetDrawnOnly();
    for (int i = 0; i < 6; ++i) Frame(0.1f, 0.1f);
    EXPECT_EQ(value, -1.f) << "nothing drawn, nothing shown";
    EXPECT_NEAR(t->elapsed(), 0.6f, 1e-6);
    Frame(0.1f, 0.1f, /*drawing=*/true);
    EXPECT_NEAR(value, 0.35f, 1e-6);
}

TEST_F(QuietTweens, KillingAnObjectsTweensReachesThoseWaiting) {
    Engine engine;
    GameObject& go = engine.scene().CreateGameObject("t");
    engine.RunFrame(0.1);
    int calls = 0;
    tween::DelayedCall(1.f, [&] { ++calls; })->SetTarget(go);
    tween::DelayedCall(1.f, [&] { calls += 10; })->SetTarget(go);
    engine.RunFrame(0.1);
    engine.RunFrame(0.1);
    engine.tweens().KillTarget(go, /*complete=*/true);
    EXPECT_EQ(calls, 11);
    engine.RunFrame(0.1);
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
}

TEST(EasedFractionAt, FindsWhenAnEasedMoveGetsThere) {
    struct Case {
        const char* name;
        Ease ease;
        float from, to, at, fraction;
    };
    const Case cases[] = {
        {"half way, linear", Ease::Linear, 0, -6, -3, 0.5f},
        {"half way, eased out", Ease::OutQuad, 0, -6, -3, 1 - std::sqrt(0.5f)},
        {"upwards", Ease::Linear, 1, 5, 2, 0.25f},
        {"already there", Ease::OutQuad, -2, -6, -1, 0},
        {"never gets there", Ease::OutQuad, 0, -6, -7, 1},
        {"no move", Ease::OutQuad, 3, 3, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EasedFractionAt(c.ease, c.from, c.to, c.at), c.fraction, 1e-5f) << c.name;
}

}  // namespace
