/*
 * Checks the ready-made meshes and prefabs by their geometry and by what their copies share. The
 * solids go through one helper that tests winding and normals against the middle of the bounds,
 * and then have their sizes compared. The prefab tests instantiate one template twice in an Engine
 * and change a single copy: sharing shows as equal pointers, separation as a colour that stays put
 * on the other copy.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/render/animator.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/models.h"
#include "engine/scene/engine.h"

using namespace engine;

namespace {

// Every triangle of a convex solid faces away from its centre, and every
// normal does too.
void ExpectOutwardConvex(const Mesh& m, const char* what) {
    // The sign tests below need a point inside the solid to measure from, and the middle of the
    // bounding box serves as that point.
    const Vec3 c = m.bounds().Center();
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    ASSERT_FALSE(t.empty()) << what;
    // Guards the indexing of normals by vertex number below. A failed ASSERT leaves only this
    // helper, so the calling test still goes on to its size checks.
    ASSERT_EQ(m.normals().size(), v.size()) << what;
    int inward = 0;
    for (std::size_t k = 0; k < t.size(); k += 3) {
        // The winding gives the direction: corners (0,0,0), (1,0,0), (0,1,0) yield (0,0,1). The
        // length is twice the triangle's area.
        const Vec3 face = glm::cross(v[t[k + 1]] - v[t[k]], v[t[k + 2]] - v[t[k]]);
        // A triangle with almost no area has no dependable direction, so it is left out of the
        // count.
        if (glm::length(face) < 1e-9f) continue;
        const Vec3 mid = (v[t[k]] + v[t[k + 1]] + v[t[k + 2]]) / 3.f;
        // Zero counts as inward too, so a face whose plane runs through the centre fails.
        if (glm::dot(face, mid - c) <= 0) ++inward;
    }
    EXPECT_EQ(inward, 0) << what << ": triangles facing inwards";
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(glm::length(m.normals()[i]), 1.f, 1e-3f) << what;
        EXPECT_GE(glm::dot(m.normals()[i], v[i] - c), -1e-4f) << what << " normal " << i;
    }
}

}  // namespace

TEST(Models, SolidsAreClosedOutwardFacingAndTheirSize) {
    struct Case {
        const char* name;
        Mesh mesh;
        Vec3 size;
    };
    // Sizes are full extents: the ball made with 0.5 is 1 across, and the arena made with 10 is 20
    // across.
    const Case cases[] = {
        {"box", models::Box({1, 2, 3}), {1, 2, 3}},
        {"rounded box", models::RoundedBox({1, 0.5f, 2}, 0.2f, 3), {1, 0.5f, 2}},
        {"ball", models::Ball(0.5f, 4), {1, 1, 1}},
        {"block", models::BuildBlock(), models::kBlockSize},
        {"arena", models::BuildArena(10), {20, 0.6f, 20}},
        {"post", models::BuildObstacle(), {0.7f, 0.9f, 0.7f}},
        {"runner body", models::BuildRunnerBody(), {0.46f, 0.52f, 0.32f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOutwardConvex(c.mesh, c.name);
        const Vec3 s = c.mesh.bounds().Size();
        EXPECT_NEAR(s.x, c.size.x, 1e-3f);
        EXPECT_NEAR(s.y, c.size.y, 1e-3f);
        EXPECT_NEAR(s.z, c.size.z, 1e-3f);
    }
    // Six faces with four corners each make 24; corners shared between faces would give 8 and
    // could not hold a flat normal per face.
    EXPECT_EQ(models::Box({1, 1, 1}).vertexCount(), 24u);
    EXPECT_NEAR(models::BuildArena(10).bounds().max.y, 0.f, 1e-6f) << "the arena's top is the ground";
    EXPECT_NEAR(models::BuildObstacle().bounds().min.y, 0.f, 1e-6f);
}

TEST(Models, APileIsTheSameForTheSameSeedAndRestsOnTheGround) {
    const Mesh a = models::BuildBlockPile(6, 3), b = models::BuildBlockPile(6, 3), c = models::BuildBlockPile(6, 4);
    EXPECT_EQ(a.vertices(), b.vertices());
    EXPECT_NE(a.vertices(), c.vertices());
    EXPECT_EQ(a.vertexCount(), 6 * models::BuildBlock().vertexCount());
    EXPECT_NEAR(a.bounds().min.y, 0.f, 0.03f) << "tilted blocks dip a little";
    EXPECT_GT(a.bounds().max.y, 2 * models::kBlockSize.y) << "stacked, not spread flat";
}

TEST(Models, RunnerIsAHierarchyOfPartsWithOneColourOfItsOwn) {
    Engine e;
    const Prefab prefab = models::RunnerPrefab(Color::Red());
    GameObject& a = e.scene().Instantiate(prefab, Vec3(0));
    GameObject& b = e.scene().Instantiate(prefab, Vec3(2, 0, 0));
    ASSERT_NE(a.GetComponent<Animator>(), nullptr);
    std::set<std::string> names;
    for (MeshRenderer* r : a.GetComponentsInChildren<MeshRenderer>()) names.insert(r->gameObject().name());
    // Compared as a set, so the order in which the children are found does not matter.
    EXPECT_EQ(names, (std::set<std::string>{"Body", "Head", "EyeL", "EyeR", "ArmL", "ArmR", "LegL", "LegR", "Shadow"}));
    // Parts of every runner share their meshes, so they batch.
    EXPECT_EQ(a.transform().Find("Rig")->Find("Body")->gameObject().GetComponent<MeshFilter>()->mesh,
              b.transform().Find("Rig")->Find("Body")->gameObject().GetComponent<MeshFilter>()->mesh);

    ModelRenderer& model = *a.GetComponent<ModelRenderer>();
    model.SetColor(Color::Blue());
    int tinted = 0;
    for (MeshRenderer* r : model.parts()) {
        if (r->sharedMaterial()->color == Color::Blue()) {
            ++tinted;
            EXPECT_EQ(r->sharedMaterial().get(), &model.material()) << "one instance for the whole model";
        }
    }
    // Nine parts less two eyes and the shadow leave six.
    EXPECT_EQ(tinted, 6) << "body, head, arms and legs; not the eyes or the shadow";
    for (MeshRenderer* r : b.GetComponentsInChildren<MeshRenderer>())
        EXPECT_NE(r->sharedMaterial()->color, Color::Blue()) << "the other runner keeps its colour";

    model.SetVisible(false);
    for (MeshRenderer* r : model.parts()) EXPECT_FALSE(r->enabled());
}

TEST(Models, TemplatesShareTheirMaterialUntilAskedForAnInstance) {
    Engine e;
    const Prefab block = models::BlockPrefab(Color::Green());
    auto* a = e.scene().Instantiate(block).GetComponent<MeshRenderer>();
    auto* b = e.scene().Instantiate(block).GetComponent<MeshRenderer>();
    EXPECT_EQ(a->sharedMaterial(), b->sharedMaterial());
    EXPECT_EQ(a->sharedMaterial()->color, Color::Green());
    // Asking for material() gives this renderer its own copy before the colour is written, which
    // is why the other block must still read green.
    a->material().color = Color::Red();
    EXPECT_EQ(b->sharedMaterial()->color, Color::Green());
    EXPECT_EQ(a->GetComponent<MeshFilter>()->mesh, models::SharedBlock());
}
