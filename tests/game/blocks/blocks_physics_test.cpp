// The blocks in a physics world: contacts that collect, and the arena's
// free-spot test seeing the piles.

#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "game/blocks/blocks_fixture.h"
#include "game/territory/main_mesh_controller.h"

namespace blocks_test {
namespace {

constexpr double kDt = 1.0 / 60;
const Color kPileColor{0.3f, 0.8f, 0.3f, 1};

class BlocksPhysicsTest : public BlocksTest {
protected:
    BlocksPhysicsTest() { engine.AddSystem(std::make_unique<engine::PhysicsWorld>()); }

    // The runner's body: a rigid body that keeps its height, with a trigger
    // sphere around it, like the characters of the game.
    void GiveBody(Column& col, const Vec3& at) {
        col.go->transform().SetPosition(at);
        auto& rb = col.go->AddComponent<engine::Rigidbody>();
        rb.SetUseGravity(false);
        rb.SetConstraints(engine::RigidbodyConstraints::FreezeRotation |
                          engine::RigidbodyConstraints::FreezePositionY);
        auto& sphere = col.go->AddComponent<engine::SphereCollider>();
        sphere.SetRadius(0.35f);
        sphere.SetIsTrigger(true);
    }

    MainMeshController& MakeArena(float radius, float spotRadius) {
        auto& arena = scene().CreateGameObject("Arena").AddComponent<MainMeshController>();
        arena._radiusGameArea = radius;
        arena._radiusStackAreaSpawn = spotRadius;
        arena._stackBlockAreaLayer = engine::Physics::LayerBit(kCollectibleBlockLayer);
        return arena;
    }
};

TEST_F(BlocksPhysicsTest, RunningIntoAPileBlockCollectsIt) {
    TestField& f = MakeField(0, PilePrefab(1, kPileColor));
    Column col = MakeColumn(0);
    col.stack->_isFirstTime = false;
    Frames(1, kDt);
    BlockStack& pile = *f._blockStaks[2];
    pile.transform().SetPosition(Vec3(8, 0, 8));
    Block& block = *pile._blocks[0];
    EXPECT_EQ(block.gameObject().layer(), kCollectibleBlockLayer);

    GiveBody(col, Vec3(6.5f, 0.3f, 8));
    col.go->GetComponent<engine::Rigidbody>()->SetVelocity(Vec3(3, 0, 0));
    Frames(20, kDt);  // 1 unit of running: well into the block
    EXPECT_EQ(col.stack->_targetBlockAmount, 2);
    EXPECT_FALSE(block.gameObject().activeSelf());
    EXPECT_FALSE(pile.gameObject().activeSelf());
}

TEST_F(BlocksPhysicsTest, ARunnerCollectsALyingRewardBlock) {
    TestField& f = MakeField(0, engine::Prefab{});
    Column col = MakeColumn(0);
    col.stack->_isFirstTime = false;
    Frames(1, kDt);
    f.SpawnKillRewardBlock(Vec3(0, 0.3f, 5));
    GameObject& reward = ChildrenWith<RewardBlock>(f.gameObject()).back()->gameObject();
    engine::Ref<GameObject> ref(reward);
    auto* rb = reward.GetComponent<engine::Rigidbody>();
    // Lying still where it was thrown, as if on the floor.
    rb->SetUseGravity(false);
    rb->SetVelocity(Vec3(0));
    GiveBody(col, reward.transform().position() - Vec3(1.2f, 0, 0));
    col.go->GetComponent<engine::Rigidbody>()->SetVelocity(Vec3(3, 0, 0));
    Frames(20, kDt);
    EXPECT_EQ(col.stack->_targetBlockAmount, 2);
    EXPECT_FALSE(ref) << "a collected reward block is destroyed";
}

TEST_F(BlocksPhysicsTest, ADeadCharacterCollectsNoneOfItsOwnRewardBlocks) {
    // The burst throws the rewards out of the column, through the body of
    // the one who just died, in the real physics step.
    TestField& f = MakeField(0, engine::Prefab{});
    Column col = MakeColumn(10, /*player=*/true);
    GiveBody(col, Vec3(0, 0.5f, 0));
    for (int i = 0; i < 200 && !col.character->IsAlive(); ++i) Frames(1, kDt);
    ASSERT_TRUE(col.character->IsAlive());
    ASSERT_EQ(col.stack->StackAmount(), 20);
    Frames(5, kDt);

    // Dying as every character does: off first, then the burst.
    col.character->SetIsAlive(false);
    col.stack->ClearSpawnedBlocks();
    const std::size_t pulses = haptics->calls.size();
    col.stack->SpawnKillRewardBlocks();
    auto rewards = ChildrenWith<RewardBlock>(f.gameObject());
    ASSERT_EQ(rewards.size(), 15u);
    // One of them comes to lie in the way of the falling body, as happens
    // on the arena's floor.
    auto* rb = rewards[0]->GetComponent<engine::Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity(Vec3(0));
    rewards[0]->transform().SetPosition(Vec3(1.2f, 0.5f, 0));
    engine::Ref<GameObject> inTheWay(rewards[0]->gameObject());
    col.go->GetComponent<engine::Rigidbody>()->SetVelocity(Vec3(3, 0, 0));
    Frames(30, kDt);
    ASSERT_TRUE(inTheWay) << "it stays where it lies";
    EXPECT_TRUE(inTheWay->activeSelf());
    EXPECT_EQ(col.stack->StackAmount(), 20) << "the hidden column does not grow";
    EXPECT_EQ(col.stack->_targetBlockAmount, 20);
    EXPECT_EQ(haptics->calls.size(), pulses) << "no pulse after death";
}

TEST_F(BlocksPhysicsTest, PilesAreShownOnSpotsTheArenaFindsFreeOfOtherPiles) {
    // A small arena: five piles only fit if each keeps clear of the others.
    MainMeshController& arena = MakeArena(5.f, 1.2f);
    scene().Batch([&] {
        auto& field = scene().CreateGameObject("BlockContainer").AddComponent<BlockContainer>();
        field._startStackCount = 0;
        field._stackBlockPrefab = PilePrefab(1, kPileColor);
    });
    Frames(1, kDt);
    BlockContainer& field = *BlockContainer::Instance;
    ASSERT_EQ(field._blockStaks.size(), 5u);
    std::vector<Vec3> spots;
    for (auto& p : field._blockStaks) spots.push_back(p->transform().position());
    for (std::size_t a = 0; a < spots.size(); ++a) {
        EXPECT_LT(std::hypot(spots[a].x, spots[a].z), 0.85f * 5.f);
        EXPECT_TRUE(arena.IsStackAreaBusy(spots[a])) << "a shown pile occupies its spot";
        for (std::size_t b = a + 1; b < spots.size(); ++b)
            EXPECT_GT(engine::math::Distance(spots[a], spots[b]), 1.2f) << a << " and " << b;
    }
    for (auto& p : field._blockStaks) p->SetInactive();
    for (const Vec3& at : spots) EXPECT_FALSE(arena.IsStackAreaBusy(at)) << "hidden piles leave their spots free";
}

}  // namespace
}  // namespace blocks_test
