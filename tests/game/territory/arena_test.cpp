// The round arena: its area, the obstacle ring and the free-spot tests.

#include "engine/physics/collider.h"
#include "game/territory/territory_fixture.h"

namespace territorytest {
namespace {

// The default radius is 24.5, so the area is 3.14 * 600.25 = 1884.785. The full value of pi would
// give about 1885.74 and fail.
TEST(Arena, AreaUsesThreePointOneFour) {
    MainMeshController arena;
    EXPECT_FLOAT_EQ(arena.CalculateSurfaceArea(), 1884.785f);
    arena.SetRadiusGameArea(10);
    EXPECT_FLOAT_EQ(arena.RadiusGameArea(), 10.f);
    EXPECT_FLOAT_EQ(arena.CalculateSurfaceArea(), 314.f);
}

TEST_F(TerritoryTest, ATerritoryOfATenthOfTheArenaIsTenPercent) {
    auto r = World({{}});
    Frames(1);
    Character& c = *r[0];
    // A square of side sqrt(188.4785) round the origin.
    const float h = std::sqrt(188.4785f) / 2;
    // The square's side is about 13.73, making its area 188.4785, a tenth of the arena's. Setting
    // the outline is followed by UpdateArea, which brings the percentage up to date.
    c.SetAreaVertices({{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}});
    c.UpdateArea();
    EXPECT_NEAR(c.CurrentAreaPercent(), 10.f, 1e-4f);
}

TEST_F(TerritoryTest, ObstaclesRingTheArenaObject) {
    const Vec3 centre{1, 0, 2};
    scene().Batch([&] {
        auto& go = scene().CreateGameObject("Arena");
        go.transform().SetPosition(centre);
        arena = &go.AddComponent<MainMeshController>();
        // The prefab is assigned after the component is added but within the batch, and the ring
        // is expected as soon as the batch ends, with no frame run.
        arena->_obstaclePrefab = {"Obstacle",
                                  [](GameObject& root) { root.AddComponent<engine::BoxCollider>(); }};
    });
    const auto& ring = arena->transform().children();
    ASSERT_EQ(ring.size(), 100u);
    // Obstacles stand 3 percent outside the default radius, at 25.235 from the centre.
    const float d = 24.5f * 1.03f;
    struct Case {
        int index;
        Vec3 offset;
    };
    // A hundred obstacles are 3.6 degrees apart, starting on +z and turning towards +x: index 25
    // is at 90 degrees, index 12 at 43.2. All sit 1.5 below the arena's centre and keep an
    // identity rotation.
    for (const Case& c :
         {Case{0, {0, 0, d}}, Case{25, {d, 0, 0}}, Case{50, {0, 0, -d}}, Case{75, {-d, 0, 0}},
          Case{12, {d * std::sin(43.2f * 3.14159265f / 180), 0, d * std::cos(43.2f * 3.14159265f / 180)}}}) {
        SCOPED_TRACE(c.index);
        const Vec3 p = ring[c.index]->position();
        const Vec3 want = centre - Vec3(0, 1.5f, 0) + c.offset;
        EXPECT_NEAR(p.x, want.x, 1e-4f);
        EXPECT_NEAR(p.y, want.y, 1e-5f);
        EXPECT_NEAR(p.z, want.z, 1e-4f);
        EXPECT_EQ(ring[c.index]->rotation(), engine::Quat(1, 0, 0, 0));
    }
    EXPECT_NEAR(glm::length(ring[37]->position() - (centre - Vec3(0, 1.5f, 0))), 25.235f, 1e-4f);
}

TEST_F(TerritoryTest, ASpawnSpotIsBusyNearThePlayerOrOnATerritory) {
    auto r =
        World({{.position = {0, 0.5f, 0}}, {.name = "Rook", .position = {0, 0.5f, -21}, .player = false}});
    Frames(1);
    arena->_radiusCharacterSpawn = 4;
    arena->_characterAreaLayer = 1u << 10;
    struct Case {
        const char* what;
        Vec3 pos;
        bool busy;
    };
    // Exactly 20 from the player is free and anything nearer is busy. The third spot is just over
    // 20 away on the diagonal. The last two are beyond 20 but meet Rook's territory at z = -21:
    // one lies 4 from its centre, the other inside it.
    const Case cases[] = {
        {"20 from the player", {20, 0.5f, 0}, false},
        {"19.99 from the player", {19.99f, 0.5f, 0}, true},
        {"far off, in the open", {-14.14f, 0.5f, 14.15f}, false},
        {"far from the player, near a territory", {0, 0.5f, -25}, true},
        {"far from the player, on a territory", {1, 0.5f, -21}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(arena->IsCharacterAreaBusy(c.pos), c.busy);
    }
}

TEST_F(TerritoryTest, APileSpotIsBusyWhereSomethingOnThePileLayersIs) {
    World({{}});
    Frames(1);
    arena->_radiusStackAreaSpawn = 1;
    // The mask has one bit per layer, so bit 12 matches the layer number given to the pile below.
    arena->_stackBlockAreaLayer = 1u << 12;
    auto& pile = scene().CreateGameObject("Pile");
    pile.SetLayer(12);
    pile.transform().SetPosition({10, 0, 10});
    // The box reaches x = 10.2. A spot at 10.5 with radius 1 covers it, while one at 12 only
    // reaches back to 11.
    pile.AddComponent<engine::BoxCollider>().SetSize(Vec3(0.4f));
    EXPECT_TRUE(arena->IsStackAreaBusy({10.5f, 0, 10}));
    EXPECT_FALSE(arena->IsStackAreaBusy({12, 0, 10}));
    EXPECT_FALSE(arena->IsStackAreaBusy({0, 0, 0})) << "territories are not on the pile layer";
}

}  // namespace
}  // namespace territorytest
