// Moving bodies drawn between fixed steps: a body pushed through the real
// physics step, its child, a follower, and the exact poses the simulation
// keeps.

#include "engine/scene/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/engine.h"
#include "engine/scene/travel_measure.h"

namespace {

using namespace engine;

// Runs in the render turn and notes where things are drawn.
class DrawProbe : public FrameSystem {
public:
    std::function<void()> onRender;
    void Render() override {
        if (onRender) onRender();
    }
};

// Keeps its object at a fixed offset from a target, every frame (a camera
// rig following a runner).
class Follow : public Behaviour {
public:
    Ref<GameObject> target;
    Vec3 offset{0, 5, -5};

protected:
    void Update() override {
        if (target) transform().SetPosition(target->transform().position() + offset);
    }
};

using testsupport::Measure;
using testsupport::Travel;

class Interpolation : public ::testing::Test {
protected:
    Interpolation() {
        eng.AddSystem(std::make_unique<PhysicsWorld>());
        probe = &eng.AddSystem(std::make_unique<DrawProbe>());
        eng.SetRenderEnabled(true);
        body = &eng.scene().CreateGameObject("Body");
        rb = &body->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetVelocity({3, 0, 0});
        child = &eng.scene().CreateGameObject("Child", &body->transform());
        child->transform().SetLocalPosition({0, 1, 0});
        rig = &eng.scene().CreateGameObject("Rig");
        rig->AddComponent<Follow>().target = body;
        rig->AddComponent<DrawnWith>().leader = body;
        probe->onRender = [this] {
            drawnBody.push_back(body->transform().position());
            drawnChild.push_back(child->transform().position());
            drawnRig.push_back(rig->transform().position());
        };
    }
    void Frames(int n, double dt) {
        for (int i = 0; i < n; ++i) eng.RunFrame(dt);
    }
    Engine eng;
    DrawProbe* probe = nullptr;
    GameObject *body = nullptr, *child = nullptr, *rig = nullptr;
    Rigidbody* rb = nullptr;
    std::vector<Vec3> drawnBody, drawnChild, drawnRig;
};

// At 60 frames a second over 50 steps, one frame in six has no step: drawn
// where the step left it, the body stands still in that frame.
TEST_F(Interpolation, WithoutItEverySixthFrameStandsStill) {
    eng.interpolation().enabled = false;
    Frames(120, 1.0 / 60);
    Travel t = Measure(drawnBody);
    EXPECT_GE(t.still, 15);
    EXPECT_GT(t.cv, 0.3);
}

TEST_F(Interpolation, EveryRateShowsEvenTravelForBodyChildAndFollower) {
    for (double dt : {1.0 / 60, 1.0 / 90, 1.0 / 120, 1.0 / 144}) {
        SCOPED_TRACE(dt);
        drawnBody.clear();
        drawnChild.clear();
        drawnRig.clear();
        Frames(static_cast<int>(1.5 / dt), dt);
        for (auto* drawn : {&drawnBody, &drawnChild, &drawnRig}) {
            Travel t = Measure(*drawn);
            EXPECT_EQ(t.still, 0);
            EXPECT_LT(t.cv, 0.05);
            EXPECT_NEAR(t.mean, 3 * dt, 3 * dt * 0.05);
        }
    }
}

// Steps of frames that draw nothing keep no poses to draw between: the
// first drawn frame after them that takes no step of its own shows the body
// where the simulation has it, and from the next step on it is drawn between
// steps again.
TEST_F(Interpolation, UndrawnStepsLeaveNothingToDrawBetween) {
    eng.SetRenderEnabled(false);
    Frames(30, 1.0 / 60);
    EXPECT_TRUE(drawnBody.empty());
    eng.SetRenderEnabled(true);
    // 1/144 s frames: the first one takes no step (the clock holds a
    // fraction of one), and is drawn exactly.
    const double before = eng.clock().fixedStepFraction();
    Frames(1, 1.0 / 144);
    ASSERT_EQ(drawnBody.size(), 1u);
    if (before + (1.0 / 144) / 0.02 < 1.0) {
        EXPECT_EQ(drawnBody[0], body->transform().position());
        EXPECT_EQ(eng.interpolation().DrawOffset(*body, 0.5f), Vec3(0));
    }
    Frames(6, 1.0 / 144);  // a step is taken and recorded in these
    EXPECT_NE(eng.interpolation().DrawOffset(*body, 0.5f), Vec3(0));
    drawnBody.clear();
    Frames(static_cast<int>(1.0 * 144), 1.0 / 144);
    const Travel t = Measure(drawnBody);
    EXPECT_EQ(t.still, 0);
    EXPECT_LT(t.cv, 0.05);
}

// The picture lags the simulation by less than a step, and once drawn every
// pose is back exactly as the simulation left it.
TEST_F(Interpolation, DrawnPosesStayWithinAStepAndArePutBack) {
    std::vector<Vec3> simulated;
    probe->onRender = [&] { drawnBody.push_back(body->transform().position()); };
    for (int i = 0; i < 50; ++i) {
        eng.RunFrame(1.0 / 144);
        simulated.push_back(body->transform().position());
        EXPECT_EQ(body->transform().position(), rb->position());
        EXPECT_EQ(rig->transform().position(), body->transform().position() + Vec3(0, 5, -5));
        EXPECT_EQ(child->transform().localPosition(), Vec3(0, 1, 0));
    }
    for (std::size_t i = 0; i < simulated.size(); ++i) {
        const float behind = simulated[i].x - drawnBody[i].x;
        EXPECT_GE(behind, -1e-5f);
        EXPECT_LE(behind, 3 * 0.02f + 1e-5f);
    }
}

// A body placed somewhere new by code between steps is drawn there, not
// swept across the arena.
TEST_F(Interpolation, ATeleportIsNotSmeared) {
    Frames(30, 1.0 / 60);
    body->transform().SetPosition({100, 0, 0});
    drawnBody.clear();
    Frames(3, 1.0 / 60);
    for (const Vec3& p : drawnBody) EXPECT_NEAR(p.x, 100, 0.2);
}

// A turning body is drawn turned part of the way, and gets its own
// rotation back.
TEST_F(Interpolation, RotationIsDrawnBetweenSteps) {
    rb->SetVelocity(Vec3(0));
    rb->SetAngularVelocity({0, 2, 0});
    std::vector<float> yaw;
    probe->onRender = [&] { yaw.push_back(body->transform().eulerAngles().y); };
    Frames(10, 1.0 / 120);  // under way
    yaw.clear();
    Frames(60, 1.0 / 120);
    std::vector<float> step;
    for (std::size_t i = 1; i < yaw.size(); ++i) step.push_back(std::remainder(yaw[i] - yaw[i - 1], 360.f));
    for (float s : step) EXPECT_GT(s, 0.3f) << "every frame turns a little";
    EXPECT_EQ(body->transform().rotation(), rb->rotation());
}

// A body that is switched off or destroyed drops out; its follower is drawn
// where it stands.
TEST_F(Interpolation, GoneLeadersLeaveFollowersAlone) {
    Frames(10, 1.0 / 60);
    probe->onRender = [&] { drawnRig.push_back(rig->transform().position()); };
    eng.scene().Destroy(*body);
    Frames(1, 1.0 / 60);
    const Vec3 at = rig->transform().position();
    drawnRig.clear();
    Frames(5, 1.0 / 60);
    for (const Vec3& p : drawnRig) EXPECT_EQ(p, at);
}

}  // namespace
