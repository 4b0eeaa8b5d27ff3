/*
 * Runs the animator inside a real Engine, frame by frame, with a runner's limb motion, a camera's
 * start motion and no motion at all. Tests set triggers, advance the engine by fixed steps, then
 * read the state name and the transforms the motion has written. State changes go on in each
 * frame, but the runner's limbs are posed only in frames meant for drawing, so the fixture turns
 * rendering on first.
 */
#include <gtest/gtest.h>

#include "engine/render/animator.h"
#include "engine/render/models.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"

using namespace engine;

namespace {

class RunnerAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The limbs are posed only in frames that are drawn (no renderer is
        // needed for that: the frame only has to be meant for drawing).
        e.SetRenderEnabled(true);
        runner = &e.scene().Instantiate(models::RunnerPrefab());
        anim = runner->GetComponent<Animator>();
        // Fatal checks, as the tests use both pointers without looking again.
        ASSERT_NE(anim, nullptr);
        ASSERT_NE(anim->motionAs<RunnerMotion>(), nullptr);
    }
    // Steps frames of 0.02 s. The 1e-4 slack stops rounding in the repeated sum from adding a
    // frame: Run(0.1f) is five frames and Run(0.02f) exactly one.
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.02f) e.RunFrame(0.02);
    }
    // The other parts are looked up below Rig. The name must exist, since the result of Find is
    // dereferenced.
    Transform& Part(const char* name) {
        Transform* t = runner->transform().Find("Rig");
        if (std::string(name) != "Rig") t = t->Find(name);
        return *t;
    }
    Engine e;
    GameObject* runner = nullptr;
    Animator* anim = nullptr;
};

}  // namespace

TEST_F(RunnerAnimatorTest, TriggersMoveItBetweenItsStates) {
    struct Step {
        const char* trigger;  // null: just wait
        float wait;
        const char* state;
    };
    // The jump ends by itself: the step after it sets no trigger and is back in Run within 0.6 s.
    // The first Start ends the fall; the second arrives in Run, which does not use it, so it is
    // still pending after the loop.
    const Step steps[] = {
        {nullptr, 0.1f, "Idle"},     {"Falling", 0.1f, "Falling"}, {"Idle", 0.1f, "Idle"},
        {"Run", 0.1f, "Run"},        {"Jump", 0.1f, "Jump"},       {nullptr, 0.6f, "Run"},
        {"Falling", 0.1f, "Falling"}, {"Start", 0.1f, "Run"},      {"Start", 0.1f, "Run"},
    };
    for (const Step& s : steps) {
        if (s.trigger) anim->SetTrigger(s.trigger);
        Run(s.wait);
        EXPECT_EQ(anim->state(), s.state) << "after " << (s.trigger ? s.trigger : "waiting");
    }
    // A trigger its state has no use for waits until one does.
    EXPECT_TRUE(anim->IsTriggerSet("Start"));
    anim->SetTrigger("Falling");
    Run(0.02f);
    EXPECT_EQ(anim->state(), "Falling");
    // The pending Start is taken up one frame after the fall began, with no new trigger set.
    Run(0.02f);
    EXPECT_EQ(anim->state(), "Run") << "the waiting Start ends the fall at once";
}

TEST_F(RunnerAnimatorTest, RunSwingsTheLimbsAgainstEachOtherAndJumpLifts) {
    Run(0.2f);
    const Quat rest = Part("LegL").localRotation();
    anim->SetTrigger("Run");
    float maxApart = 0;
    for (int i = 0; i < 30; ++i) {
        Run(0.02f);
        // Angle has no sign, so l and r being close shows equal swings but not their direction.
        // The angle between the two legs shows that: it would stay small if they swung together.
        const float l = math::Angle(Part("LegL").localRotation(), rest);
        const float r = math::Angle(Part("LegR").localRotation(), rest);
        EXPECT_NEAR(l, r, 8.f) << "legs swing the same amount, opposite ways";
        maxApart = std::max(maxApart, math::Angle(Part("LegL").localRotation(), Part("LegR").localRotation()));
    }
    EXPECT_GT(maxApart, 40.f);
    EXPECT_GT(anim->motionAs<RunnerMotion>()->phase(), 0.f);

    const float restHeight = 0.55f;
    anim->SetTrigger("Jump");
    // 13 frames, about the middle of the jump. The 0.4 s that follow bring it to 0.66 s, by which
    // time the runner is down and running again.
    Run(0.26f);
    EXPECT_GT(Part("Rig").localPosition().y, restHeight + 0.5f) << "mid-jump";
    Run(0.4f);
    EXPECT_EQ(anim->state(), "Run");
    EXPECT_LT(Part("Rig").localPosition().y, restHeight + 0.1f);
}

TEST_F(RunnerAnimatorTest, FallingTumblesAndStopsWithTheGame) {
    anim->SetTrigger("Falling");
    Run(0.1f);
    const Quat a = Part("Rig").localRotation();
    Run(0.1f);
    EXPECT_GT(math::Angle(a, Part("Rig").localRotation()), 20.f);
    // Time scale 0 holds it where it is.
    e.clock().SetTimeScale(0);
    const Quat held = Part("Rig").localRotation();
    // Frames still run here, but with the time scale at 0 the tumble gets no time to advance.
    Run(0.2f);
    EXPECT_LT(math::Angle(held, Part("Rig").localRotation()), 1e-3f);
}

TEST_F(RunnerAnimatorTest, UndrawnFramesRunTheStatesButLeaveTheLimbsAlone) {
    Run(0.2f);
    const Quat leg = Part("LegL").localRotation(), rig = Part("Rig").localRotation();
    const Vec3 rigAt = Part("Rig").localPosition();
    e.SetRenderEnabled(false);
    anim->SetTrigger("Run");
    Run(0.3f);
    EXPECT_EQ(anim->state(), "Run");
    const float phase = anim->motionAs<RunnerMotion>()->phase();
    EXPECT_GT(phase, 0.f) << "the run cycle goes on";
    // Compared exactly, not within a tolerance: undrawn frames must not write these transforms at
    // all.
    EXPECT_EQ(Part("LegL").localRotation(), leg);
    EXPECT_EQ(Part("Rig").localRotation(), rig);
    EXPECT_EQ(Part("Rig").localPosition(), rigAt);
    anim->SetTrigger("Jump");
    Run(0.1f);
    EXPECT_EQ(anim->state(), "Jump");

    // Drawn again, the limbs take up the cycle where it is.
    e.SetRenderEnabled(true);
    // The jump began in the undrawn frames, so the pose belongs to about 0.2 s into it, not to its
    // start.
    Run(0.1f);
    EXPECT_GT(math::Angle(Part("LegL").localRotation(), leg), 10.f);
    EXPECT_GT(Part("Rig").localPosition().y, rigAt.y + 0.1f) << "mid-jump";
}

TEST(CameraStartMotion, StartMovesTheCameraToItsPlayPoseAndStays) {
    Engine e;
    auto& rig = e.scene().CreateGameObject("Camera Rig");
    // The rig stands away from the origin so that local and world positions differ. The end pose
    // (0, 11, -7.5) under (5, 0, 5) gives the world position (5, 11, -2.5) checked below.
    rig.transform().SetPosition({5, 0, 5});
    auto& go = e.scene().CreateGameObject("Main Camera", &rig.transform());
    go.transform().SetLocalPosition({0, 4, -3});
    Camera& cam = go.AddComponent<Camera>();
    cam.fieldOfView = 45;
    auto& anim = go.AddComponent<Animator>();
    auto motion = std::make_unique<CameraStartMotion>();
    // Only the target is given. The pose to start from, and to return to on Reset, is the one the
    // camera already has.
    motion->toLocalPosition = {0, 11, -7.5f};
    motion->toLocalEuler = {56, 0, 0};
    motion->toFieldOfView = 55;
    motion->duration = 1.f;
    anim.SetMotion(std::move(motion));

    for (int i = 0; i < 10; ++i) e.RunFrame(0.05);
    EXPECT_EQ(anim.state(), "Idle");
    EXPECT_EQ(go.transform().localPosition(), Vec3(0, 4, -3)) << "nothing moves before Start";

    anim.SetTrigger("Start");
    // Half a second of a one-second move. The checks only ask for a height between the two ends,
    // so they hold for different easing curves.
    for (int i = 0; i < 10; ++i) e.RunFrame(0.05);
    EXPECT_EQ(anim.state(), "Start");
    const Vec3 half = go.transform().localPosition();
    EXPECT_GT(half.y, 4.f);
    EXPECT_LT(half.y, 11.f);
    // 1.5 s since Start, past the duration, so the motion must have stopped at its target without
    // overshooting.
    for (int i = 0; i < 20; ++i) e.RunFrame(0.05);
    EXPECT_EQ(anim.state(), "Play");
    EXPECT_NEAR(glm::distance(go.transform().localPosition(), Vec3(0, 11, -7.5f)), 0.f, 1e-4f);
    EXPECT_LT(math::Angle(go.transform().localRotation(), math::Euler(56, 0, 0)), 0.01f);
    EXPECT_NEAR(cam.fieldOfView, 55.f, 1e-4f);
    EXPECT_NEAR(glm::distance(go.transform().position(), Vec3(5, 11, -2.5f)), 0.f, 1e-4f) << "under its rig";

    anim.SetTrigger("Reset");
    // One frame is enough: Reset puts the pose and field of view back at once instead of moving
    // there.
    e.RunFrame(0.05);
    EXPECT_EQ(go.transform().localPosition(), Vec3(0, 4, -3));
    EXPECT_NEAR(cam.fieldOfView, 45.f, 1e-4f);
}

TEST(Animator, KeepsParametersAndDoesNothingWithoutAMotion) {
    Engine e;
    auto& a = e.scene().CreateGameObject("A").AddComponent<Animator>();
    EXPECT_FALSE(a.GetBool("Grounded"));
    // The second argument is what an unset parameter reads as; once set, the stored value is
    // returned.
    EXPECT_FLOAT_EQ(a.GetFloat("Speed", 1.f), 1.f);
    a.SetBool("Grounded", true);
    a.SetFloat("Speed", 2.5f);
    a.SetTrigger("Jump");
    e.RunFrame(0.1);
    EXPECT_TRUE(a.GetBool("Grounded"));
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 2.5f);
    // Without a motion nothing uses up a trigger, so it outlasts the frame until it is reset by
    // hand.
    EXPECT_TRUE(a.IsTriggerSet("Jump"));
    a.ResetTrigger("Jump");
    EXPECT_FALSE(a.IsTriggerSet("Jump"));
    EXPECT_EQ(a.state(), "Idle");
}
