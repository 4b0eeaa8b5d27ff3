// A character's start territory, the objects that show and measure it, the
// percent it covers and the player's best percent.

#include "engine/geometry/mesh.h"
#include "engine/geometry/triangulator.h"
#include "game/territory/capture_geometry.h"
#include "engine/render/shader.h"
#include "engine/ui/rect_transform.h"
#include "game/hud/number_format.h"
#include "game/territory/territory_fixture.h"

namespace territorytest {
namespace {

constexpr float kPi = 3.14159265358979f;

// Everything is checked after a single frame, because the start territory is made on the
// character's first one. The runner stands away from the origin so that points which ignored its
// position would fail.
TEST_F(TerritoryTest, StartTerritoryIsA45GonOfRadius3HalfAUnitBelowTheRunner) {
    const Vec3 at{2, 0.75f, -1};
    auto r = World({{.position = at}});
    Frames(1);
    Character& c = *r[0];

    const auto& v = c.AreaVertices();
    ASSERT_EQ(v.size(), 45u);
    for (int i = 0; i < 45; ++i) {
        SCOPED_TRACE(i);
        // The points are 360 / 45 = 8 degrees apart, with sine on x and cosine on z, so point 0
        // lies straight ahead. Here that is (2, 0.25, 2), and point 1 is at about (2.42, 0.25,
        // 1.97).
        const float a = 8.f * static_cast<float>(i) * kPi / 180.f;
        EXPECT_NEAR(v[i].x, at.x + 3 * std::sin(a), 1e-5f);
        EXPECT_FLOAT_EQ(v[i].y, at.y - 0.5f);
        EXPECT_NEAR(v[i].z, at.z + 3 * std::cos(a), 1e-5f);
    }
    EXPECT_GT(v[1].x, v[0].x) << "from straight ahead it turns toward +x: clockwise seen from above";

    auto& mesh = *c.areaMeshFilter->mesh;
    // Cutting a simple outline of n points into triangles without adding points takes n - 2 of
    // them, so 45 points give 43.
    EXPECT_EQ(mesh.triangleCount(), 43u);
    EXPECT_EQ(mesh.vertices(), v);
    EXPECT_EQ(c.areaOutlineMeshFilter->mesh, c.areaMeshFilter->mesh) << "one mesh for both";
    EXPECT_EQ(c.area->MeshCollider->mesh(), c.areaMeshFilter->mesh) << "and for the collider";
    EXPECT_NEAR(c.CalculateSurfaceArea(mesh), kStartArea, 1e-3f);
    EXPECT_NEAR(kStartArea, 28.18f, 0.005f);
    EXPECT_NEAR(c.CurrentAreaPercent(), kStartArea / kArenaArea * 100, 1e-5f);
    EXPECT_NEAR(c.CurrentAreaPercent(), 1.495f, 0.0005f);

    ASSERT_EQ(c._areaColliders.size(), 3u) << "one marker on every 15th point";
    // Zero-based indices of the 15th, 30th and 45th points. The last one is also the last point of
    // the list, so no stretch is left over without a marker.
    const int marked[] = {14, 29, 44};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c._areaColliders[k]->center(), v[marked[k]]);
        EXPECT_EQ(c._areaColliders[k]->size(), Vec3(0.1f));
        EXPECT_TRUE(c._areaColliders[k]->isTrigger());
        EXPECT_EQ(&c._areaColliders[k]->gameObject(), &c.area->gameObject());
    }

    ASSERT_EQ(board->scores().size(), 1u);
    EXPECT_EQ(board->scores()[0].Character.get(), &c);
    EXPECT_FLOAT_EQ(board->scores()[0].Score, c.CurrentAreaPercent());
}

TEST_F(TerritoryTest, EveryCharacterMakesItsTerritoryOutlineAndTrailHolder) {
    struct Case {
        RunnerSetup setup;
        Vec3 outline;
    };
    // The same checks run for a player and an enemy. What differs is the outline's offset and the
    // effect pool, and both follow the player flag.
    const Case cases[] = {
        {{.name = "Player", .position = {0, 0.5f, 0}, .player = true}, {0, -1.5f, -0.3f}},
        {{.name = "Rook", .position = {10, 0.5f, 4}, .player = false}, {0, -1.1f, -0.1f}},
    };
    auto r = World({cases[0].setup, cases[1].setup});
    Frames(1);
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.setup.name);
        Character& ch = *r[i];
        GameObject& territory = ch.area->gameObject();
        EXPECT_EQ(territory.name(), c.setup.name + "Area");
        EXPECT_EQ(territory.layer(), 10);
        EXPECT_EQ(territory.transform().parent(), nullptr);
        // The territory's points are world positions, so its object has to stay at the origin even
        // though Rook stands at (10, 0.5, 4). Moving it would shift the shown land away from the
        // points that are measured.
        EXPECT_EQ(territory.transform().position(), Vec3(0));
        EXPECT_EQ(ch.area->Character.get(), &ch);

        EXPECT_EQ(ch.areaOutline->name(), c.setup.name + "AreaOutline");
        EXPECT_EQ(ch.areaOutline->transform().parent(), &territory.transform());
        EXPECT_EQ(ch.areaOutline->transform().position(), c.outline);

        EXPECT_EQ(ch.trailCollidersHolder->name(), c.setup.name + "TrailCollidersHolder");
        EXPECT_EQ(ch.trailCollidersHolder->layer(), 8);
        EXPECT_EQ(ch.trailCollidersHolder->transform().parent(), &territory.transform());
        EXPECT_EQ(ch.trailCollidersHolder->transform().position(), Vec3(0));

        EXPECT_EQ(ch.IsPlayer(), c.setup.player);
        EXPECT_EQ(ch._newZoneEffectPool.size(), c.setup.player ? 30u : 0u)
            << "only the player has capture effects";
    }
}

TEST_F(TerritoryTest, TerritoryColoursFollowTheCharacterAndTheManagersMultiplier) {
    auto r = World({{.color = Color(0.5f, 0.8f, 0.2f, 0.3f)}});
    // This has to be set before the first frame, which is when the territory and its materials get
    // their colours.
    manager->AreaColorMultiplier = 0.5f;
    Frames(1);
    Character& c = *r[0];
    auto& fill = *c.areaMeshRend->sharedMaterial();
    auto& outline = *c.areaOutlineMeshRend->sharedMaterial();
    EXPECT_EQ(fill.shader->name(), "Diffuse");
    EXPECT_EQ(outline.shader->name(), "Diffuse");
    // The fill is the character's colour times the multiplier, for example 0.8 * 0.5 = 0.4 for
    // green. Alpha is not scaled or copied: it comes out as 1 although the character's own is 0.3.
    EXPECT_FLOAT_EQ(fill.color.r, 0.25f);
    EXPECT_FLOAT_EQ(fill.color.g, 0.4f);
    EXPECT_FLOAT_EQ(fill.color.b, 0.1f);
    EXPECT_FLOAT_EQ(fill.color.a, 1);
    // With this multiplier the outline comes to 0.6 of the character's colour, a little brighter
    // than the fill: green is 0.8 * 0.6 = 0.48 against 0.4.
    EXPECT_FLOAT_EQ(outline.color.r, 0.3f);
    EXPECT_FLOAT_EQ(outline.color.g, 0.48f);
    EXPECT_FLOAT_EQ(outline.color.b, 0.12f);
    EXPECT_FLOAT_EQ(outline.color.a, 1);
}

TEST_F(TerritoryTest, InThe3DModeAPrismShowsTheTerritoryAndTheFlatMeshStillMeasures) {
    auto r = World({{.color = Color(0.9f, 0.2f, 0.1f, 1)}});
    // The mode and the prism's offset are both set before the first frame, since the first prism
    // is already built during it.
    arena->Is3D = true;
    Character& c = *r[0];
    c._offsetMesh = {0, -0.45f, 0};
    Frames(1);
    // Only the flat renderers are off. The flat mesh itself must stay, because the collider and
    // the percent still use it.
    EXPECT_FALSE(c.areaMeshRend->enabled());
    EXPECT_FALSE(c.areaOutlineMeshRend->enabled());
    EXPECT_EQ(c.area->MeshCollider->mesh(), c.areaMeshFilter->mesh);
    EXPECT_NEAR(c.CurrentAreaPercent(), kStartArea / kArenaArea * 100, 1e-5f);
    ASSERT_TRUE(c._currentMesh);
    // A handle of the test's own, which turns false once the object is destroyed. The character's
    // field moves on to the next prism, so it could not show that the old one is gone.
    engine::Ref<GameObject> prism = c._currentMesh;
    EXPECT_EQ(prism->transform().position(), c._offsetMesh);
    EXPECT_NE(prism->name().find("Player"), std::string::npos);
    for (auto* rend : prism->GetComponentsInChildren<engine::MeshRenderer>(true))
        EXPECT_EQ(rend->material().color, c.Color());

    c.UpdateArea();
    Frames(1);
    EXPECT_FALSE(prism) << "replaced on every update";
    ASSERT_TRUE(c._currentMesh);
    engine::Ref<GameObject> second = c._currentMesh;
    // Frames without an update must leave the prism alone. Checking that it is still there just
    // before Die ties its disappearance to the death.
    UntilAlive(r);
    EXPECT_TRUE(second);
    c.Die();
    Frames(1);
    EXPECT_FALSE(second) << "and gone with its owner's death";
}

TEST_F(TerritoryTest, NoStartPointsGiveAnEmptyTerritoryThatIsNeverInside) {
    // Zero points is the degenerate start: no outline, no triangles, no markers and an area of 0,
    // none of which may upset the measuring or the inside test.
    auto r = World({{.startAreaPoints = 0}});
    UntilAlive(r);
    Character& c = *r[0];
    EXPECT_TRUE(c.AreaVertices().empty());
    EXPECT_EQ(c.areaMeshFilter->mesh->triangleCount(), 0u);
    EXPECT_TRUE(c._areaColliders.empty());
    EXPECT_EQ(c.CurrentAreaPercent(), 0.f);
    EXPECT_FALSE(c.IsInsideTerritory(r[0].go->transform().position()));
    // Current and best are both 0 here, and 0 / 0 would put a NaN into the bar's layout. The
    // expected -200 is what a ratio of 0 gives on a bar 200 wide.
    EXPECT_EQ(hud.bar->_fillRect->offsetMax().x, -200.f) << "an empty bar, not a broken one";

    // With no land to stand on, even a step to its own start position counts as leaving: one trail
    // point is recorded and the trail starts to show.
    StepTo(r[0], {0, 0.5f, 0});
    EXPECT_EQ(c.newAreaVertices.size(), 1u) << "standing on its own start it is outside";
    EXPECT_TRUE(r[0].trail->emitting);
}

// ---- the player's best percent ----

TEST_F(TerritoryTest, WithNoStoredBestTheFirstMeasurementBecomesTheBest) {
    auto r = World({{}}, true);
    EXPECT_EQ(hud.best->text(), "Best: 0.00%") << "shown on creation";
    Frames(1);
    Character& c = *r[0];
    const float start = kStartArea / kArenaArea * 100;
    EXPECT_NEAR(c.BestAreaPercent(), start, 1e-5f);
    // The start percent is about 1.495, which two decimals show as 1.50.
    EXPECT_EQ(hud.best->text(), "Best: 1.50%");
    EXPECT_EQ(hud.bar->_fillRect->offsetMax().x, 0.f) << "current / best = 1: a full bar";
    EXPECT_EQ(hud.bar->_text->text(), "1.50%");

    // The store is read only after the player has been switched off, since that is the moment the
    // best is written.
    r[0].go->SetActive(false);
    EXPECT_NEAR(store->GetFloat("BestAreaPercent"), start, 1e-5f)
        << "written when the player is switched off";
}

TEST_F(TerritoryTest, TheBestOnlyRisesAndTheBarShowsCurrentOverBest) {
    // The stored best has to be in place before the world is built, because the label already
    // shows it on creation, before any frame has run.
    store->SetFloat("BestAreaPercent", 5);
    auto r = World({{}}, true);
    EXPECT_EQ(hud.best->text(), "Best: 5.00%");
    Frames(1);
    Character& c = *r[0];
    const float start = kStartArea / kArenaArea * 100;
    EXPECT_EQ(c.BestAreaPercent(), 5.f);
    EXPECT_EQ(hud.best->text(), "Best: 5.00%");
    // The fill's right edge is pulled in by the missing share of the 200 width. With 1.495 of 5
    // the filled part is about 59.8, so the offset is about -140.2.
    EXPECT_NEAR(hud.bar->_fillRect->offsetMax().x, -(200 - 200 * start / 5), 1e-3f);
    EXPECT_EQ(hud.bar->_text->text(), "1.50%");
    EXPECT_EQ(hud.bar->_text->GetColor(), c.Color());

    // A smaller territory: the current percent follows it down, the best stays.
    std::vector<Vec3> smaller(c.AreaVertices().begin(), c.AreaVertices().begin() + 20);
    // The first 20 of the 45 points span 19 * 8 = 152 degrees and are closed by a chord. That
    // leaves an area of about 9.79 instead of 28.18, or roughly 0.52 percent.
    c.SetAreaVertices(smaller);
    c.UpdateArea();
    EXPECT_LT(c.CurrentAreaPercent(), start);
    EXPECT_EQ(c.BestAreaPercent(), 5.f);
    r[0].go->SetActive(false);
    EXPECT_EQ(store->GetFloat("BestAreaPercent"), 5.f);
}

TEST_F(TerritoryTest, OnlyThePlayerStoresItsBest) {
    // Enemies sit on both sides of the player in the list, so one can be switched off while the
    // key does not exist yet and the other after the player has written it.
    auto r =
        World({{.name = "Rook", .player = false}, {.name = "Player"}, {.name = "Vesper", .player = false}});
    Frames(1);
    r[0].go->SetActive(false);
    EXPECT_FALSE(store->HasKey("BestAreaPercent")) << "an enemy switched off before the player";
    r[1].go->SetActive(false);
    const float stored = store->GetFloat("BestAreaPercent");
    EXPECT_GT(stored, 0.f);
    // All three start with territories of the same size, so an enemy's own best would be hard to
    // tell from the player's. With 99 a wrong write would show at once.
    r[2]->_bestAreaPercent = 99;
    r[2].go->SetActive(false);
    EXPECT_EQ(store->GetFloat("BestAreaPercent"), stored) << "an enemy switched off after the player";
}

TEST_F(TerritoryTest, GrowingShowsTheGainShrinkingOrStayingShowsNothing) {
    auto r = World({{}}, true);
    Frames(1);
    Character& c = *r[0];
    // No frame runs after the first one, so earlier pop-ups are still there and the count goes up
    // by exactly one for each gain.
    auto popUps = [&] { return scene().FindObjectsOfType<UI::FlyAreaText>(true).size(); };
    ASSERT_EQ(popUps(), 1u) << "the start territory is a gain over nothing";

    const std::vector<Vec3> start = c.AreaVertices();
    c.UpdateArea();
    EXPECT_EQ(popUps(), 1u) << "no gain, no pop-up";

    c.SetAreaVertices(std::vector<Vec3>(start.begin(), start.begin() + 20));
    c.UpdateArea();
    EXPECT_EQ(popUps(), 1u) << "a loss shows nothing";
    // The gain is measured against the last percent, not the best one. Growing back from about
    // 0.52 to 1.50 therefore shows about 0.98, although the best does not change.
    const float small = c.CurrentAreaPercent();

    c.SetAreaVertices(start);
    c.UpdateArea();
    auto all = scene().FindObjectsOfType<UI::FlyAreaText>(true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.back()->text(), "+ " + Kestrelbay::UI::FormatN2(c.CurrentAreaPercent() - small) + "%");
}

TEST_F(TerritoryTest, CapturesAndCutsMeasureTheSameAsAFreshCut) {
    // Captures re-cut only the land that changed; the mesh must still tile
    // the territory and give the percent a cut from scratch would.
    auto r = World({{}}, false);
    Frames(1);
    Character& c = *r[0];
    const float y = c.AreaVertices()[0].y;  // trails lie at the territory's height
    // Samples an arc by angle in radians, measured from +z toward +x like the start territory. The
    // distance is `radius` at both ends and 0.8 more in the middle, so the first loop goes from
    // 3.3 out to 4.1 and back. `count` must be at least 2, as the steps divide by count - 1.
    auto ring = [y](float from, float to, float radius, int count) {
        std::vector<Vec3> v;
        for (int i = 0; i < count; ++i) {
            const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(count - 1);
            const float bulge = radius + 0.8f * std::sin(kPi * static_cast<float>(i) / static_cast<float>(count - 1));
            v.emplace_back(bulge * std::sin(a), y, bulge * std::cos(a));
        }
        return v;
    };
    struct Step {
        std::string what;
        std::vector<Vec3> chain;
    };
    // The steps build on each other: each one starts from the territory, mesh and carried sums the
    // previous one left, so their order matters and an error carried over would show in a later
    // step.
    const std::vector<Step> steps = {
        {"a loop out of the front", ring(-0.4f, 0.6f, 3.3f, 25)},
        {"a wider loop round the right", ring(0.5f, 2.5f, 3.6f, 60)},
        {"the same territory again", {}},
        {"a cut straight through", {Vec3(-1, y, -4), Vec3(-1, y, 0), Vec3(-1, y, 4)}},
        {"a loop across the start of the list", ring(-1.2f, 0.3f, 3.4f, 40)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Holding the old mesh keeps it alive through the update. Its contents can still be
        // compared, and the new mesh cannot end up at the same address, which the pointer check
        // below relies on.
        const std::shared_ptr<engine::Mesh> before = c.areaMeshFilter->mesh;
        const float percentBefore = c.CurrentAreaPercent();
        GameManager::DeformCharacterArea(c, step.chain);
        const engine::Mesh& mesh = *c.areaMeshFilter->mesh;
        const std::vector<engine::Vec2> planar = Kestrelbay::Gameplay::Vertices2D(c.AreaVertices());
        ASSERT_EQ(mesh.triangleCount(), planar.size() - 2);
        if (step.chain.empty()) {
            // Nothing changed: a new mesh (holders see the change) with the same cut.
            EXPECT_NE(&mesh, before.get());
            EXPECT_EQ(mesh.vertices(), before->vertices());
            EXPECT_EQ(mesh.triangles(), before->triangles());
            EXPECT_EQ(mesh.outlineIsVertexLoop(), before->outlineIsVertexLoop());
            EXPECT_EQ(c.CurrentAreaPercent(), percentBefore);
        }
        // The inside test follows the territory as it now stands.
        for (float x = -5.f; x <= 5.f; x += 0.37f)
            for (float z = -5.f; z <= 5.f; z += 0.41f)
                ASSERT_EQ(c.IsInsideTerritory(Vec3(x, y, z)), Kestrelbay::Gameplay::IsPointInPolygon({x, z}, planar))
                    << x << ", " << z;
        // The percent, worked out with the sums of the kept triangles carried
        // over, is the one the whole sum gives, to the last bit.
        const float arena =
            MainMeshController::Instance ? MainMeshController::Instance->CalculateSurfaceArea() : 1884.785f;
        // There is no tolerance here, so the expression has to round as the character's does:
        // divide by the arena first, then multiply by 100.
        EXPECT_EQ(c.CurrentAreaPercent(),
                  Kestrelbay::Gameplay::FlatMeshSurfaceArea(mesh.vertices(), mesh.triangles()) / arena * 100.f);
        // The fresh cut's indices are used on the mesh's vertices, which works only because the
        // mesh keeps the territory's points in their order. Other triangles mean other rounding,
        // hence the relative tolerance.
        const float fresh = Kestrelbay::Gameplay::MeshSurfaceArea(mesh.vertices(), engine::Triangulate(planar));
        EXPECT_NEAR(c.CalculateSurfaceArea(mesh), fresh, fresh * 1e-5f);
        // The outline formula needs no triangles at all, so a cut that overlapped itself or left a
        // gap would give a different area here.
        EXPECT_NEAR(c.CalculateSurfaceArea(mesh), Kestrelbay::Gameplay::ShoelaceArea(c.AreaVertices()), fresh * 1e-5f);
    }
}

}  // namespace
}  // namespace territorytest
