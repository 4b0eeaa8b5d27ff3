#include <gtest/gtest.h>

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

}  // namespace
