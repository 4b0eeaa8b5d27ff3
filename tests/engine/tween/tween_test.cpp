#include <gtest/gtest.h>

#include <cmath>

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
