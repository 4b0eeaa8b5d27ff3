#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/models.h"
#include "game/blocks/blocks_fixture.h"

namespace blocks_test {
namespace {

// Frames of 1/64 s add up exactly: a 2 s fade takes 128 of them.
constexpr double kDt = 1.0 / 64;

class BlockVisualsTest : public BlocksTest {};

bool Between(float a, float x, float b) { return (a < x && x < b) || (b < x && x < a); }

TEST_F(BlockVisualsTest, ANewBlockFadesOnItsOwnMaterialThenTakesTheSharedOne) {
    engine.SetRenderEnabled(true);  // the fade shows in frames that are drawn
    const Color fresh(1, 1, 1, 1), target(0.2f, 0.4f, 0.8f, 1);
    auto shared = engine::Material::Create("Diffuse", target);
    GameObject& block = scene().Instantiate(ColumnBlockPrefab(fresh));
    auto& setter = *block.GetComponent<BlockColorSetter>();
    auto& renderer = *block.GetComponent<engine::MeshRenderer>();
    const auto templateMat = renderer.sharedMaterial();
    setter.SetTargetColor(target);
    setter.SetFinalMaterial(shared);
    EXPECT_FLOAT_EQ(setter._timeToSetColor, 2.f);

    Frames(1, kDt);  // first frame: the fade starts on the renderer's own instance
    ASSERT_TRUE(setter._mat);
    EXPECT_NE(setter._mat, templateMat);
    EXPECT_EQ(renderer.sharedMaterial(), setter._mat);
    Frames(64, kDt);
    EXPECT_TRUE(Between(fresh.r, setter._mat->color.r, target.r));
    EXPECT_EQ(templateMat->color, fresh) << "the template's material is left alone";
    Frames(63, kDt);
    EXPECT_EQ(renderer.sharedMaterial(), setter._mat) << "still fading one frame before the end";
    Frames(1, kDt);
    EXPECT_TRUE(ColorNear(setter._mat->color, target));
    EXPECT_EQ(renderer.sharedMaterial(), shared);
}

// The fade's colour shows only in the picture: frames that draw nothing
// leave it, a drawn frame shows it where the fade has got to, and the fade
// ends on its frame whatever is drawn.
TEST_F(BlockVisualsTest, UndrawnFramesLeaveTheFadesColourButNotItsEnd) {
    const Color fresh(1, 1, 1, 1), target(0.2f, 0.4f, 0.8f, 1);
    auto shared = engine::Material::Create("Diffuse", target);
    GameObject& block = scene().Instantiate(ColumnBlockPrefab(fresh));
    auto& setter = *block.GetComponent<BlockColorSetter>();
    auto& renderer = *block.GetComponent<engine::MeshRenderer>();
    setter.SetTargetColor(target);
    setter.SetFinalMaterial(shared);
    ASSERT_FALSE(engine.renderEnabled());

    Frames(1, kDt);
    ASSERT_TRUE(setter._mat);
    Frames(64, kDt);
    EXPECT_EQ(setter._mat->color, fresh) << "not faded undrawn";

    engine.SetRenderEnabled(true);
    Frames(1, kDt);  // 65 of the fade's 128 frames
    const float t = 65.f / 128.f, e = 1 - (1 - t) * (1 - t);  // eased out
    EXPECT_TRUE(ColorNear(setter._mat->color, engine::Lerp(fresh, target, e), 1e-5f)) << "shown where the fade has got to";

    engine.SetRenderEnabled(false);
    Frames(62, kDt);
    EXPECT_EQ(renderer.sharedMaterial(), setter._mat) << "still fading one frame before the end";
    Frames(1, kDt);
    EXPECT_TRUE(ColorNear(setter._mat->color, target)) << "the end colour is put in place undrawn";
    EXPECT_EQ(renderer.sharedMaterial(), shared) << "and the shared material taken on its frame";
}

TEST_F(BlockVisualsTest, BeforeItsFirstFrameASetterChangesNothing) {
    GameObject& block = scene().Instantiate(ColumnBlockPrefab());
    auto& setter = *block.GetComponent<BlockColorSetter>();
    auto& renderer = *block.GetComponent<engine::MeshRenderer>();
    const auto templateMat = renderer.sharedMaterial();
    setter.SetMaterial(engine::Material::Create("Diffuse"));
    setter.SetColor(Color::Red());
    EXPECT_EQ(renderer.sharedMaterial(), templateMat);
    EXPECT_FALSE(renderer.hasOwnMaterial());
    EXPECT_EQ(templateMat->color, kFreshBlockColor);

    Frames(1, kDt);
    setter.SetColor(Color::Red());
    EXPECT_EQ(renderer.material().color, Color::Red());
}

TEST_F(BlockVisualsTest, TheAlarmDuringAFadeGivesWayToTheFinalMaterialAtItsEnd) {
    Column col = MakeColumn(1, /*player=*/true);
    StackContainer& s = *col.stack;
    Frames(20, kDt);  // two blocks, both fading
    ASSERT_EQ(s.StackAmount(), 2);
    s.RemoveBlock();
    ASSERT_TRUE(s._isAlarming);
    auto& renderer = *s._stackBlocks[0]->GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(renderer.sharedMaterial(), s._fadeMat);
    Frames(128, kDt);
    EXPECT_TRUE(s._isAlarming);
    EXPECT_EQ(renderer.sharedMaterial(), col.character->SelfMaterial);
}

// Takes a column's top block off in a given frame and writes down, after
// every frame's tweens, whether the block wears its final material.
class RemovalProbe : public engine::Behaviour {
public:
    engine::Ref<StackContainer> stack;
    engine::Ref<engine::MeshRenderer> renderer;
    std::shared_ptr<engine::Material> finalMat;
    std::int64_t removeAt = -1;
    std::optional<std::int64_t> installedAt;

protected:
    void Update() override {
        if (engine::Time::frameCount() == removeAt) stack->RemoveBlock();
    }
    void LateUpdate() override {
        if (renderer && !installedAt && renderer->sharedMaterial() == finalMat)
            installedAt = engine::Time::frameCount();
    }
};

TEST_F(BlockVisualsTest, AColumnBlockTakenOffBeforeItsFadeEndsGetsNothingInstalled) {
    struct Case {
        const char* name;
        int removeAfter;  // frames after the block was made; 0: never
        std::optional<int> installedAfter;
    };
    // The block's first frame is the next one; its fade then advances in
    // the 128 frames after that and ends in frame 129.
    const Case cases[] = {
        {"left alone, it settles when the fade ends", 0, 129},
        {"taken off halfway", 65, std::nullopt},
        {"taken off in the frame its fade ends", 129, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Column col = MakeColumn(0);
        StackContainer& s = *col.stack;
        s._isFirstTime = false;
        s._addBlockModifier = 1;
        Frames(1, kDt);
        s.AddBlock(1);  // one block, inside the call
        ASSERT_EQ(s.StackAmount(), 1);
        const std::int64_t made = engine::Time::frameCount();
        auto& probe = scene().CreateGameObject("Probe").AddComponent<RemovalProbe>();
        probe.stack = &s;
        probe.renderer = s._stackBlocks[0]->GetComponent<engine::MeshRenderer>();
        probe.finalMat = col.character->SelfMaterial;
        probe.removeAt = c.removeAfter > 0 ? made + c.removeAfter : -1;
        Frames(140, kDt);
        std::optional<int> installedAfter;
        if (probe.installedAt) installedAfter = static_cast<int>(*probe.installedAt - made);
        EXPECT_EQ(installedAfter, c.installedAfter);
        scene().Destroy(*col.go);
        scene().Destroy(probe.gameObject());
        Frames(1, kDt);
    }
}

TEST_F(BlockVisualsTest, ARewardBlockLiesForRealSecondsThenSinksInGameTime) {
    struct Case {
        float timeScale;
        int sinkFrames;  // real frames the 2 s of sinking take
    };
    // Lying 1 s of real time is 64 frames whatever the scale: the delayed
    // call starts on the block's first frame and the sinking begins 64
    // frames later.
    for (const Case& c : {Case{1, 128}, Case{2, 64}, Case{0.5f, 256}}) {
        SCOPED_TRACE(testing::Message() << "time scale " << c.timeScale);
        engine::Time::SetTimeScale(c.timeScale);
        GameObject& go = scene().Instantiate(RewardBlockPrefab(Color::Yellow(), 1.f, 2.f), Vec3(0, 0.5f, 0));
        engine::Ref<GameObject> ref(go);
        auto& reward = *go.GetComponent<RewardBlock>();
        auto& rb = *go.GetComponent<engine::Rigidbody>();
        auto& box = *go.GetComponent<engine::BoxCollider>();
        EXPECT_EQ(go.layer(), kCollectibleBlockLayer);

        Frames(64, kDt);
        EXPECT_FALSE(reward.sinking());
        EXPECT_TRUE(rb.useGravity());
        EXPECT_FALSE(box.isTrigger());
        Frames(1, kDt);
        EXPECT_TRUE(reward.sinking());
        EXPECT_FALSE(rb.useGravity());
        EXPECT_TRUE(box.isTrigger());
        // Collectable while anything can reach it, not after.
        int droppedAt = -1;
        for (int f = 1; f < c.sinkFrames; ++f) {
            const float top = go.transform().position().y + box.size().y * 0.5f;
            if (box.enabled()) {
                EXPECT_EQ(droppedAt, -1) << "it stays off";
            } else {
                if (droppedAt < 0) droppedAt = f;
                EXPECT_LT(top, reward._outOfReachY) << "frame " << f;
                EXPECT_FALSE(rb.enabled()) << "its body goes with it";
            }
            Frames(1, kDt);
        }
        EXPECT_GT(droppedAt, 0) << "its collider goes before the sinking ends";
        ASSERT_TRUE(ref) << "still sinking";
        EXPECT_TRUE(Between(0.5f, go.transform().position().y, RewardBlock::kSunkY));
        Frames(1, kDt);
        EXPECT_FALSE(ref) << "gone once it has sunk";
    }
}

// With a floor and the physics step running.
class RewardBlockPhysicsTest : public BlocksTest {
protected:
    RewardBlockPhysicsTest() {
        engine.AddSystem(std::make_unique<engine::PhysicsWorld>());
        auto& floor = scene().CreateGameObject("Floor").AddComponent<engine::BoxCollider>();
        floor.SetCenter(Vec3(0, -0.5f, 0));
        floor.SetSize(Vec3(40, 1, 40));
    }
};

// A block still sliding when its time to lie is up sinks where it is: it
// does not glide on at its last speed once it no longer touches the floor.
TEST_F(RewardBlockPhysicsTest, ABlockStillSlidingWhenItSinksGoesStraightDown) {
    GameObject& go = scene().Instantiate(RewardBlockPrefab(Color::Yellow(), 0.5f, 2.f), Vec3(0, 0.2f, 0));
    engine::Ref<GameObject> ref(go);
    auto& reward = *go.GetComponent<RewardBlock>();
    auto& rb = *go.GetComponent<engine::Rigidbody>();
    while (!reward.sinking()) {
        rb.SetVelocity(Vec3(3, 0, 0));
        Frames(1, kDt);
    }
    const float x = go.transform().position().x;
    Frames(64, kDt);
    ASSERT_TRUE(ref);
    EXPECT_LT(go.transform().position().y, -0.5f) << "it sinks";
    EXPECT_NEAR(go.transform().position().x, x, 0.1f) << "and goes straight down";
}

// A thrown block lands flat, is back on the floor's surface within a few
// steps (it does not lie sunk into the floor and rise slowly out of it, nor
// bounce off it), slides to a stop, and falls asleep a moment later.
TEST_F(RewardBlockPhysicsTest, AThrownBlockLandsOnTheFloorAndSoonSleeps) {
    const float half = engine::models::kBlockSize.y / 2;
    struct Case {
        float height;
        double sleepsWithin;  // seconds after landing
    };
    // From low down it lands still fast sideways and slides a while.
    for (const Case c : {Case{0.3f, 0.6}, Case{1.0f, 0.35}, Case{2.5f, 0.35}}) {
        SCOPED_TRACE(c.height);
        GameObject& go = scene().Instantiate(RewardBlockPrefab(Color::Yellow(), 60.f, 2.f), Vec3(0, c.height, 0));
        go.transform().SetEulerAngles(Vec3(0, 40, 0));
        auto& rb = *go.GetComponent<engine::Rigidbody>();
        rb.AddForce(go.transform().forward() * 3.f, engine::ForceMode::Impulse);
        int touched = -1, asleep = -1, lying = 0;
        float highest = 0, lowest = 1, sum = 0;
        for (int f = 0; f < 200 && asleep < 0; ++f) {
            Frames(1, kDt);
            const float y = go.transform().position().y;
            if (touched < 0 && y < half + 0.005f) touched = f;
            if (touched < 0) continue;
            highest = std::max(highest, y);
            if (rb.IsSleeping()) asleep = f;
            if (f - touched < 4) continue;
            lowest = std::min(lowest, y);
            sum += y;
            ++lying;
        }
        ASSERT_GE(touched, 0);
        ASSERT_GE(asleep, 0);
        ASSERT_GT(lying, 0);
        EXPECT_LE((asleep - touched) * kDt, c.sleepsWithin) << "asleep soon after landing";
        EXPECT_LT(highest, half + 0.01f) << "no bounce";
        EXPECT_GT(lowest, half - 0.01f) << "never sunk a centimetre into the floor";
        EXPECT_NEAR(sum / lying, half, 0.003f) << "lying on the floor's surface";
        EXPECT_NEAR(go.transform().position().y, half, 0.0015f);
        EXPECT_EQ(rb.velocity(), Vec3(0)) << "at rest";
        const Vec3 up = go.transform().rotation() * Vec3(0, 1, 0);
        EXPECT_GT(up.y, std::cos(3 * engine::math::kDeg2Rad)) << "flat";
        scene().Destroy(go);
        Frames(1, kDt);
    }
}

TEST_F(BlockVisualsTest, ACollectedRewardBlockLeavesAtOnceAndNeverSinks) {
    GameObject& go = scene().Instantiate(RewardBlockPrefab(Color::Yellow(), 1.f, 2.f), Vec3(0, 0.5f, 0));
    engine::Ref<GameObject> ref(go);
    Frames(10, kDt);
    go.GetComponent<RewardBlock>()->RemoveBlock();
    EXPECT_FALSE(go.activeSelf());
    Frames(1, kDt);
    EXPECT_FALSE(ref);
    Frames(100, kDt);  // its sinking call died with it
}

TEST_F(BlockVisualsTest, DestroyingTheBehaviourAloneTakesItsTimedCallsWithIt) {
    // The object stays; the fade's end and the sinking call must not reach
    // the destroyed behaviour.
    GameObject& block = scene().Instantiate(ColumnBlockPrefab());
    auto& setter = *block.GetComponent<BlockColorSetter>();
    setter.SetFinalMaterial(engine::Material::Create("Diffuse"));
    GameObject& reward = scene().Instantiate(RewardBlockPrefab(Color::Yellow(), 0.5f, 1.f), Vec3(0, 0.5f, 0));
    engine::Ref<GameObject> rewardRef(reward);
    Frames(2, kDt);
    scene().Destroy(setter);
    scene().Destroy(*reward.GetComponent<RewardBlock>());
    Frames(200, kDt);
    EXPECT_TRUE(block.Alive());
    EXPECT_TRUE(rewardRef) << "nothing sank it";
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
}

}  // namespace
}  // namespace blocks_test
