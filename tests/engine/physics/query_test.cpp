// Sphere overlap queries, and mesh colliders that follow their meshes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "physics_test_util.h"

using namespace engine;
using namespace physics_test;

namespace {

// Keeps the order and any repeats of the query result, so comparing these names with an expected
// list also checks the order in which colliders are returned. Each pointer is dereferenced, so
// none may be null.
std::vector<std::string> Names(const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->name());
    return out;
}

TEST_F(PhysicsTest, OverlapSphereAndCheckSphere) {
    // The layers differ so that the masks below can single objects out. Where a case expects two
    // names, they are listed in the order the objects are made here.
    Sphere(Make("solid", Vec3(0), 0), 1);
    Box(Make("box", {5, 0, 0}, 3), Vec3(2), true);
    MeshShape(Make("area", {10, 0, 0}, 10), StartTerritoryMesh());
    GameObject& upright = Make("upright", {0, 0, -20}, 10);
    // The fan lies in its object's local y = 0 plane, so a quarter turn about x stands it up. The
    // cases give their centres through TransformPoint, in that turned frame.
    upright.transform().SetRotation(math::Euler(90, 0, 0));
    MeshShape(upright, StartTerritoryMesh());
    GameObject& body = Make("body", {0, 0, 5}, 4);
    Sphere(body, 0.5f);
    // Without gravity the body and its children stay put, so the same positions hold for the
    // second round of cases, after the steps.
    body.AddComponent<Rigidbody>().SetUseGravity(false);
    Box(Make("tail", {0, 0, 6}, 5, &body.transform()), Vec3(1));
    Sphere(Make("feeler", {0, 0, 4}, 7, &body.transform()), 0.3f, true);
    // The faces stand 0.4 from the centre. A query of radius 0.3 there touches none of them and
    // must find nothing, while 0.45 reaches them: a mesh collider counts as a surface, not a
    // filled volume.
    MeshShape(Make("cube", {-5, 0, 0}, 6), CubeMesh(0.8f), false);
    Sphere(Make("off", {0, 0, -5}), 1).SetEnabled(false);

    const std::uint32_t all = Physics::kAllLayers;
    struct Case {
        const char* what;
        Vec3 center;
        float radius;
        std::uint32_t mask;
        std::vector<std::string> expected;
    };
    // The radii sit just either side of contact. From x = 2.5 the solid ends at 1 and the box
    // begins at 4, both 1.5 away, so 1.6 finds both and 1.4 neither. The territory's outline
    // reaches z = 3, which is 0.3 from z = 3.3, so 0.31 touches and 0.29 does not.
    const Case cases[] = {
        {"inside a solid sphere", {0, 0, 0}, 0.1f, all, {"solid"}},
        {"reaching a sphere and a trigger box", {2.5f, 0, 0}, 1.6f, all, {"solid", "box"}},
        {"the same with layer 0 masked out", {2.5f, 0, 0}, 1.6f, ~Physics::LayerBit(0), {"box"}},
        {"just short of both", {2.5f, 0, 0}, 1.4f, all, {}},
        {"on a flat territory", {10, 0, 0}, 0.1f, all, {"area"}},
        {"hovering above it", {10, 0.5f, 0}, 0.49f, all, {}},
        {"reaching its outline from outside", {10, 0, 3.3f}, 0.31f, all, {"area"}},
        {"short of its outline", {10, 0, 3.3f}, 0.29f, all, {}},
        {"territory layer masked out", {10, 0, 0}, 0.1f, ~Physics::LayerBit(10), {}},
        {"a territory turned upright", upright.transform().TransformPoint({0, 0, 2.9f}), 0.05f, all, {"upright"}},
        {"beside the upright territory", upright.transform().TransformPoint({0, 0.3f, 0}), 0.2f, all, {}},
        {"a body's sphere and its child's box", {0, 0, 5.6f}, 0.2f, all, {"body", "tail"}},
        {"only the child's layer", {0, 0, 5.6f}, 0.2f, Physics::LayerBit(5), {"tail"}},
        {"a body's trigger", {0, 0, 3.9f}, 0.1f, all, {"feeler"}},
        {"short of the body's trigger", {0, 0, 3.5f}, 0.15f, all, {}},
        {"inside a closed mesh, clear of its faces", {-5, 0, 0}, 0.3f, all, {}},
        {"touching the mesh's faces", {-5, 0, 0}, 0.45f, all, {"cube"}},
        {"a switched-off collider", {0, 0, -5}, 1, all, {}},
    };
    // The first round asks before the world has stepped at all, so queries must see newly made
    // colliders by themselves.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before any step" : "after steps");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Names(Physics::OverlapSphere(c.center, c.radius, c.mask)), c.expected);
            EXPECT_EQ(Physics::CheckSphere(c.center, c.radius, c.mask), !c.expected.empty());
        }
        Step(3);
    }
}

TEST_F(PhysicsTest, MeshCollidersFollowTheirMeshes) {
    auto mesh = StartTerritoryMesh();
    GameObject& area = Make("area", Vec3(0), 10);
    MeshCollider& mc = MeshShape(area, mesh);
    Log(area);
    Runner(Make("runner", {0, 0, 1}));
    Step();
    // Asserted, because the rest of the test is about a flat region being replaced and dropped.
    ASSERT_TRUE(mc.flatRegion());
    EXPECT_TRUE(world.CheckSphere({0, 0, 0}, 0.1f));
    EXPECT_FALSE(world.CheckSphere({10, 0, 0}, 0.1f));

    // The same mesh changed in place: a new version.
    auto shifted = [](const Mesh& m, Vec3 by) {
        // Works on a copy, so the mesh changes only when SetVertices is given the result.
        std::vector<Vec3> v = m.vertices();
        for (Vec3& p : v) p += by;
        return v;
    };
    mesh->SetVertices(shifted(*mesh, {10, 0, 0}));
    // No step runs between the change and the query, so the query itself has to notice the new
    // vertices.
    EXPECT_FALSE(world.CheckSphere({0, 0, 0}, 0.1f));
    EXPECT_TRUE(world.CheckSphere({10, 0, 0}, 0.1f));
    // These are steps 2 and 3. The overlap has to end here, or the return in step 4 would not
    // count as a new entry.
    Step(2);  // the runner is off the territory now
    mesh->SetVertices(shifted(*mesh, {-10, 0, 0}));
    Step();   // and on it again: entered
    mesh->SetColor(Color::Red());
    Step(2);  // rebuilt, still overlapping: nothing new
    // Both objects carry a log, so each meeting gives two hits. Steps 5 and 6, after the colour
    // change, must add none.
    EXPECT_EQ(hits, (std::vector<Hit>{{1, "area", "runner"},
                                      {1, "runner", "area"},
                                      {4, "area", "runner"},
                                      {4, "runner", "area"}}));

    // Another mesh, higher up; then a raised corner makes it a solid-shaped
    // (non-flat) mesh, and a solid collider never uses the flat region.
    auto high = StartTerritoryMesh(2);
    mc.SetMesh(high);
    EXPECT_TRUE(world.CheckSphere({0, 2, 0}, 0.1f));
    EXPECT_FALSE(world.CheckSphere({0, 0, 0}, 0.1f));
    std::vector<Vec3> v = high->vertices();
    // Point 22 belongs to two slivers of the fan, (0, 21, 22) and (0, 22, 23). At the centre the
    // surface rises by only about a quarter of 0.05, so the query of radius 0.1 there still
    // touches it.
    v[22].y += 0.05f;
    high->SetVertices(v);
    EXPECT_FALSE(mc.flatRegion());
    EXPECT_TRUE(world.CheckSphere({0, 2, 0}, 0.1f));
    EXPECT_FALSE(world.CheckSphere({0, 2.5f, 0}, 0.1f));
    // Flat again, so that the trigger flag alone decides the next flatRegion() check.
    high->SetVertices(StartTerritoryMesh(2)->vertices());
    mc.SetIsTrigger(false);
    EXPECT_FALSE(mc.flatRegion());
    EXPECT_TRUE(world.CheckSphere({0, 2, 0}, 0.1f));

    // Scaled with its object.
    mc.SetIsTrigger(true);
    // The outline point at z = 3 moves to z = 6: a radius of 0.1 reaches it from 5.8 but not from
    // 6.2.
    area.transform().SetLocalScale({2, 1, 2});
    EXPECT_TRUE(world.CheckSphere({0, 2, 5.8f}, 0.1f));
    EXPECT_FALSE(world.CheckSphere({0, 2, 6.2f}, 0.1f));

    mc.SetMesh(nullptr);
    // The runner is within this radius too, on layer 0, so the mask is needed to ask about the
    // area alone.
    EXPECT_FALSE(world.CheckSphere({0, 2, 0}, 10, Physics::LayerBit(10)));
    Step();
}

// Colliders that stood still for many steps are left alone by the world
// until something moves them; every way of moving one must still show at
// once, and a collider that did not move stays where it is.
TEST(RestingColliders, FollowEveryKindOfMove) {
    struct Case {
        const char* what;
        std::function<void(GameObject& top, GameObject& mid, GameObject& leaf, GameObject& elsewhere)> move;
        // In world space. For the half turn, the parent's offset (0, 0, 1) becomes (0, 0, -1), and
        // adding the top's (1, 0, 0) gives (1, 0, -1).
        Vec3 leafAt;  // where the leaf's sphere stands afterwards
    };
    // The leaf's sphere starts at (1, 0, 0) + (0, 0, 1) + (0, 0, 0) = (1, 0, 1).
    const Case cases[] = {
        {"nothing moves", [](GameObject&, GameObject&, GameObject&, GameObject&) {}, {1, 0, 1}},
        {"the leaf itself", [](GameObject&, GameObject&, GameObject& l, GameObject&) { l.transform().SetPosition({4, 0, 4}); },
         {4, 0, 4}},
        {"its parent", [](GameObject&, GameObject& m, GameObject&, GameObject&) { m.transform().SetLocalPosition({0, 0, 3}); },
         {1, 0, 3}},
        {"the top object, turned half round",
         [](GameObject& t, GameObject&, GameObject&, GameObject&) { t.transform().SetRotation(math::Euler(0, 180, 0)); },
         {1, 0, -1}},
        {"the parent and then the top object",
         [](GameObject& t, GameObject& m, GameObject&, GameObject&) {
             m.transform().SetLocalPosition({0, 0, 2});
             t.transform().SetPosition({-3, 0, 0});
         },
         {-3, 0, 2}},
        {"hung under another object",
         [](GameObject&, GameObject&, GameObject& l, GameObject& e) { l.transform().SetParent(&e.transform(), false); },
         {6, 0, 6}},
        {"moved away and straight back", [](GameObject& t, GameObject&, GameObject&, GameObject&) {
             // Ends where it began, so the leaf must be found at its old place even though its
             // transform changed twice.
             t.transform().SetPosition({9, 0, 9});
             t.transform().SetPosition({1, 0, 0});
         },
         {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine and world for each case, so no moved object carries over into the next.
        PhysicsRig rig;
        GameObject& top = rig.Make("top", {1, 0, 0});
        GameObject& mid = rig.Make("mid", Vec3(0), 0, &top.transform());
        // Make sets a world position, which under a parent is not the local offset, so the offset
        // is set separately here and for the leaf.
        mid.transform().SetLocalPosition({0, 0, 1});
        GameObject& leaf = rig.Make("leaf", Vec3(0), 0, &mid.transform());
        leaf.transform().SetLocalPosition(Vec3(0));
        rig.Sphere(leaf, 0.2f, true);
        GameObject& elsewhere = rig.Make("elsewhere", {6, 0, 6});
        // Stands outside the moved hierarchy, to show that a move elsewhere does not disturb it.
        rig.Sphere(rig.Make("still", {-6, 0, -6}), 0.2f, true);
        rig.Runner(rig.Make("runner", {0, 0, -20}));
        rig.Step(5);
        // Checks the starting place first; otherwise finding it empty after the move would prove
        // nothing.
        ASSERT_EQ(Names(Physics::OverlapSphere({1, 0, 1}, 0.1f)), std::vector<std::string>{"leaf"});

        c.move(top, mid, leaf, elsewhere);
        // The first round queries with no step since the move, the second after one step, so
        // neither the query nor the step may bring back the old place.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "straight after the move" : "a step later");
            EXPECT_EQ(Names(Physics::OverlapSphere(c.leafAt, 0.1f)), std::vector<std::string>{"leaf"});
            // Two cases end at the starting place, where the leaf is rightly still found.
            if (c.leafAt != Vec3(1, 0, 1)) {
                EXPECT_FALSE(Physics::CheckSphere({1, 0, 1}, 0.1f));
            }
            EXPECT_EQ(Names(Physics::OverlapSphere({-6, 0, -6}, 0.1f)), std::vector<std::string>{"still"});
            rig.Step();
        }
    }
}

}  // namespace
