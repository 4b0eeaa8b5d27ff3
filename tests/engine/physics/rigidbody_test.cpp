// Rigid bodies: forces, drag, gravity, locks, and transforms set by code.

#include <gtest/gtest.h>

#include <cmath>

#include "physics_test_util.h"

using namespace engine;
using namespace physics_test;

namespace {

constexpr float kDt = 0.02f;

TEST_F(PhysicsTest, ForceModesWithMassTwo) {
    struct Case {
        ForceMode mode;
        float atOnce;     // velocity x right after the call
        float afterStep;  // and after one step
    };
    // Push (4, 0, 0) on a body of mass 2.
    const Case cases[] = {
        {ForceMode::VelocityChange, 4, 4},
        {ForceMode::Impulse, 2, 2},
        {ForceMode::Force, 0, 4 / 2.f * kDt},
        {ForceMode::Acceleration, 0, 4 * kDt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        GameObject& go = Make("body", {0, 10, 0});
        auto& rb = Runner(go);
        rb.SetMass(2);
        Step();
        rb.AddForce({4, 0, 0}, c.mode);
        EXPECT_FLOAT_EQ(rb.velocity().x, c.atOnce);
        Step();
        EXPECT_NEAR(rb.velocity().x, c.afterStep, 1e-6f);
        EXPECT_NEAR(go.transform().position().x, c.afterStep * kDt, 1e-6f);
        scene.Destroy(go);
        Step();
    }
}

// The runner's push: a velocity change p along its facing every fixed step,
// drag d. Each step v <- (v + p) / (1 + d dt), which settles at
// v = p / (d dt) after the step (p (1 + d dt) / (d dt) right after the push).
TEST_F(PhysicsTest, DragHoldsATerminalSpeed) {
    struct Case {
        float push, drag;
    };
    for (const Case& c : {Case{0.05f, 2}, Case{2, 10}, Case{0.1f, 0.5f}}) {
        SCOPED_TRACE(c.drag);
        GameObject& go = Make("runner");
        auto& rb = Runner(go);
        rb.SetDrag(c.drag);
        float afterPush = 0;
        go.GetComponent<TriggerLog>()->onFixedUpdate = [&](TriggerLog&) {
            rb.AddForce({0, 0, c.push}, ForceMode::VelocityChange);
            afterPush = rb.velocity().z;
        };
        Step(2000);
        const float terminal = c.push / (c.drag * kDt);
        EXPECT_NEAR(rb.velocity().z, terminal, terminal * 1e-4f);
        EXPECT_NEAR(afterPush, c.push * (1 + c.drag * kDt) / (c.drag * kDt), terminal * 1e-4f);
        float z = go.transform().position().z;
        Step();
        EXPECT_NEAR(go.transform().position().z - z, terminal * kDt, terminal * kDt * 1e-3f);
        scene.Destroy(go);
        Step();
    }
}

TEST_F(PhysicsTest, GravityAndLocks) {
    struct Case {
        const char* what;
        bool gravity;
        std::uint32_t constraints;
        Vec3 spin;  // angular velocity set at the start
        float drop;
        bool turns;
        bool exact = false;  // rotation kept bit for bit
    };
    // Semi-implicit steps: after n steps the fall is g dt^2 n (n + 1) / 2.
    const float fall = 9.81f * kDt * kDt * 25 * 26 / 2;
    using namespace RigidbodyConstraints;
    const Case cases[] = {
        {"gravity off", false, None, Vec3(0), 0, false},
        {"gravity on", true, None, Vec3(0), fall, false},
        {"gravity on, height frozen", true, FreezePositionY, Vec3(0), 0, false},
        {"free to turn", false, None, {0, 3, 0}, 0, true},
        {"rotation frozen", false, FreezeRotation, {1, 3, 2}, 0, false, true},
        {"only the yaw frozen", false, FreezeRotationY, {0, 3, 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& go = Make("body", {0, 50, 0});
        go.transform().SetRotation(math::Euler(0, 30, 0));
        const Quat start = go.transform().rotation();
        Sphere(go, 0.5f);
        auto& rb = go.AddComponent<Rigidbody>();
        rb.SetUseGravity(c.gravity);
        rb.SetAngularDrag(0);
        rb.SetConstraints(c.constraints);
        rb.SetAngularVelocity(c.spin);
        Step(25);
        EXPECT_NEAR(50 - go.transform().position().y, c.drop, 1e-3f);
        const float turned = math::Angle(go.transform().rotation(), start);
        if (c.turns) {
            EXPECT_GT(turned, 10.f);
        } else {
            EXPECT_LT(turned, 0.01f);
        }
        if (c.exact) {
            EXPECT_EQ(go.transform().rotation(), start);
        }
        scene.Destroy(go);
        Step();
    }
}

// A body whose colliders are all triggers (a runner) meets nothing solid
// and is moved outside the physics library; in free space it must move,
// turn and fall asleep exactly as a body with a solid does there.
TEST_F(PhysicsTest, ABodyWithoutSolidsMovesLikeOneWithASolid) {
    struct Case {
        const char* what;
        bool gravity;
        std::uint32_t constraints;
        float drag;
        Vec3 spin;
        ForceMode mode;
        Vec3 push;  // every step for the first 40 steps
    };
    using namespace RigidbodyConstraints;
    const Case cases[] = {
        {"runner", false, FreezeRotation | FreezePositionY, 20, Vec3(0), ForceMode::VelocityChange, {0.6f, 0, 1.2f}},
        {"falling, turning", true, None, 0.5f, {0.4f, 3, -1}, ForceMode::Force, {2, 0, 1}},
        {"impulses, yaw only", false, FreezeRotationX | FreezeRotationZ, 2, {0, 0.25f, 0}, ForceMode::Impulse, {0.1f, 0.3f, 0}},
        {"accelerated", false, FreezeRotation, 1, Vec3(0), ForceMode::Acceleration, {0, 0, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rigidbody* bodies[2];
        for (int solid = 0; solid < 2; ++solid) {
            GameObject& go = Make(solid ? "solid" : "trigger", {solid ? 50.f : -50.f, 20, 0});
            go.transform().SetRotation(math::Euler(0, 30, 0));
            Sphere(go, 0.5f, /*trigger=*/solid == 0);
            auto& rb = go.AddComponent<Rigidbody>();
            rb.SetUseGravity(c.gravity);
            rb.SetDrag(c.drag);
            rb.SetConstraints(c.constraints);
            rb.SetAngularVelocity(c.spin);
            bodies[solid] = &rb;
        }
        bool sleptTogether = false;
        for (int step = 0; step < 200; ++step) {
            for (Rigidbody* rb : bodies)
                if (step < 40) rb->AddForce(c.push, c.mode);
            Step();
            const Rigidbody& a = *bodies[0];
            const Rigidbody& b = *bodies[1];
            ASSERT_EQ(a.transform().position() - Vec3(-50, 0, 0), b.transform().position() - Vec3(50, 0, 0))
                << "step " << step;
            ASSERT_EQ(a.transform().rotation(), b.transform().rotation()) << "step " << step;
            ASSERT_EQ(a.velocity(), b.velocity()) << "step " << step;
            ASSERT_EQ(a.angularVelocity(), b.angularVelocity()) << "step " << step;
            ASSERT_EQ(a.IsSleeping(), b.IsSleeping()) << "step " << step;
            sleptTogether = sleptTogether || a.IsSleeping();
        }
        // Without gravity the drag brings them to rest, and they sleep.
        if (!c.gravity) {
            EXPECT_TRUE(sleptTogether);
            for (Rigidbody* rb : bodies) rb->SetVelocity({1, 0, 0});
            Step();
            EXPECT_FALSE(bodies[0]->IsSleeping());
            EXPECT_EQ(bodies[0]->IsSleeping(), bodies[1]->IsSleeping());
        }
        for (Rigidbody* rb : bodies) scene.Destroy(rb->gameObject());
        Step();
    }
}

// A box dropped half over the edge of a floor tips over unless its rotation
// is frozen; either way solids hold each other up.
TEST_F(PhysicsTest, SolidsRestOnEachOtherAndFrozenRotationHolds) {
    GameObject& floor = Make("floor", {0, -0.5f, 0});
    Box(floor, {4, 1, 4});
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen);
        GameObject& go = Make("crate", {2.2f, 0.6f, 0});
        Box(go, Vec3(1));
        auto& rb = go.AddComponent<Rigidbody>();
        rb.SetFreezeRotation(frozen);
        Step(150);
        if (frozen) {
            EXPECT_EQ(go.transform().rotation(), Quat(1, 0, 0, 0));
            EXPECT_NEAR(go.transform().position().y, 0.5f, 0.02f);
        } else {
            EXPECT_GT(math::Angle(go.transform().rotation(), Quat(1, 0, 0, 0)), 20.f);
        }
        scene.Destroy(go);
        Step();
    }
    GameObject& ball = Make("ball", {0, 2, 0});
    Sphere(ball, 0.5f);
    ball.AddComponent<Rigidbody>();
    Step(150);
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.02f);
    EXPECT_TRUE(hits.empty());
}

// A body whose one solid sits on a child: the solid goes wherever code
// moves the child, off the body's centre and back onto it.
TEST_F(PhysicsTest, ABodysOneSolidFollowsItsChild) {
    GameObject& cart = Make("cart");
    cart.AddComponent<Rigidbody>().SetUseGravity(false);
    GameObject& lid = Make("lid", Vec3(0), 0, &cart.transform());
    Box(lid, Vec3(0.5f));
    GameObject& marker = Make("marker", {3, 0, 0});
    Sphere(marker, 0.2f, true);
    Log(marker);
    Step(3);
    EXPECT_TRUE(hits.empty());
    lid.transform().SetLocalPosition({3, 0, 0});
    Step(2);
    lid.transform().SetLocalPosition(Vec3(0));
    Step(2);
    cart.transform().SetPosition({3, 0, 0});
    Step();
    EXPECT_EQ(hits, (std::vector<Hit>{{4, "marker", "lid"}, {8, "marker", "lid"}}));
    EXPECT_EQ(cart.transform().position(), Vec3(3, 0, 0));
}

// A moving body's own collider, written back by every step, still takes a
// change that code makes to its object between steps.
TEST_F(PhysicsTest, AMovingBodyTakesAScaleSetBetweenSteps) {
    GameObject& ball = Make("ball");
    Runner(ball, 0.5f).SetVelocity({0.01f, 0, 0});
    GameObject& marker = Make("marker", {1.1f, 0, 0});
    Sphere(marker, 0.2f, true);
    Log(marker);
    Step(3);
    EXPECT_TRUE(hits.empty());
    ball.transform().SetLocalScale(Vec3(2));
    Step();
    EXPECT_EQ(hits, (std::vector<Hit>{{4, "ball", "marker"}, {4, "marker", "ball"}}));
}

// A moving body that cannot turn keeps the turns that code gives its object
// between steps: its trigger, off its centre, goes round with each turn and
// stays there through the steps after.
TEST_F(PhysicsTest, AMovingBodyThatCannotTurnKeepsTurnsSetBetweenSteps) {
    GameObject& ball = Make("ball");
    auto& rb = ball.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetFreezeRotation(true);
    rb.SetVelocity({0, 0.5f, 0});
    Sphere(ball, 0.2f, true, {1, 0, 0});
    Log(ball);
    const Quat turned = glm::angleAxis(glm::radians(90.f), math::kUp);
    GameObject& side = Make("side", turned * Vec3(1, 0, 0));
    Sphere(side, 0.2f, true);
    Step(3);
    EXPECT_TRUE(hits.empty());
    ball.transform().SetRotation(turned);
    Step();
    // Where the trigger stood before the turn.
    GameObject& back = Make("back", {1, 0, 0});
    Sphere(back, 0.2f, true);
    Step(5);
    EXPECT_EQ(hits, (std::vector<Hit>{{4, "ball", "side"}}));
    ball.transform().SetRotation(Quat(1, 0, 0, 0));
    Step(3);
    ball.transform().SetRotation(turned);
    Step(3);
    EXPECT_EQ(hits, (std::vector<Hit>{{4, "ball", "side"}, {10, "ball", "back"}, {13, "ball", "side"}}));
    EXPECT_EQ(ball.transform().rotation(), turned);
    // Moved by code between two of its own moves: it goes on from there.
    hits.clear();
    GameObject& far = Make("far", Vec3(20, 0, 0) + turned * Vec3(1, 0, 0));
    Sphere(far, 0.2f, true);
    Step();
    ball.transform().SetPosition({20, 0, 0});
    Step(2);
    EXPECT_EQ(hits, (std::vector<Hit>{{17, "ball", "far"}}));
    EXPECT_NEAR(ball.transform().position().y, 0.02f, 1e-4f);
}

// A crate at rest on the floor falls asleep, and wakes when pushed, moved
// by code or knocked by another body.
TEST_F(PhysicsTest, ARestingBodySleepsUntilSomethingMovesIt) {
    GameObject& floor = Make("floor", {0, -0.5f, 0});
    Box(floor, {40, 1, 40});
    GameObject& crate = Make("crate", {0, 0.6f, 0});
    Box(crate, Vec3(1));
    auto& rb = crate.AddComponent<Rigidbody>();
    Step(200);
    ASSERT_TRUE(rb.IsSleeping());
    rb.AddForce({0, 0, 3}, ForceMode::VelocityChange);
    EXPECT_FALSE(rb.IsSleeping());
    Step(5);
    EXPECT_GT(crate.transform().position().z, 0.1f);

    Step(300);
    ASSERT_TRUE(rb.IsSleeping());
    crate.transform().SetPosition({0, 3, 0});
    Step(60);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f) << "woken by the move, it fell back";

    Step(300);
    ASSERT_TRUE(rb.IsSleeping());
    GameObject& ball = Make("ball", {-3, 0.5f, crate.transform().position().z});
    Sphere(ball, 0.5f);
    ball.AddComponent<Rigidbody>().SetVelocity({6, 0, 0});
    const Vec3 before = crate.transform().position();
    Step(30);
    EXPECT_GT(crate.transform().position().x, before.x + 0.05f) << "knocked awake";

    // A body on a layer that does not touch the crate's goes through it
    // and leaves it asleep where it lies.
    Step(300);
    ASSERT_TRUE(rb.IsSleeping());
    world.SetLayerCollision(0, 5, false);
    GameObject& ghost = Make("ghost", {-3, 0.5f, crate.transform().position().z}, 5);
    Sphere(ghost, 0.5f);
    auto& ghostBody = ghost.AddComponent<Rigidbody>();
    ghostBody.SetUseGravity(false);  // the floor is on the crate's layer too
    ghostBody.SetVelocity({6, 0, 0});
    const Vec3 lying = crate.transform().position();
    for (int i = 0; i < 60; ++i) {
        Step();
        ASSERT_TRUE(rb.IsSleeping()) << "step " << i;
    }
    EXPECT_EQ(crate.transform().position(), lying);
    EXPECT_GT(ghost.transform().position().x, lying.x + 1) << "it went through";
}

TEST_F(PhysicsTest, TransformSetByCodeMovesTheBody) {
    GameObject& go = Make("runner");
    auto& rb = Runner(go);
    rb.SetVelocity({1, 0, 0});
    Step();
    EXPECT_NEAR(rb.position().x, kDt, 1e-6f);
    // Clamped back by code: the body jumps there and keeps its velocity.
    go.transform().SetPosition({10, 0, 0});
    EXPECT_NEAR(rb.position().x, kDt, 1e-6f);
    Step();
    EXPECT_NEAR(go.transform().position().x, 10 + kDt, 1e-5f);
    EXPECT_FLOAT_EQ(rb.velocity().x, 1);

    // Moved into a trigger by code: entered on the next step.
    GameObject& t = Make("target", {-20, 0, 0});
    Sphere(t, 0.5f, true);
    Log(t);
    Step(2);
    EXPECT_TRUE(hits.empty());
    go.transform().SetPosition({-20, 0, 0});
    Step();
    EXPECT_EQ(hits, (std::vector<Hit>{{5, "runner", "target"}, {5, "target", "runner"}}));
}

TEST_F(PhysicsTest, AHeightTweenCarriesBodiesAlong) {
    // Dynamic and kinematic bodies moved up a little every frame by code
    // reach a trigger hanging above them on the step the tween gets there.
    for (bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic);
        hits.clear();
        GameObject& t = Make("target", {0, 2, 0});
        Sphere(t, 0.25f, true);
        GameObject& go = Make("runner");
        auto& rb = Runner(go);
        rb.SetIsKinematic(kinematic);
        int n = 0;
        while (hits.empty() && n < 100) {
            go.transform().SetPosition({0, 0.037f * ++n, 0});
            Step();
            ASSERT_NEAR(rb.position().y, 0.037f * n, 1e-5f);
        }
        // Contact once 0.037 n >= 2 - 0.75.
        EXPECT_EQ(n, static_cast<int>(std::ceil((2 - 0.75f - 1e-3f) / 0.037f)));
        EXPECT_EQ(rb.velocity(), Vec3(0));
        scene.Destroy(go);
        scene.Destroy(t);
        Step();
    }
}

TEST(PhysicsWithoutWorld, ComponentsAreHarmless) {
    Engine engine;
    GameObject& go = engine.scene().CreateGameObject("runner");
    auto& rb = go.AddComponent<Rigidbody>();
    auto& s = go.AddComponent<SphereCollider>();
    auto& m = go.AddComponent<MeshCollider>();
    m.SetMesh(StartTerritoryMesh());
    rb.SetMass(2);
    rb.AddForce({4, 0, 0}, ForceMode::Impulse);
    EXPECT_EQ(rb.velocity(), Vec3(2, 0, 0));
    EXPECT_FALSE(rb.simulated());
    EXPECT_FALSE(s.registered());
    EXPECT_EQ(s.attachedRigidbody(), &rb);
    for (int i = 0; i < 5; ++i) engine.RunFrame(0.02);
    EXPECT_EQ(go.transform().position(), Vec3(0));
    EXPECT_FALSE(Physics::CheckSphere(Vec3(0), 10));
    EXPECT_TRUE(Physics::OverlapSphere(Vec3(0), 10).empty());
    EXPECT_TRUE(Physics::GetLayerCollision(3, 10));
    Physics::SetLayerCollision(3, 10, false);
    Physics::SyncTransforms();
    engine.scene().Destroy(go);
    engine.RunFrame(0.02);
}

// A body put on an object takes the colliders below it along at once,
// and leaves them behind, still, when it goes: the body at rest moves none
// of their transforms.
TEST_F(PhysicsTest, CollidersBelowABodyComeAndGoWithIt) {
    GameObject& cart = Make("cart");
    Log(cart);
    GameObject& flag = Make("flag", {1, 0, 0}, 0, &cart.transform());
    Sphere(flag, 0.2f, true);
    GameObject& post = Make("post", {1.3f, 0, 0});
    Sphere(post, 0.2f, true);
    // A collider with nothing to collide with yet, below the body too.
    GameObject& patch = Make("patch", {0, 0, 5}, 0, &cart.transform());
    MeshCollider& patchShape = patch.AddComponent<MeshCollider>();
    patchShape.SetIsTrigger(true);
    Step(2);
    EXPECT_TRUE(hits.empty()) << "two still triggers never meet";
    auto& rb = cart.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    Step();
    EXPECT_EQ(hits, (std::vector<Hit>{{3, "cart", "post"}})) << "the flag rides on the cart's body";
    hits.clear();
    scene.Destroy(rb);  // gone at the end of the next frame
    Step(2);
    // Within 0.5 + 0.2 of the flag, not of the post.
    Runner(Make("runner", {0.35f, 0, 0}));
    Step();
    EXPECT_EQ(hits, (std::vector<Hit>{{6, "runner", "flag"}})) << "the flag stays, a still trigger";
    hits.clear();
    patchShape.SetMesh(StartTerritoryMesh());
    Runner(Make("runner2", {0, 0, 5}));
    Step();
    EXPECT_EQ(hits, (std::vector<Hit>{{7, "runner2", "patch"}})) << "the patch stays too, a still region";
}

TEST_F(PhysicsTest, ASecondBodyOnOneObjectIsLeftOut) {
    GameObject& go = Make("runner");
    auto& first = Runner(go);
    auto& second = go.AddComponent<Rigidbody>();
    second.SetUseGravity(false);
    second.SetVelocity({0, 0, 5});
    first.SetVelocity({1, 0, 0});
    Step(10);
    EXPECT_NEAR(go.transform().position().x, 10 * kDt, 1e-5f);
    EXPECT_NEAR(go.transform().position().z, 0, 1e-6f);
    // Without the first (gone at the end of the next frame), the second
    // takes over.
    scene.Destroy(first);
    Step(10);
    EXPECT_NEAR(go.transform().position().z, 9 * 5 * kDt, 1e-4f);
}

}  // namespace

namespace {

TEST_F(PhysicsTest, NonFiniteInputsAreIgnored) {
    GameObject& go = Make("runner");
    auto& rb = Runner(go);
    rb.SetVelocity({1, 0, 0});
    rb.SetVelocity({NAN, 0, 0});
    rb.AddForce({INFINITY, 0, 0}, ForceMode::VelocityChange);
    rb.SetMass(NAN);
    rb.SetDrag(NAN);
    EXPECT_EQ(rb.velocity(), Vec3(1, 0, 0));
    EXPECT_EQ(rb.mass(), 1);
    EXPECT_EQ(rb.drag(), 0);
    Step();
    // A NaN position put on the object by code: the body stays where it was
    // and puts the object back.
    go.transform().SetPosition({NAN, 0, 0});
    Step();
    EXPECT_NEAR(go.transform().position().x, 2 * kDt, 1e-6f);
    auto mesh = std::make_shared<Mesh>();
    mesh->Set({{0, 0, 0}, {NAN, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
    GameObject& m = Make("mesh", {0.2f, 0, 0});
    MeshShape(m, mesh, false);
    Sphere(Make("ball"), NAN);
    Step(2);
    EXPECT_TRUE(world.CheckSphere({0.5f, 0.2f, 0.2f}, 0.25f, Physics::LayerBit(0)));
}

}  // namespace
