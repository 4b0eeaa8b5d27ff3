/*
 * Drives a column of blocks through growing, shrinking, alarming, collecting, dropping and
 * bursting, one fixed frame at a time, without a physics world. Adding is split in two: AddBlock
 * raises _targetBlockAmount by two per unit and puts one block in place if no build-up is running,
 * then a task brings the rest, so the tests compare the standing amount with the target. A new
 * column's first frame makes its own AddBlock from _startBlocksCount. Tests that want an empty
 * column with the shorter wait therefore start from 0 and clear _isFirstTime before running that
 * frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/particle_system.h"
#include "game/blocks/blocks_fixture.h"

namespace blocks_test {
namespace {

// 5 ms frames: a wait of 0.025 s ends 5 frames after it began, 0.035 s after 7.
constexpr double kDt = 0.005;

// Tests that only need the finished column call BuildUp; those about timing count frames
// themselves. Reaching the limit fails nothing here, so callers check the amount afterwards.
class StackContainerTest : public BlocksTest {
protected:
    // Runs frames until the build-up task is idle (or a limit is hit).
    void BuildUp(StackContainer& s, int limit = 2000) {
        // The i == 0 part forces one frame even when the task is idle. A column fresh from
        // MakeColumn has not started yet, and without that frame the loop would end before its
        // start blocks were asked for.
        for (int i = 0; i < limit && (s._isCreateStackBlockCoroutineIsRunning || i == 0); ++i) engine.RunFrame(kDt);
    }
};

// AddBlock(3) on an idle, empty column: target 6, one block inside the
// call, then one block per wait.
TEST_F(StackContainerTest, BuildUpAddsOneBlockInsideTheCallThenOnePerWait) {
    struct Case {
        const char* name;
        bool firstBuildUp;
        // The wait divided by the frame time: 0.035 / 0.005 is 7, and 0.025 / 0.005 is 5.
        int framesPerBlock;
    };
    for (const Case& c : {Case{"first build-up waits 0.035 s", true, 7}, Case{"later build-ups wait 0.025 s", false, 5}}) {
        SCOPED_TRACE(c.name);
        // The first build-up is the start column, which the first frame adds.
        Column col = MakeColumn(c.firstBuildUp ? 3 : 0);
        StackContainer& s = *col.stack;
        if (!c.firstBuildUp) {
            // Cleared before the first frame so that the AddBlock below counts as a later build-up
            // and takes the shorter wait.
            s._isFirstTime = false;
            Frames(1, kDt);
            ASSERT_EQ(s.StackAmount(), 0);
            s.AddBlock(3);
        } else {
            Frames(1, kDt);  // Start: AddBlock(_startBlocksCount)
        }
        EXPECT_EQ(s._targetBlockAmount, 6);
        EXPECT_EQ(s.StackAmount(), 1) << "the first new block comes inside the call";
        EXPECT_TRUE(s._isCreateStackBlockCoroutineIsRunning);

        std::vector<int> seen, expected;
        // Five waits bring blocks 2 to 6. The sixth is needed because the task stays running for
        // one more wait after the last block, and the flag is checked after the loop.
        for (int k = 1; k <= 6 * c.framesPerBlock; ++k) {
            Frames(1, kDt);
            seen.push_back(s.StackAmount());
            // Integer division steps up once per full wait. With 7 frames per block, k = 6 gives
            // 1, k = 7 gives 2 and k = 35 gives 6; from k = 42 the min holds it at 6.
            expected.push_back(std::min(6, 1 + k / c.framesPerBlock));
        }
        EXPECT_EQ(seen, expected);
        EXPECT_FALSE(s._isCreateStackBlockCoroutineIsRunning);

        // The column stands on its anchor, one step per block.
        ASSERT_EQ(s._stackBlocks.size(), 6u);
        ASSERT_EQ(s._stackBlockColorSetters.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(s._stackBlocks[i]);
            EXPECT_EQ(s._stackBlocks[i]->transform().parent(), &col.anchor->transform());
            EXPECT_EQ(s._stackBlocks[i]->transform().localPosition(), kStep * static_cast<float>(i));
            EXPECT_TRUE(s._stackBlockColorSetters[i]);
        }
        // _spawnPos is where the next block goes, so with blocks at steps 0 to 5 it stands at step
        // 6.
        EXPECT_EQ(s._spawnPos, kStep * 6.f);
        scene().Destroy(*col.go);
        Frames(1, kDt);
    }
}

TEST_F(StackContainerTest, AddBlockDuringABuildUpOnlyRaisesTheTarget) {
    Column col = MakeColumn(0);
    StackContainer& s = *col.stack;
    s._isFirstTime = false;
    Frames(1, kDt);
    // Kept as a baseline, so the checks count only the tasks this column adds to whatever the
    // engine already runs.
    const std::size_t tasksBefore = engine.tasks().runningCount();

    s.AddBlock(3);
    EXPECT_EQ(engine.tasks().runningCount(), tasksBefore + 1);
    Frames(2, kDt);
    s.AddBlock(2);
    // 3 units and then 2 make 6 + 4 = 10.
    EXPECT_EQ(s._targetBlockAmount, 10);
    EXPECT_EQ(s.StackAmount(), 1) << "a second call adds no block of its own";
    EXPECT_EQ(engine.tasks().runningCount(), tasksBefore + 1) << "no second build-up task";

    // One task keeps its pace: block 10 comes 9 waits after the first call.
    Frames(9 * 5 - 2 - 1, kDt);
    // Block 10 is due 45 frames after the first call. Two frames ran before the second call and 42
    // after it, which makes 44: one short, so nine blocks stand.
    EXPECT_EQ(s.StackAmount(), 9);
    Frames(1, kDt);
    EXPECT_EQ(s.StackAmount(), 10);
    // Long enough for the closing wait to run out, and for a block beyond the target to show up if
    // one were added.
    Frames(20, kDt);
    EXPECT_EQ(s.StackAmount(), 10);
    EXPECT_FALSE(s._isCreateStackBlockCoroutineIsRunning);
}

TEST_F(StackContainerTest, RemoveBlockOnAnEmptyColumnOnlyLowersTheTarget) {
    Column col = MakeColumn(0);
    StackContainer& s = *col.stack;
    s._isFirstTime = false;
    Frames(1, kDt);
    // Counted before the removal and compared after a frame, because a destroyed object is gone
    // only once a frame has run.
    const std::size_t objects = scene().objectCount();

    s.RemoveBlock();
    EXPECT_EQ(s._targetBlockAmount, -1);
    EXPECT_EQ(s.StackAmount(), 0);
    EXPECT_EQ(s._spawnPos, Vec3(0));
    Frames(1, kDt);
    EXPECT_EQ(scene().objectCount(), objects);

    // The lowered target counts: one unit now brings a single block.
    s.AddBlock(1);
    BuildUp(s);
    // The target went from -1 to -1 + 2 = 1, so the column stops at one block where a target of 0
    // would have led to two.
    EXPECT_EQ(s.StackAmount(), 1);
}

TEST_F(StackContainerTest, RemoveBlockDuringABuildUpTakesTheTopAndLowersTheTarget) {
    Column col = MakeColumn(0);
    StackContainer& s = *col.stack;
    s._isFirstTime = false;
    Frames(1, kDt);
    s.AddBlock(3);
    Frames(5, kDt);
    ASSERT_EQ(s.StackAmount(), 2);
    engine::Ref<GameObject> top = s._stackBlocks.back();

    s.RemoveBlock();
    EXPECT_EQ(s.StackAmount(), 1);
    // The target drops along with the block. If it stayed at 6, the running task would grow the
    // removed block back.
    EXPECT_EQ(s._targetBlockAmount, 5);
    // The spawn position moves back one step, so the next block fills the freed place and leaves
    // no gap.
    EXPECT_EQ(s._spawnPos, kStep);
    Frames(1, kDt);
    EXPECT_FALSE(top) << "the top block's object is destroyed";

    BuildUp(s);
    EXPECT_EQ(s.StackAmount(), 5);
    EXPECT_EQ(s._spawnPos, kStep * 5.f);
}

TEST_F(StackContainerTest, OnlyTheFirstCompletionMakesTheCharacterAliveAndRun) {
    Column col = MakeColumn(2);  // 4 blocks: frames 1, 8, 15, 22; done at 29
    StackContainer& s = *col.stack;
    Frames(28, kDt);
    EXPECT_EQ(s.StackAmount(), 4);
    // All four blocks have stood since frame 22, but the character comes alive only when the wait
    // after the last block is over.
    EXPECT_FALSE(col.character->IsAlive());
    EXPECT_FALSE(col.animator->IsTriggerSet("Run"));
    Frames(1, kDt);
    EXPECT_TRUE(col.character->IsAlive());
    EXPECT_TRUE(col.animator->IsTriggerSet("Run"));
    EXPECT_FALSE(s._isFirstTime);

    // A later build-up waits 0.025 s and leaves both alone.
    col.animator->ResetTrigger("Run");
    // Both effects of the first completion are undone by hand, so a second completion that
    // repeated them would be seen.
    col.character->SetIsAlive(false);
    s.AddBlock(1);
    Frames(4, kDt);
    EXPECT_EQ(s.StackAmount(), 5);
    Frames(1, kDt);
    EXPECT_EQ(s.StackAmount(), 6);
    // Runs out the closing wait, the moment at which the first build-up had its effects; checking
    // any earlier would prove nothing.
    BuildUp(s);
    EXPECT_FALSE(col.character->IsAlive());
    EXPECT_FALSE(col.animator->IsTriggerSet("Run"));
}

TEST_F(StackContainerTest, PlayerLabelCountsUpWithTheStartColumnAndSitsOnItsTop) {
    Column col = MakeColumn(3, /*player=*/true);
    ASSERT_NE(col.counter, nullptr);
    ASSERT_EQ(col.counter->values, std::vector<int>{0}) << "the label reads 0 on creation";

    BuildUp(*col.stack);
    const std::vector<int>& v = col.counter->values;
    EXPECT_EQ(v.back(), 6);
    // Sorted order shows the label never dips. Repeats are allowed, and the loop below only asks
    // that each count was shown at some time.
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    for (int n = 0; n <= 6; ++n) EXPECT_NE(std::find(v.begin(), v.end(), n), v.end()) << "never showed " << n;
    // The label sits at the next free place, six steps up, plus its own offset.
    EXPECT_EQ(col.counter->transform().localPosition(), kStep * 6.f + col.counter->_offset);
    // One light pulse for the one AddBlock of the first frame.
    EXPECT_EQ(haptics->calls, std::vector<engine::RecordingHaptics::Call>{engine::RecordingHaptics::Call::Light});
}

TEST_F(StackContainerTest, PlayerAlarmTurnsOnBelowFifteenAndOffOnAnyAddBlock) {
    Column col = MakeColumn(8, /*player=*/true);  // 16 blocks
    StackContainer& s = *col.stack;
    BuildUp(s);
    Frames(2, kDt);  // every setter has had its first frame
    ASSERT_EQ(s.StackAmount(), 16);

    auto materials = [&](int n) {
        std::vector<std::shared_ptr<engine::Material>> out;
        for (int i = 0; i < n; ++i)
            out.push_back(s._stackBlocks[i]->GetComponent<engine::MeshRenderer>()->sharedMaterial());
        return out;
    };
    // Compares material pointers, not colours: the blocks must share the very same material
    // object, since the alarm pulse recolours one _fadeMat for them all.
    auto allAre = [&](int n, const std::shared_ptr<engine::Material>& m) {
        auto ms = materials(n);
        return std::all_of(ms.begin(), ms.end(), [&](auto& x) { return x == m; });
    };

    struct Step {
        const char* what;
        int add;  // units to add, or 0 to remove one block
        int amountAfter;
        bool alarmAfter;
    };
    // The steps run in order on one column, each starting from the state the last one left. The
    // final step ends at 14, an amount that alarmed two steps earlier, which shows that adding
    // switches the alarm off whatever the amount.
    const Step steps[] = {
        {"16 to 15 stays off", 0, 15, false},
        {"15 to 14 turns it on", 0, 14, true},
        {"14 to 13 keeps it on", 0, 13, true},
        {"a unit at 13 turns it off at once", 1, 14, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        if (st.add > 0)
            s.AddBlock(st.add);
        else
            s.RemoveBlock();
        EXPECT_EQ(s.StackAmount(), st.amountAfter);
        EXPECT_EQ(s._isAlarming, st.alarmAfter);
    }
    // The 14th block came inside the call and has no renderer yet; the
    // settled ones wear the character's material again.
    EXPECT_TRUE(allAre(13, col.character->SelfMaterial));

    BuildUp(s);
    // The unit added at 13 set the target to 15: block 14 came inside the call and block 15 from
    // the task.
    ASSERT_EQ(s.StackAmount(), 15);
    EXPECT_FALSE(s._isAlarming);
    s.RemoveBlock();
    EXPECT_TRUE(s._isAlarming) << "the next drop below 15 turns it on again";
    // All 14 are checked this time, as the newest blocks have had their frames during the build-up
    // and can change material.
    EXPECT_TRUE(allAre(14, s._fadeMat));
}

TEST_F(StackContainerTest, AlarmPulseSwingsTheFadeMaterialFromTheBlockColourToTheAlarmColour) {
    engine.SetRenderEnabled(true);  // the pulse shows in frames that are drawn
    Column col = MakeColumn(1, /*player=*/true);
    StackContainer& s = *col.stack;
    // Sixteen frames of 1/64 s make exactly the 0.25 s of _speedChanging, so each leg ends on a
    // frame. No block is removed here: the pulse runs from the first frame on.
    Frames(1, 1.0 / 64);
    // MakeColumn gives the character's _color an alpha of 0.5, so this also shows that the alpha
    // is replaced and not copied.
    EXPECT_EQ(s._blockColor, Color(0.2f, 0.4f, 0.8f, 1)) << "character colour, alpha 1";
    EXPECT_EQ(s._fadeMat->color, s._blockColor);
    Frames(16, 1.0 / 64);  // one leg of 0.25 s
    EXPECT_TRUE(ColorNear(s._fadeMat->color, s._alarmColor));
    Frames(16, 1.0 / 64);
    EXPECT_TRUE(ColorNear(s._fadeMat->color, s._blockColor)) << "and back";
}

TEST_F(StackContainerTest, EnemyColumnsNeverAlarm) {
    Column col = MakeColumn(8);
    StackContainer& s = *col.stack;
    BuildUp(s);
    // Ten removals take 16 blocks down to 6, well past the point below 15 where a player's column
    // alarms.
    for (int i = 0; i < 10; ++i) s.RemoveBlock();
    EXPECT_EQ(s.StackAmount(), 6);
    EXPECT_FALSE(s._isAlarming);
    EXPECT_EQ(s._fadeMat->color, Color::White()) << "no pulse for an enemy";
}

TEST_F(StackContainerTest, CollectingABlockOnTouch) {
    struct Case {
        const char* name;
        bool jumping;
        bool blockOnColliderObject;
        bool alreadyTaken;
        int targetGain;
    };
    const Case cases[] = {
        {"a block adds twice its amount and leaves", false, true, false, 6},
        {"during the jump check nothing happens", true, true, false, 0},
        {"a collider without a block on its own object", false, false, false, 0},
        {"a block already taken", false, true, true, 0},
    };
    Column col = MakeColumn(0);
    StackContainer& s = *col.stack;
    s._isFirstTime = false;
    Frames(1, kDt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& blockGo = scene().CreateGameObject("Block");
        blockGo.AddComponent<Block>().SetBlockAmount(3);
        // In the third case the collider sits on a child and the Block on its parent, so the
        // column must not search upwards for one.
        GameObject& colliderGo = c.blockOnColliderObject ? blockGo : scene().CreateGameObject("Part", &blockGo.transform());
        auto& box = colliderGo.AddComponent<engine::BoxCollider>();
        box.SetIsTrigger(true);
        if (c.alreadyTaken) blockGo.SetActive(false);
        col.character->SetIsCheckingJumping(c.jumping);
        // One column serves all the cases and keeps growing, so the gain is measured from the
        // target just before the touch.
        const int target = s._targetBlockAmount;

        s.OnTriggerEnter(box);
        EXPECT_EQ(s._targetBlockAmount, target + c.targetGain);
        const bool collected = c.targetGain > 0;
        EXPECT_EQ(blockGo.activeSelf(), !collected && !c.alreadyTaken);
        // Taken before the frame that carries out a destruction. After that frame blockGo may
        // refer to a dead object, so only ref is used.
        engine::Ref<GameObject> ref(blockGo);
        Frames(1, kDt);
        EXPECT_EQ(ref.alive(), !collected) << "a block without a pile is destroyed when taken";
        // Lets the column finish, so that the next case starts with an idle one.
        BuildUp(s);
        if (ref) scene().Destroy(*ref);
    }
}

TEST_F(StackContainerTest, DroppingBlocksOnTheGroundAndClearingThem) {
    Column col = MakeColumn(3, /*player=*/true);
    StackContainer& s = *col.stack;
    auto& fx = scene().CreateGameObject("DropFx", &col.go->transform());
    auto& ps = fx.AddComponent<engine::ParticleSystem>();
    s._setOnGroundEffect = &ps;
    BuildUp(s);
    ASSERT_EQ(s.StackAmount(), 6);

    s.ClearSpawnedBlocks();  // nothing to clear
    EXPECT_TRUE(s._groundBlocks.empty());

    // Moved off the origin after the build-up, so a marker placed at a default or outdated
    // position would be caught.
    col.go->transform().SetPosition(Vec3(3, 0, -2));
    s.SetBlockOnGround();
    s.SetBlockOnGround();
    ASSERT_EQ(s._groundBlocks.size(), 2u);
    EXPECT_EQ(s.StackAmount(), 4);
    EXPECT_EQ(s._targetBlockAmount, 4);
    EXPECT_EQ(col.counter->values.back(), 4) << "the drop runs the player's RemoveBlock";
    EXPECT_TRUE(ps.isPlaying());
    for (auto& g : s._groundBlocks) {
        ASSERT_TRUE(g);
        EXPECT_EQ(g->transform().parent(), nullptr) << "markers stand at the scene root";
        const Vec3 d = g->transform().position() - col.groundSpot->transform().position();
        EXPECT_LT(engine::math::Magnitude(d), 1e-5f);
        // MakeColumn turns the model by 90 degrees about Y, so a marker left unrotated would fail
        // here.
        EXPECT_LT(engine::math::Angle(g->transform().rotation(), col.model->transform().rotation()), 1e-2f);
        auto* setter = g->GetComponent<BlockColorSetter>();
        ASSERT_NE(setter, nullptr);
        EXPECT_EQ(setter->TargetColor(), s._blockColor);
        EXPECT_EQ(setter->FinalMaterial(), col.character->SelfMaterial);
    }

    // Copied first because clearing empties the list; the copies then tell whether the objects
    // themselves are gone.
    std::vector<engine::Ref<GameObject>> markers = s._groundBlocks;
    s.ClearSpawnedBlocks();
    EXPECT_TRUE(s._groundBlocks.empty());
    Frames(1, kDt);
    for (auto& m : markers) EXPECT_FALSE(m);
    EXPECT_EQ(s.StackAmount(), 4) << "clearing markers leaves the column alone";
}

TEST_F(StackContainerTest, DeathBurstThrowsAtMostFifteenRewardBlocksFromTheBottom) {
    struct Case {
        int units;
        int rewards;
    };
    // 20 units make 40 blocks, which is cut to 15 rewards; a column of 3 gives all 3, and an empty
    // one gives none.
    for (const Case& c : {Case{20, 15}, Case{2, 3}, Case{0, 0}}) {
        // 2 units make 4 blocks; one is dropped to get an odd column of 3.
        const int blocks = c.units == 2 ? 3 : c.units * 2;
        SCOPED_TRACE(testing::Message() << blocks << " blocks");
        TestField& field = MakeField(0, engine::Prefab{});
        Column col = MakeColumn(c.units);
        BuildUp(*col.stack);
        if (c.units == 2) col.stack->RemoveBlock();
        ASSERT_EQ(col.stack->StackAmount(), blocks);
        // Noted from the bottom up before the burst, so reward i can be matched with block i. With
        // 40 blocks this shows that the lowest 15 are the ones thrown.
        std::vector<Vec3> positions;
        for (auto& b : col.stack->_stackBlocks) positions.push_back(b->transform().position());

        col.stack->SpawnKillRewardBlocks();
        auto rewards = ChildrenWith<RewardBlock>(field.gameObject());
        ASSERT_EQ(static_cast<int>(rewards.size()), c.rewards);
        for (int i = 0; i < c.rewards; ++i)
            EXPECT_LT(engine::math::Distance(rewards[i]->transform().position(), positions[i]), 1e-5f) << i;
        EXPECT_FALSE(col.anchor->activeSelf()) << "the column is hidden";
        EXPECT_EQ(col.stack->StackAmount(), blocks) << "its lists stay as they are";

        // The field and the column both go before the next case makes its own.
        scene().Destroy(field.gameObject());
        scene().Destroy(*col.go);
        Frames(1, kDt);
    }
}

TEST_F(StackContainerTest, SwitchingTheCharacterOffMidBuildUpDoesNotJamTheColumn) {
    Column col = MakeColumn(0);
    StackContainer& s = *col.stack;
    s._isFirstTime = false;
    Frames(1, kDt);
    s.AddBlock(2);
    // The running flag must not outlive the stopped task: if it stayed set, the next AddBlock
    // would only raise the target and no task would be left to add blocks.
    col.go->SetActive(false);  // stops the build-up task
    col.go->SetActive(true);
    s.AddBlock(1);
    BuildUp(s);
    // The 4 blocks owed from before the switch still count, and the new unit adds 2, which makes
    // 6.
    EXPECT_EQ(s.StackAmount(), 6);
}

}  // namespace
}  // namespace blocks_test
