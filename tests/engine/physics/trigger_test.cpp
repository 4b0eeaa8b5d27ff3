// Trigger entries: exactly once, on the fixed step in which a pair begins to
// overlap, to the right behaviours, whatever they do inside the call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics_test_util.h"

using namespace engine;
using namespace physics_test;

namespace {

constexpr float kTouch = 1e-3f;

float BoxGap(Vec3 p, Vec3 half, float r) {
    Vec3 d = glm::max(glm::abs(p) - half, Vec3(0));
    return glm::length(d) - r;
}
// Gap to a box whose edges are rounded by the physics margin (0.04 for a
// unit box), seen from a point given in the world, the box turned by `yaw`.
float RoundedBoxGap(Vec3 p, float yaw, Vec3 half, float margin, float r) {
    Vec3 local = glm::inverse(math::Euler(0, yaw, 0)) * p;
    return glm::length(glm::max(glm::abs(local) - (half - Vec3(margin)), Vec3(0))) - margin - r;
}
// Gap to the surface of a closed box (contact is with its faces only).
float SurfaceGap(Vec3 p, Vec3 half, float r) {
    Vec3 d = glm::abs(p) - half;
    if (d.x <= 0 && d.y <= 0 && d.z <= 0) return -std::max({d.x, d.y, d.z}) - r;
    return BoxGap(p, half, r);
}

// Gap between two unit boxes seen from above, standing at the same height,
// each an inner box of half 0.46 rounded by the margin 0.04: the runner's
// unturned at `p`, the target's turned by `yaw` about its centre `c`.
float UnitBoxesGap(Vec3 p, Vec3 c, float yaw) {
    auto square = [](Vec2 centre, float degrees) {
        const float a = degrees * math::kDeg2Rad, h = 0.46f;
        const Vec2 u(std::cos(a), -std::sin(a)), v(std::sin(a), std::cos(a));
        return std::vector<Vec2>{centre + h * (u + v), centre + h * (u - v), centre - h * (u + v), centre + h * (v - u)};
    };
    const std::vector<Vec2> a = square(math::XZ(p), 0), b = square(math::XZ(c), yaw);
    // Apart along an edge normal of either square, or overlapping.
    auto apart = [](const std::vector<Vec2>& x, const std::vector<Vec2>& y) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            const Vec2 e = x[(i + 1) % x.size()] - x[i], n(-e.y, e.x);
            float lo = 1e9f, hi = -1e9f, self = glm::dot(n, x[(i + 2) % x.size()] - x[i]);
            for (Vec2 q : y) lo = std::min(lo, glm::dot(n, q - x[i])), hi = std::max(hi, glm::dot(n, q - x[i]));
            if ((self > 0 && hi < 0) || (self < 0 && lo > 0)) return true;
        }
        return false;
    };
    float d = 0;
    if (apart(a, b) || apart(b, a)) {
        d = 1e9f;
        auto toSegment = [](Vec2 q, Vec2 s0, Vec2 s1) {
            const float t = std::clamp(glm::dot(q - s0, s1 - s0) / glm::dot(s1 - s0, s1 - s0), 0.f, 1.f);
            return glm::length(s0 + t * (s1 - s0) - q);
        };
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 4; ++i) {
                d = std::min(d, toSegment(a[k], b[i], b[(i + 1) % 4]));
                d = std::min(d, toSegment(b[k], a[i], a[(i + 1) % 4]));
            }
    }
    return d - 2 * 0.04f;
}

// A runner (sphere of radius 0.5) crosses a target at the origin along x at
// 2.5 units a second, then comes back. Each pass must give exactly one entry,
// on the first step whose end position overlaps, to both sides.
TEST(TriggerEntries, OnePerPassOnTheStepTheOverlapBegins) {
    struct Case {
        const char* what;
        std::function<void(PhysicsRig&, GameObject&)> target;
        std::function<float(Vec3)> gap;  // between the runner's sphere and the target
        bool runnerIsTrigger;
        bool kinematic;
        bool boxRunner = false;  // a unit box instead of the sphere
    };
    const Case cases[] = {
        {"static trigger sphere", [](PhysicsRig& r, GameObject& t) { r.Sphere(t, 0.3f, true); },
         [](Vec3 p) { return glm::length(p) - 0.8f; }, false, false},
        {"static trigger box", [](PhysicsRig& r, GameObject& t) { r.Box(t, Vec3(1), true); },
         [](Vec3 p) { return BoxGap(p, Vec3(0.5f), 0.5f); }, false, false},
        {"flat start territory (45 points, radius 3)",
         [](PhysicsRig& r, GameObject& t) { EXPECT_TRUE(r.MeshShape(t, StartTerritoryMesh()).flatRegion()); },
         [](Vec3 p) { return StartTerritoryDistance(math::XZ(p)) - 0.5f; }, false, false},
        {"closed cube mesh as a trigger",
         [](PhysicsRig& r, GameObject& t) { EXPECT_FALSE(r.MeshShape(t, CubeMesh(0.8f)).flatRegion()); },
         [](Vec3 p) { return SurfaceGap(p, Vec3(0.4f), 0.5f); }, false, false},
        {"trigger runner through a solid sphere", [](PhysicsRig& r, GameObject& t) { r.Sphere(t, 0.3f, false); },
         [](Vec3 p) { return glm::length(p) - 0.8f; }, true, false},
        {"trigger runner through a solid box", [](PhysicsRig& r, GameObject& t) { r.Box(t, Vec3(1), false); },
         [](Vec3 p) { return BoxGap(p, Vec3(0.5f), 0.5f); }, true, false},
        {"trigger runner through a trigger box turned 30 degrees",
         [](PhysicsRig& r, GameObject& t) {
             t.transform().SetRotation(math::Euler(0, 30, 0));
             r.Box(t, Vec3(1), true);
         },
         [](Vec3 p) { return RoundedBoxGap(p, 30, Vec3(0.5f), 0.04f, 0.5f); }, true, false},
        {"trigger runner past the rounded edge of a box turned 45 degrees",
         [](PhysicsRig& r, GameObject& t) {
             t.transform().SetPosition({0, 0, 0.92f});
             t.transform().SetRotation(math::Euler(0, 45, 0));
             r.Box(t, Vec3(1), true);
         },
         [](Vec3 p) { return RoundedBoxGap(p - Vec3(0, 0, 0.92f), 45, Vec3(0.5f), 0.04f, 0.5f); }, true, false},
        {"kinematic runner over the flat territory",
         [](PhysicsRig& r, GameObject& t) { r.MeshShape(t, StartTerritoryMesh()); },
         [](Vec3 p) { return StartTerritoryDistance(math::XZ(p)) - 0.5f; }, false, true},
        {"kinematic runner through a trigger box", [](PhysicsRig& r, GameObject& t) { r.Box(t, Vec3(1), true); },
         [](Vec3 p) { return BoxGap(p, Vec3(0.5f), 0.5f); }, false, true},
        {"trigger runner through the trigger of a body standing still",
         [](PhysicsRig& r, GameObject& t) {
             r.Sphere(t, 0.3f, true);
             t.AddComponent<Rigidbody>().SetUseGravity(false);
         },
         [](Vec3 p) { return glm::length(p) - 0.8f; }, true, false},
        {"box runner through a trigger box", [](PhysicsRig& r, GameObject& t) { r.Box(t, Vec3(1), true); },
         [](Vec3 p) { return UnitBoxesGap(p, Vec3(0), 0); }, false, false, true},
        {"box runner at the corner of a trigger box turned 45 degrees",
         [](PhysicsRig& r, GameObject& t) {
             t.transform().SetPosition({0, 0, 1.06f});
             t.transform().SetRotation(math::Euler(0, 45, 0));
             r.Box(t, Vec3(1), true);
         },
         [](Vec3 p) { return UnitBoxesGap(p, Vec3(0, 0, 1.06f), 45); }, false, false, true},
        {"trigger box runner through a trigger box turned 30 degrees",
         [](PhysicsRig& r, GameObject& t) {
             t.transform().SetRotation(math::Euler(0, 30, 0));
             r.Box(t, Vec3(1), true);
         },
         [](Vec3 p) { return UnitBoxesGap(p, Vec3(0), 30); }, true, false, true},
    };
    const Vec3 start(-6.013f, 0, 0.3f);
    const float speed = 2.5f, dt = 0.02f;
    const int passSteps = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRig rig;
        GameObject& target = rig.Make("target", Vec3(0), 10);
        c.target(rig, target);
        rig.Log(target);
        GameObject& go = rig.Make("runner", start);
        Rigidbody* body = nullptr;
        if (c.boxRunner) {
            body = &go.AddComponent<Rigidbody>();
            body->SetUseGravity(false);
            body->SetFreezeRotation(true);
            rig.Box(go, Vec3(1), c.runnerIsTrigger);
            rig.Log(go);
        } else {
            body = &rig.Runner(go, 0.5f, c.runnerIsTrigger);
        }
        Rigidbody& rb = *body;
        float vel = speed;
        if (c.kinematic) {
            rb.SetIsKinematic(true);
            go.GetComponent<TriggerLog>()->onFixedUpdate = [&vel, dt](TriggerLog& self) {
                self.transform().SetPosition(self.transform().position() + Vec3(vel * dt, 0, 0));
            };
        } else {
            rb.SetVelocity({speed, 0, 0});
        }

        std::vector<Hit> expected;
        bool before = false;
        for (int n = 1; n <= 2 * passSteps; ++n) {
            if (n == passSteps + 1) {
                vel = -speed;
                if (!c.kinematic) rb.SetVelocity({-speed, 0, 0});
            }
            rig.Step();
            Vec3 p = go.transform().position();
            float along = n <= passSteps ? n : 2 * passSteps - n;
            ASSERT_NEAR(p.x, start.x + along * speed * dt, 1e-3f) << "step " << n;
            float gap = c.gap(p);
            // Keep the geometry away from ties, so that the step is certain.
            ASSERT_GT(std::abs(gap - kTouch), 2e-3f) << "step " << n;
            bool now = gap <= kTouch;
            if (now && !before) {
                expected.push_back({n, "target", "runner"});
                expected.push_back({n, "runner", "target"});
            }
            before = now;
        }
        ASSERT_EQ(expected.size(), 4u) << "the geometry gives one forward and one return entry";
        EXPECT_EQ(rig.hits, expected);
    }
}

// A crate asleep on the floor is not searched again for its pairs; whatever
// changes next to it must still give its entry, once, on the step after.
TEST(TriggerEntries, ASleepingBodyMeetsWhatChangesNearIt) {
    struct Case {
        const char* what;
        std::function<void(PhysicsRig&, GameObject& probe, SphereCollider& sphere)> change;
        int entries;
    };
    constexpr int kOffLayer = 5;  // touches nothing at the start
    const Case cases[] = {
        {"nothing changes", [](PhysicsRig&, GameObject&, SphereCollider&) {}, 0},
        {"a trigger moved onto it", [](PhysicsRig&, GameObject& p, SphereCollider&) { p.transform().SetPosition({0.7f, 0.5f, 0}); }, 1},
        {"a trigger grown to reach it", [](PhysicsRig&, GameObject&, SphereCollider& s) { s.SetRadius(2.6f); }, 1},
        {"a trigger made next to it",
         [](PhysicsRig& r, GameObject&, SphereCollider&) { r.Log(r.Make("probe", {-0.6f, 0.5f, 0})).gameObject().AddComponent<SphereCollider>().SetIsTrigger(true); },
         1},
        {"a trigger switched off and on again over it",
         [](PhysicsRig& r, GameObject& p, SphereCollider& s) {
             p.transform().SetPosition({0, 1.1f, 0});
             r.Step();
             s.SetEnabled(false);
             r.Step();
             s.SetEnabled(true);
         },
         2},
        {"the trigger moved onto it on a layer that does not touch the crate's",
         [](PhysicsRig&, GameObject& p, SphereCollider&) {
             p.transform().SetPosition({0, 1.1f, 0});
             p.SetLayer(kOffLayer);
         },
         0},
        {"the layers made to touch",
         [](PhysicsRig& r, GameObject& p, SphereCollider&) {
             p.transform().SetPosition({0, 1.1f, 0});
             p.SetLayer(kOffLayer);
             r.Step();
             r.world.SetLayerCollision(kOffLayer, 0, true);
         },
         1},
        {"the trigger moved onto it, off and back",
         [](PhysicsRig& r, GameObject& p, SphereCollider&) {
             p.transform().SetPosition({0.7f, 0.5f, 0});
             r.Step();
             p.transform().SetPosition({3, 0.5f, 0});
             r.Step();
             p.transform().SetPosition({0.7f, 0.5f, 0});
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRig rig;
        rig.world.SetLayerCollision(kOffLayer, 0, false);
        rig.Box(rig.Make("floor", {0, -0.5f, 0}), {20, 1, 20});
        GameObject& crate = rig.Make("crate", {0, 0.6f, 0});
        rig.Box(crate, Vec3(1));
        auto& rb = crate.AddComponent<Rigidbody>();
        GameObject& probe = rig.Make("probe", {3, 0.5f, 0});
        SphereCollider& sphere = rig.Sphere(probe, 0.2f, true);
        rig.Log(probe);
        rig.Step(100);
        ASSERT_TRUE(rb.IsSleeping());
        ASSERT_TRUE(rig.hits.empty());
        c.change(rig, probe, sphere);
        rig.Step(3);
        EXPECT_EQ(rig.hits.size(), static_cast<std::size_t>(c.entries)) << ::testing::PrintToString(rig.hits);
        for (const Hit& h : rig.hits) EXPECT_EQ(h.other, "crate");
        EXPECT_TRUE(rb.IsSleeping()) << "a trigger does not wake it";
    }
}

TEST_F(PhysicsTest, RestingInsideEntersOnce) {
    GameObject& t = Make("target");
    Sphere(t, 1, true);
    Log(t);
    Runner(Make("runner", {0.2f, 0, 0}));
    Step(50);
    EXPECT_EQ(hits, (std::vector<Hit>{{1, "target", "runner"}, {1, "runner", "target"}}));
}

// A collider switched off leaves at once; switched on again it enters again.
TEST(TriggerEntries, SwitchingOffAndOnEntersAgain) {
    struct Case {
        const char* what;
        std::function<void(GameObject& target, GameObject& runner, bool on)> toggle;
    };
    const Case cases[] = {
        {"target collider", [](GameObject& t, GameObject&, bool on) { t.GetComponent<Collider>()->SetEnabled(on); }},
        {"target object", [](GameObject& t, GameObject&, bool on) { t.SetActive(on); }},
        {"runner collider", [](GameObject&, GameObject& r, bool on) { r.GetComponent<Collider>()->SetEnabled(on); }},
        {"runner object", [](GameObject&, GameObject& r, bool on) { r.SetActive(on); }},
        {"runner body", [](GameObject&, GameObject& r, bool on) { r.GetComponent<Rigidbody>()->SetEnabled(on); }},
        {"target's parent", [](GameObject& t, GameObject&, bool on) { t.transform().parent()->gameObject().SetActive(on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRig rig;
        GameObject& parent = rig.Make("parent");
        GameObject& target = rig.Make("target", Vec3(0), 0, &parent.transform());
        rig.Sphere(target, 1, true);
        rig.Log(target);
        GameObject& runner = rig.Make("runner", {0.2f, 0, 0});
        rig.Runner(runner);
        rig.Step(3);
        c.toggle(target, runner, false);
        rig.Step(3);
        c.toggle(target, runner, true);
        rig.Step(3);
        EXPECT_EQ(rig.hits, (std::vector<Hit>{{1, "target", "runner"},
                                               {1, "runner", "target"},
                                               {7, "target", "runner"},
                                               {7, "runner", "target"}}));
    }
}

TEST_F(PhysicsTest, DestroyingAColliderMidOverlapAndMakingItAgain) {
    GameObject& t = Make("target");
    Sphere(t, 1, true);
    Log(t);
    Runner(Make("runner", {0.2f, 0, 0}));
    Step(2);
    scene.Destroy(*t.GetComponent<SphereCollider>());
    Step(2);
    EXPECT_EQ(world.colliderCount(), 1u);
    Sphere(t, 1, true);
    Step(2);
    // The runner itself goes, and a new one comes.
    scene.Destroy(*scene.Find("runner"));
    Step(2);
    Runner(Make("runner2", {-0.2f, 0, 0}));
    Step(2);
    // The new collider is younger than the runner's: the runner's side first.
    EXPECT_EQ(hits, (std::vector<Hit>{{1, "target", "runner"},
                                      {1, "runner", "target"},
                                      {5, "runner", "target"},
                                      {5, "target", "runner"},
                                      {9, "target", "runner2"},
                                      {9, "runner2", "target"}}));
}

// A box laid out again (a territory's edge marker after a capture) is
// either destroyed and made anew or renewed in place: the entries must be
// the same. Renewed, it keeps none of its overlaps and sorts as the youngest
// collider, so the runner's side now comes first.
TEST(TriggerEntries, ARenewedColliderEntersLikeANewOne) {
    struct Case {
        const char* what;
        std::function<BoxCollider&(PhysicsRig&, GameObject&, BoxCollider&)> layAgain;
    };
    const Case cases[] = {
        {"destroyed and made again",
         [](PhysicsRig& rig, GameObject& m, BoxCollider& old) -> BoxCollider& {
             rig.scene.Destroy(old);
             return rig.Box(m, Vec3(1));
         }},
        {"renewed",
         [](PhysicsRig&, GameObject&, BoxCollider& old) -> BoxCollider& {
             old.Renew();
             return old;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRig rig;
        GameObject& marker = rig.Make("marker");
        BoxCollider* box = &rig.Box(marker, Vec3(0.1f), true, Vec3(0.2f, 0, 0));
        rig.Log(marker);
        rig.Runner(rig.Make("runner"));
        GameObject& other = rig.Make("other");
        rig.Sphere(other, 0.5f, true);
        rig.Log(other);
        rig.Step(2);
        // In place, away from the runner, and back; the trigger switch and
        // the size are set again as the game does.
        for (Vec3 at : {Vec3(0.2f, 0, 0), Vec3(5, 0, 0), Vec3(0, 0, 0.2f)}) {
            box = &c.layAgain(rig, marker, *box);
            box->SetCenter(at);
            box->SetSize(Vec3(0.1f));
            box->SetIsTrigger(true);
            rig.Step(2);
        }
        EXPECT_EQ(rig.world.colliderCount(), 3u);
        EXPECT_EQ(rig.hits, (std::vector<Hit>{{1, "marker", "runner"},
                                               {1, "runner", "marker"},
                                               {1, "runner", "other"},
                                               {1, "other", "runner"},
                                               {3, "runner", "marker"},
                                               {3, "marker", "runner"},
                                               {7, "runner", "marker"},
                                               {7, "marker", "runner"}}));
    }
}

TEST(TriggerEntries, LayerMatrix) {
    struct Case {
        const char* what;
        int maskA, maskB;  // layer pair switched off
        bool enters;
    };
    const Case cases[] = {
        {"runner layer 0 against territory layer 10 switched off", 0, 10, false},
        {"the same pair named the other way round", 10, 0, false},
        {"another pair switched off", 0, 8, true},
        {"nothing switched off", -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRig rig;
        if (c.maskA >= 0) rig.world.SetLayerCollision(c.maskA, c.maskB, false);
        EXPECT_EQ(rig.world.GetLayerCollision(0, 10), c.enters);
        EXPECT_EQ(rig.world.GetLayerCollision(10, 0), c.enters);
        GameObject& area = rig.Make("area", Vec3(0), 10);
        rig.MeshShape(area, StartTerritoryMesh());
        rig.Log(area);
        rig.Runner(rig.Make("runner", {-4, 0, 0}, 0)).SetVelocity({2.5f, 0, 0});
        rig.Step(60);
        EXPECT_EQ(rig.hits.size(), c.enters ? 2u : 0u);
    }
}

TEST_F(PhysicsTest, LayerChangesTakeEffectOnTheNextStep) {
    world.SetLayerCollision(0, 9, false);
    GameObject& t = Make("target", Vec3(0), 9);
    Sphere(t, 1, true);
    Log(t);
    Runner(Make("runner", {0.2f, 0, 0}));
    Step(3);
    EXPECT_TRUE(hits.empty());
    t.SetLayer(10);
    Step(3);
    t.SetLayer(9);
    Step(3);
    t.SetLayer(10);
    Step(1);
    EXPECT_EQ(hits, (std::vector<Hit>{{4, "target", "runner"},
                                      {4, "runner", "target"},
                                      {10, "target", "runner"},
                                      {10, "runner", "target"}}));
}

// The collider's own object gets the call and, if different, the object
// that carries its body; the parent of a static collider does not.
TEST_F(PhysicsTest, EntriesGoToTheColliderObjectAndItsBodyObject) {
    GameObject& area = Make("area");
    Log(area);
    GameObject& holder = Make("holder", Vec3(0), 8, &area.transform());
    Log(holder);
    SphereCollider& trail = Sphere(holder, 0.1f, true, {1, 0, 0});
    GameObject& runner = Make("runner", {-2.02f, 0, 0});
    auto& rb = runner.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    Log(runner);
    GameObject& model = Make("model", {-2.02f, 0, 0}, 0, &runner.transform());
    Log(model);
    SphereCollider& body = Sphere(model, 0.5f, false, {0, 0, 0.25f});
    EXPECT_EQ(body.attachedRigidbody(), &rb);
    EXPECT_EQ(trail.attachedRigidbody(), nullptr);
    rb.SetVelocity({2.5f, 0, 0});
    Step(60);
    // The first step that brings the model's sphere (centre 0.25 off the
    // runner's line) within 0.5 + 0.1 of the trail sphere.
    int n = 1;
    while (glm::length(Vec2(-2.02f + 0.05f * n - 1, 0.25f)) > 0.6f + kTouch) ++n;
    ASSERT_EQ(n, 50);
    EXPECT_EQ(hits, (std::vector<Hit>{{n, "holder", "model"}, {n, "model", "holder"}, {n, "runner", "holder"}}));
}

// A body's trigger turns with its body whenever code turns it, and keeps
// its turn while the body runs on without turning.
TEST_F(PhysicsTest, ABodyTriggerTurnsWithItsBody) {
    GameObject& runner = Make("runner");
    auto& rb = runner.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetFreezeRotation(true);
    Box(runner, {3, 0.2f, 0.2f}, true);  // a bar along x
    Log(runner);
    for (auto [name, x] : {std::pair{"near", 0.f}, std::pair{"far", 2.f}}) {
        GameObject& t = Make(name, {x, 0, 1.2f});
        Sphere(t, 0.2f, true);
    }
    Step(2);
    EXPECT_TRUE(hits.empty());
    runner.transform().SetRotation(math::Euler(0, 90, 0));  // the bar along z, through "near"
    Step();
    runner.transform().SetRotation(Quat(1, 0, 0, 0));  // back along x: it leaves "near"
    Step();
    runner.transform().SetRotation(math::Euler(0, 90, 0));
    rb.SetVelocity({4, 0, 0});
    Step(30);
    // The bar, 0.1 thick about the runner, meets "far" (0.2 round x = 2) on
    // the first step that brings the runner within 0.3 of it.
    int n = 1;
    while (2 - 0.08f * n > 0.3f + kTouch) ++n;
    ASSERT_EQ(n, 22);
    EXPECT_EQ(hits, (std::vector<Hit>{{3, "runner", "near"}, {5, "runner", "near"}, {4 + n, "runner", "far"}}));
}

TEST_F(PhysicsTest, PairsEnteringTogetherComeInCreationOrder) {
    // The runner first, then two triggers made in the order t2, t1.
    Runner(Make("runner", {0, 0, 0}));
    for (const char* name : {"t2", "t1"}) {
        GameObject& t = Make(name, {name[1] == '1' ? 0.5f : -0.5f, 0, 0});
        Sphere(t, 0.5f, true);
        Log(t);
    }
    Step();
    EXPECT_EQ(hits, (std::vector<Hit>{{1, "runner", "t2"}, {1, "t2", "runner"}, {1, "runner", "t1"}, {1, "t1", "runner"}}));
}

TEST_F(PhysicsTest, TwoStaticCollidersNeverPairNorDoSolids) {
    GameObject& a = Make("a");
    Sphere(a, 1, true);
    Log(a);
    GameObject& b = Make("b", {0.5f, 0, 0});
    Sphere(b, 1, false);
    Log(b);
    GameObject& c = Make("c", {-0.5f, 0, 0});
    MeshShape(c, StartTerritoryMesh());
    Log(c);
    // Two solid bodies pushing each other apart: no entry either.
    Runner(Make("r1", {5, 0, 0}));
    Runner(Make("r2", {5.5f, 0, 0}));
    Step(30);
    EXPECT_TRUE(hits.empty());
    EXPECT_GT(scene.Find("r2")->transform().position().x - scene.Find("r1")->transform().position().x, 0.99f);
}

TEST_F(PhysicsTest, BehavioursMayChangeTheSceneInsideTheCall) {
    // The runner is made first, so its side of the pair is called first.
    // Inside its call it switches the trigger's object off (whose own call is
    // then skipped), adds a behaviour to itself (not called for this pair)
    // and makes a new trigger that overlaps it (entered on the next step).
    GameObject& runner = Make("runner", {0.2f, 0, 0});
    Runner(runner);
    Log(runner).SetEnabled(false);  // a disabled behaviour gets nothing
    runner.GetComponent<TriggerLog>()->onEnter = [&](TriggerLog& self, Collider& other) {
        if (other.name() != "target") return;
        other.gameObject().SetActive(false);
        Log(self.gameObject());
        GameObject& fresh = Make("fresh", {0.5f, 0, 0});
        Sphere(fresh, 0.5f, true);
        Log(fresh);
    };
    GameObject& t = Make("target");
    Sphere(t, 1, true);
    Log(t);
    Step(3);
    EXPECT_EQ(hits, (std::vector<Hit>{{1, "runner", "target"},
                                      {2, "runner", "fresh"},
                                      {2, "runner", "fresh"},
                                      {2, "fresh", "runner"}}));
}

TEST_F(PhysicsTest, ALoadInsideTheCallDestroysEverythingSafely) {
    scene.RegisterScene("empty", [](Scene&) {});
    GameObject& t = Make("target");
    Sphere(t, 1, true);
    Log(t).onEnter = [this](TriggerLog&, Collider&) { scene.LoadSceneNow("empty"); };
    Runner(Make("runner", {0.2f, 0, 0}));
    Step(3);
    EXPECT_EQ(hits, (std::vector<Hit>{{1, "target", "runner"}}));
    EXPECT_EQ(world.colliderCount(), 0u);
    EXPECT_EQ(world.bodyCount(), 0u);
}

TEST_F(PhysicsTest, DestroyingTheOtherSideInsideTheCallSkipsIt) {
    GameObject& t = Make("target");
    Sphere(t, 1, true);
    Log(t).onEnter = [this](TriggerLog&, Collider& other) { scene.Destroy(other.gameObject()); };
    Runner(Make("runner", {0.2f, 0, 0}));
    Step(3);
    EXPECT_EQ(hits, (std::vector<Hit>{{1, "target", "runner"}}));
    EXPECT_EQ(scene.Find("runner"), nullptr);
}

}  // namespace

namespace {

// Hundreds of small still triggers made and dropped together, as a
// territory's edge markers are, and triggers too big or too far out for a
// grid cell: every one must meet the runner and the queries as any other.
TEST_F(PhysicsTest, ManyStillTriggersAndOutsizedOnes) {
    GameObject& row = Make("row", Vec3(0), 10);
    auto markRow = [&] {
        for (int i = 0; i < 300; ++i) Box(row, Vec3(0.1f), true, {0.25f * static_cast<float>(i), 0, 3});
    };
    markRow();
    Box(Make("huge", {0, 0, -40}, 9), Vec3(400, 1, 1), true);
    Sphere(Make("far", {3e11f, 0, 0}, 9), 1, true);
    Rigidbody& rb = Runner(Make("runner", {10.02f, 0, 3}), 0.05f);
    Step(2);
    EXPECT_EQ(hits.size(), 1u) << "the runner stands on one marker";

    // All markers dropped and made again at once: the one under the runner
    // is a new collider, and the runner enters it.
    hits.clear();
    for (BoxCollider* b : row.GetComponents<BoxCollider>()) scene.Destroy(*b);
    markRow();
    Step(2);
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(world.colliderCount(), 300u + 3u);

    // Running along the row meets each marker on the way.
    hits.clear();
    rb.SetVelocity({2.5f, 0, 0});
    Step(50);  // 2.5 units: 10 more markers
    EXPECT_EQ(hits.size(), 10u);

    struct Case {
        const char* what;
        Vec3 center;
        float radius;
        bool found;
    };
    const Case cases[] = {
        {"a marker", {0.25f * 7, 0, 3}, 0.06f, true},
        {"between two markers", {0.25f * 7 + 0.125f, 0, 3}, 0.06f, false},
        {"an end of the huge box", {-199.5f, 0, -40}, 0.1f, true},
        {"the far sphere", {3e11f, 0, 0}, 0.5f, true},
        {"beside the far sphere", {3e11f, 0, 3e5f}, 0.5f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Physics::CheckSphere(c.center, c.radius), c.found) << c.what;
    rb.transform().SetPosition({150, 0, -40});
    rb.SetVelocity(Vec3(0));
    hits.clear();
    Step(2);
    EXPECT_EQ(hits.size(), 1u) << "the runner walks into the huge box";
}

// Small still triggers far apart: the grid's block of cells grows to take
// in the near ones, those beyond what it may grow to are kept elsewhere, and
// once every one is gone it starts again wherever the next one is made.
// Every trigger meets the runner and the queries wherever it stands.
TEST_F(PhysicsTest, StillTriggersFarApartAndAfterTheGridWasEmptied) {
    const Vec3 spots[] = {{0, 0, 0}, {100, 0, 0}, {-100, 0, 0}, {300, 0, 0}, {0, 0, -200}, {40, 0, 250}};
    std::vector<GameObject*> made;
    for (const Vec3& p : spots) {
        made.push_back(&Make("spot", p, 9));
        Sphere(*made.back(), 0.3f, true);
    }
    Rigidbody& rb = Runner(Make("runner", {7, 0, 7}), 0.05f);
    auto visit = [&](const Vec3& p) {
        SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.z);
        EXPECT_TRUE(Physics::CheckSphere(p, 0.1f));
        EXPECT_FALSE(Physics::CheckSphere(p + Vec3(0.5f, 0, 0), 0.1f));
        hits.clear();
        rb.transform().SetPosition(p + Vec3(0.2f, 0, 0));
        Step(2);
        EXPECT_EQ(hits.size(), 1u);
        rb.transform().SetPosition({7, 0, 7});
        Step(2);
    };
    Step(2);
    for (const Vec3& p : spots) visit(p);
    for (GameObject* go : made) scene.Destroy(*go);
    Step(2);
    const Vec3 far(5000, 0, 5000);
    Sphere(Make("far", far, 9), 0.3f, true);
    Sphere(Make("near it", far + Vec3(3, 0, 0), 9), 0.3f, true);
    Sphere(Make("back home", {0, 0, 0}, 9), 0.3f, true);
    Step(2);
    for (const Vec3& p : {far, far + Vec3(3, 0, 0), Vec3(0)}) visit(p);
}

}  // namespace

namespace {

// A trigger runner creeping along keeps what it found near it from one step
// to the next: whatever comes near it meanwhile (made, moved, sliding in,
// made again) must still give its entry on the step the overlap begins.
TEST(TriggerEntries, ACreepingTriggerMeetsWhatComesNearIt) {
    struct Case {
        const char* what;
        // Makes the target (a unit box) and returns it; `at` runs before
        // each step n.
        std::function<GameObject&(PhysicsRig&)> make;
        std::function<void(PhysicsRig&, GameObject& target, int n)> at;
        int entries;
    };
    const Vec3 half(0.5f);
    // A target that is a unit box from the start, at `p`.
    auto boxAt = [](Vec3 p) {
        return [p](PhysicsRig& r) -> GameObject& {
            GameObject& t = r.Make("target", p);
            r.Box(t, Vec3(1));
            return t;
        };
    };
    const Case cases[] = {
        {"a still box in its way", boxAt(Vec3(1.3f, 0, 0.1f)), [](PhysicsRig&, GameObject&, int) {}, 1},
        {"a box moved into its way",
         boxAt(Vec3(9, 0, 0)),
         [](PhysicsRig&, GameObject& t, int n) {
             if (n == 60) t.transform().SetPosition({1.3f, 0, 0.1f});
         },
         1},
        {"a box made in its way",
         [](PhysicsRig& r) -> GameObject& { return r.Make("target", {1.3f, 0, 0.1f}); },
         [](PhysicsRig& r, GameObject& t, int n) {
             if (n == 60) r.Box(t, Vec3(1));
         },
         1},
        {"a box dropped and made again while it overlaps",
         boxAt(Vec3(1.3f, 0, 0.1f)),
         [](PhysicsRig& r, GameObject& t, int n) {
             if (n == 90) r.scene.Destroy(*t.GetComponent<BoxCollider>());
             if (n == 92) r.Box(t, Vec3(1));
         },
         2},
        {"a crate sliding into it",
         [](PhysicsRig& r) -> GameObject& {
             GameObject& t = r.Make("target", {4, 0, 0.1f});
             r.Box(t, Vec3(1));
             auto& rb = t.AddComponent<Rigidbody>();
             rb.SetUseGravity(false);
             rb.SetFreezeRotation(true);
             rb.SetVelocity({-1.5f, 0, 0});
             return t;
         },
         [](PhysicsRig&, GameObject&, int) {}, 1},
        {"a crate at rest in its way, asleep before it comes",
         [](PhysicsRig& r) -> GameObject& {
             GameObject& t = r.Make("target", {1.3f, 0, 0.1f});
             r.Box(t, Vec3(1));
             t.AddComponent<Rigidbody>().SetUseGravity(false);
             return t;
         },
         [](PhysicsRig&, GameObject&, int) {}, 1},
    };
    // Each again with a crate sliding far off, whose box changes on every step.
    for (const bool farCrate : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(farCrate ? "with a crate sliding far off" : "alone");
            PhysicsRig rig;
            GameObject& target = c.make(rig);
            if (farCrate) {
                GameObject& crate = rig.Make("crate", {-20, 0, 30});
                rig.Box(crate, Vec3(1));
                auto& rb = crate.AddComponent<Rigidbody>();
                rb.SetUseGravity(false);
                rb.SetVelocity({2, 0, 0});
            }
            GameObject& go = rig.Make("runner", {-1.013f, 0, 0});
            rig.Runner(go, 0.3f, true).SetVelocity({1, 0, 0});
            std::vector<Hit> expected;
            bool before = false;
            for (int n = 1; n <= 120; ++n) {
                c.at(rig, target, n);
                rig.Step();
                const BoxCollider* box = target.GetComponent<BoxCollider>();
                const float gap =
                    box ? BoxGap(go.transform().position() - target.transform().position(), half, 0.3f) : 1e9f;
                ASSERT_GT(std::abs(gap - kTouch), 2e-3f) << "step " << n;
                const bool now = gap <= kTouch;
                if (now && !before) expected.push_back({n, "runner", "target"});
                before = now;
            }
            EXPECT_EQ(expected.size(), static_cast<std::size_t>(c.entries)) << "the geometry gives these entries";
            EXPECT_EQ(rig.hits, expected);
        }
    }
}

// A runner's answers about the floor and the territories it runs over are
// kept from step to step while it stays well inside or away from them: a
// still collider that is moved, reshaped or built again must be measured
// anew, and a runner crossing an edge must enter on the step it reaches it.
TEST(TriggerEntries, ARunnerMeetsStillCollidersAsTheyAreNow) {
    struct Case {
        const char* what;
        Vec3 start, velocity;
        // Runs before each step n: changes the floor or the territory.
        std::function<void(PhysicsRig&, GameObject& floor, GameObject& area, Mesh& mesh, Rigidbody& rb, int n)> at;
        std::vector<std::pair<int, std::string>> entries;
    };
    auto shifted = [](Mesh& mesh, float dx) {
        std::vector<Vec3> v = StartTerritoryMesh()->vertices();
        for (Vec3& p : v) p.x += dx;
        mesh.Set(std::move(v), StartTerritoryMesh()->triangles());
    };
    // The start territory with a hole of radius 1.5 in its middle.
    auto holed = [](Mesh& mesh) {
        const int n = 45;
        std::vector<Vec3> v;
        std::vector<int> t;
        for (int i = 0; i < n; ++i) {
            const float a = 8.f * static_cast<float>(i) * math::kDeg2Rad;
            v.push_back({3 * std::sin(a), 0, 3 * std::cos(a)});
            v.push_back({1.5f * std::sin(a), 0, 1.5f * std::cos(a)});
        }
        for (int i = 0; i < n; ++i) {
            const int o = 2 * i, in = o + 1, o2 = 2 * ((i + 1) % n), in2 = o2 + 1;
            t.insert(t.end(), {o, o2, in, in, o2, in2});
        }
        mesh.Set(std::move(v), std::move(t));
    };
    const Case cases[] = {
        {"a territory built again with a hole where the runner is, and filled again",
         {0.5f, 0, 0.5f},
         {0.05f, 0, 0},
         [&](PhysicsRig&, GameObject&, GameObject&, Mesh& mesh, Rigidbody&, int n) {
             if (n == 20) holed(mesh);
             if (n == 40) shifted(mesh, 0);
         },
         {{1, "floor"}, {1, "area"}, {40, "area"}}},
        {"the floor turned from under the runner and back",
         {9, 0, 9},
         {0.01f, 0, 0},
         [](PhysicsRig&, GameObject& floor, GameObject&, Mesh&, Rigidbody&, int n) {
             if (n == 20) floor.transform().SetRotation(math::Euler(0, 45, 0));
             if (n == 40) floor.transform().SetRotation(Quat(1, 0, 0, 0));
         },
         {{1, "floor"}, {40, "floor"}}},
        {"a territory built away and back",
         {0.5f, 0, 0.5f},
         {0.05f, 0, 0},
         [&](PhysicsRig&, GameObject&, GameObject&, Mesh& mesh, Rigidbody&, int n) {
             if (n == 20) shifted(mesh, 20);
             if (n == 40) shifted(mesh, 0);
         },
         {{1, "floor"}, {1, "area"}, {40, "area"}}},
        {"a territory moved away and back",
         {0.5f, 0, 0.5f},
         {0.05f, 0, 0},
         [](PhysicsRig&, GameObject&, GameObject& area, Mesh&, Rigidbody&, int n) {
             if (n == 20) area.transform().SetPosition({0, 0, 30});
             if (n == 40) area.transform().SetPosition({0, 0, 0});
         },
         {{1, "floor"}, {1, "area"}, {40, "area"}}},
        {"the floor moved away and back",
         {0.5f, 0, 0.5f},
         {0.05f, 0, 0},
         [](PhysicsRig&, GameObject& floor, GameObject&, Mesh&, Rigidbody&, int n) {
             if (n == 20) floor.transform().SetPosition({0, -0.6f, 50});
             if (n == 40) floor.transform().SetPosition({0, -0.6f, 0});
         },
         {{1, "floor"}, {1, "area"}, {40, "floor"}}},
        {"the floor made thin and thick again",
         {0.5f, 0, 0.5f},
         {0.05f, 0, 0},
         [](PhysicsRig&, GameObject& floor, GameObject&, Mesh&, Rigidbody&, int n) {
             if (n == 20) floor.GetComponent<BoxCollider>()->SetSize({20, 0.2f, 20});
             if (n == 40) floor.GetComponent<BoxCollider>()->SetSize({20, 1, 20});
         },
         {{1, "floor"}, {1, "area"}, {40, "floor"}}},
        {"running into a territory, out and in again",
         {-4.47f, 0, 0.1f},
         {1, 0, 0},
         [](PhysicsRig&, GameObject&, GameObject&, Mesh&, Rigidbody& rb, int n) {
             if (n == 70) rb.SetVelocity({-1, 0, 0});
             if (n == 100) rb.SetVelocity({1, 0.f, 0.4f});
         },
         {}},
        {"running off the floor and back",
         {8.51f, 0, 5},
         {1.5f, 0, 0},
         [](PhysicsRig&, GameObject&, GameObject&, Mesh&, Rigidbody& rb, int n) {
             if (n == 80) rb.SetVelocity({-1.5f, 0, 0});
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRig rig;
        GameObject& floor = rig.Make("floor", {0, -0.6f, 0});
        rig.Box(floor, {20, 1, 20});
        auto mesh = std::make_shared<Mesh>();
        mesh->Set(StartTerritoryMesh()->vertices(), StartTerritoryMesh()->triangles());
        GameObject& area = rig.Make("area");
        rig.MeshShape(area, mesh);
        GameObject& go = rig.Make("runner", c.start);
        Rigidbody& rb = rig.Runner(go, 0.3f, true);
        rb.SetVelocity(c.velocity);
        std::vector<Hit> expected;
        for (const auto& [step, other] : c.entries) expected.push_back({step, "runner", other});
        // Where no entries are listed, the geometry gives them.
        const bool measure = c.entries.empty();
        bool onArea = false, onFloor = false;
        for (int n = 1; n <= 150; ++n) {
            c.at(rig, floor, area, *mesh, rb, n);
            rig.Step();
            if (!measure) continue;
            const Vec3 p = go.transform().position();
            const float areaGap = StartTerritoryDistance({p.x, p.z}) - 0.3f;
            const float floorGap = RoundedBoxGap(p - Vec3(0, -0.6f, 0), 0, Vec3(10, 0.5f, 10), 0.04f, 0.3f);
            ASSERT_GT(std::abs(areaGap - kTouch), 2e-3f) << "step " << n;
            ASSERT_GT(std::abs(floorGap - kTouch), 2e-3f) << "step " << n;
            if (floorGap <= kTouch && !onFloor) expected.push_back({n, "runner", "floor"});
            if (areaGap <= kTouch && !onArea) expected.push_back({n, "runner", "area"});
            onArea = areaGap <= kTouch;
            onFloor = floorGap <= kTouch;
        }
        if (measure) {
            EXPECT_GE(expected.size(), 2u) << "the path crosses edges";
        }
        EXPECT_EQ(rig.hits, expected);
    }
}

}  // namespace
