/*
 * Exercises a field that keeps a fixed pool of block piles and shows them in turn through a
 * cursor, _currentBlockID. The first frame builds and shows the pool; after that, collecting
 * blocks or calling SpawnBlock directly moves the pile at the cursor to a new random spot and
 * advances the cursor. Tests step time in hundredths of a second and read the field's state
 * directly. Where a random result matters, a second generator with the same seed is drawn in step
 * with the field's, so the order and number of draws are part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "game/blocks/blocks_fixture.h"

namespace blocks_test {
namespace {

// Ten of these frames make the tenth of a second between two blocks of a filling pile.
constexpr double kDt = 0.01;
const Color kPileColor{0.3f, 0.8f, 0.3f, 1};

class BlockFieldTest : public BlocksTest {
protected:
    // The piles in pool order, so an index here is also a cursor value. The pointers are borrowed
    // from the field and may be null.
    std::vector<BlockStack*> Piles(TestField& f) {
        std::vector<BlockStack*> out;
        for (auto& p : f._blockStaks) out.push_back(p.get());
        return out;
    }
    // Reads each block's own active flag, in pile order. A hidden pile does not by itself make its
    // blocks read false.
    static std::vector<bool> Shown(const BlockStack& pile) {
        std::vector<bool> out;
        for (auto& b : pile._blocks) out.push_back(b->gameObject().activeSelf());
        return out;
    }
};

TEST_F(BlockFieldTest, FirstFrameBuildsAPoolOfFiveMoreThanTheStartCountAndShowsThemAll) {
    struct Case {
        int designerStart;
        int pool;
    };
    // The pool is the start count plus five, so a start count of 0 still gives five piles. Many
    // tests below rely on that.
    for (const Case& c : {Case{10, 15}, Case{0, 5}, Case{3, 8}}) {
        SCOPED_TRACE(testing::Message() << "start count " << c.designerStart);
        TestField& f = MakeField(c.designerStart, PilePrefab(1, kPileColor), Vec3(0, 0.25f, 0));
        Frames(1, kDt);
        EXPECT_EQ(f._startStackCount, c.pool);
        EXPECT_EQ(f._maxStackCount, c.pool);
        ASSERT_EQ(static_cast<int>(f._blockStaks.size()), c.pool);
        EXPECT_EQ(f.GetActiveStacksCount(), c.pool);
        EXPECT_EQ(f._currentBlockID, 0) << "the cursor went round once";
        for (BlockStack* p : Piles(f)) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->transform().parent(), &f.transform());
            const Vec3 at = p->transform().position();
            EXPECT_FLOAT_EQ(at.y, 0.25f) << "piles stand at the field's height";
            // Spots are drawn from a circle of 0.85 times the radius, which keeps piles off the
            // rim.
            EXPECT_LT(std::hypot(at.x, at.z), 0.85f * f.radius);
            EXPECT_EQ(Shown(*p), std::vector<bool>{true});
        }
        // Takes the field down and runs a frame before the next case builds its own.
        scene().Destroy(f.gameObject());
        Frames(1, kDt);
    }
}

TEST_F(BlockFieldTest, AShownPileBringsItsBlocksBackOneEveryTenthOfASecond) {
    TestField& f = MakeField(0, PilePrefab(3, kPileColor));
    Frames(1, kDt);
    BlockStack& pile = *f._blockStaks[0];
    ASSERT_EQ(pile._blocks.size(), 3u);
    for (auto& b : pile._blocks) EXPECT_EQ(b->GetBlockStack(), &pile);
    EXPECT_EQ(Shown(pile), (std::vector<bool>{true, false, false}));
    // The first block came with the first frame. Nine more frames make 0.09 s, one short of the
    // next block; the tenth brings it, and ten more bring the third, so a pile of three is full
    // after 21 frames.
    Frames(9, kDt);
    EXPECT_EQ(Shown(pile), (std::vector<bool>{true, false, false}));
    Frames(1, kDt);
    EXPECT_EQ(Shown(pile), (std::vector<bool>{true, true, false}));
    Frames(10, kDt);
    EXPECT_EQ(Shown(pile), (std::vector<bool>{true, true, true}));
}

TEST_F(BlockFieldTest, CollectingTheOnlyBlockOfAPileHidesItAndShowsAnotherAtOnce) {
    TestField& f = MakeField(0, PilePrefab(1, kPileColor));
    Column col = MakeColumn(0);
    col.stack->_isFirstTime = false;
    Frames(1, kDt);
    ASSERT_EQ(f.GetActiveStacksCount(), 5);
    // Pile 3 is away from the cursor, so the pile that gets hidden and the one that gets shown are
    // different objects.
    BlockStack& taken = *f._blockStaks[3];
    BlockStack& next = *f._blockStaks[0];  // at the cursor
    const Vec3 nextWas = next.transform().position();
    Block& block = *taken._blocks[0];

    col.stack->OnTriggerEnter(*block.GetComponent<engine::BoxCollider>());
    EXPECT_EQ(col.stack->_targetBlockAmount, 2);
    EXPECT_FALSE(block.gameObject().activeSelf());
    EXPECT_FALSE(taken.gameObject().activeSelf()) << "the emptied pile is hidden";
    EXPECT_TRUE(next.gameObject().activeSelf());
    EXPECT_NE(next.transform().position(), nextWas) << "the pile at the cursor is moved and shown afresh";
    EXPECT_EQ(f._currentBlockID, 1);
    // The pile at the cursor was already active, so showing it again adds nothing to the count: 5
    // - 1 = 4.
    EXPECT_EQ(f.GetActiveStacksCount(), 4);
}

TEST_F(BlockFieldTest, APileOfThreeStaysWhereItIsWhenAllItsBlocksAreTaken) {
    TestField& f = MakeField(0, PilePrefab(3, kPileColor));
    // Thirty frames are enough for all three blocks, the last of which appears on frame 21.
    Frames(30, kDt);
    BlockStack& pile = *f._blockStaks[2];
    const Vec3 at = pile.transform().position();
    std::vector<Vec3> others;
    // Holds every pile's position, the emptied one included, so the comparison below catches a
    // move anywhere in the pool.
    for (BlockStack* p : Piles(f)) others.push_back(p->transform().position());

    for (auto& b : pile._blocks) b->RemoveBlock();
    EXPECT_EQ(Shown(pile), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(pile.gameObject().activeSelf());
    EXPECT_EQ(pile.transform().position(), at);
    EXPECT_EQ(f.GetActiveStacksCount(), 5);
    EXPECT_EQ(f._currentBlockID, 0) << "nothing was spawned";
    std::vector<Vec3> now;
    for (BlockStack* p : Piles(f)) now.push_back(p->transform().position());
    EXPECT_EQ(now, others);

    // When the cursor comes back to it, the pile moves and fills again.
    f._currentBlockID = 2;
    f.SpawnBlock();
    EXPECT_NE(pile.transform().position(), at);
    // Refilling starts over with one block, as on the first frame.
    EXPECT_EQ(Shown(pile), (std::vector<bool>{true, false, false}));
}

TEST_F(BlockFieldTest, APileOutsideThePoolIsNotHiddenAndStillShowsAPoolPile) {
    // A reward-block template that is a one-block pile of its own.
    engine::Prefab pileReward{"PileReward", [](GameObject& root) {
                                  // Block and BlockStack sit on the same object, so hiding the
                                  // block hides the pile's object too. That is why the pile itself
                                  // must be checked before its block is collected.
                                  root.AddComponent<engine::BoxCollider>().SetIsTrigger(true);
                                  root.AddComponent<Block>();
                                  root.AddComponent<BlockStack>();
                              }};
    TestField& f = MakeField(0, PilePrefab(1, kPileColor));
    Frames(1, kDt);
    f._oneBlockPrefab = pileReward;
    f.SpawnKillRewardBlock(Vec3(1, 0, 1));
    auto rewards = ChildrenWith<BlockStack>(f.gameObject());
    BlockStack& reward = *rewards.back();
    ASSERT_EQ(reward._blocks.size(), 1u);
    BlockStack& cursorPile = *f._blockStaks[0];
    // Read before both removals below. The cursor ends at 1, so the two calls together show just
    // one pool pile.
    const Vec3 was = cursorPile.transform().position();

    f.RemoveBlock(reward);
    EXPECT_TRUE(reward.gameObject().activeSelf()) << "not a pool pile: nothing hidden";

    reward._blocks[0]->RemoveBlock();
    EXPECT_FALSE(reward.gameObject().activeSelf()) << "the collected block itself leaves";
    EXPECT_NE(cursorPile.transform().position(), was) << "a pool pile is shown";
    EXPECT_EQ(f._currentBlockID, 1);
    // The reward pile is not part of the pool count, and the pile at the cursor was already shown,
    // so the count stays at five.
    EXPECT_EQ(f.GetActiveStacksCount(), 5);
}

TEST_F(BlockFieldTest, SpawnBlockSkipsADestroyedPileAndAFullField) {
    TestField& f = MakeField(0, PilePrefab(1, kPileColor));
    Frames(1, kDt);
    scene().Destroy(f._blockStaks[0]->gameObject());
    Frames(1, kDt);
    // The destroyed pile keeps its slot in the pool, and the cursor does not step over it, so the
    // test moves the cursor by hand before going on.
    f.SpawnBlock();
    EXPECT_EQ(f._currentBlockID, 0) << "the cursor stays on the missing pile";

    f._currentBlockID = 1;
    const Vec3 was = f._blockStaks[1]->transform().position();
    // Only a count above the limit stops a spawn. With five shown and a limit of five, as in the
    // tests above, SpawnBlock still moves a pile; here 4 > 3 and nothing changes.
    f._maxStackCount = 3;  // four piles shown: more than the field allows
    f.SpawnBlock();
    EXPECT_EQ(f._currentBlockID, 1);
    EXPECT_EQ(f._blockStaks[1]->transform().position(), was);
}

// The spot search draws one candidate and at most 100 more; the last is
// taken whether busy or not.
TEST_F(BlockFieldTest, SpotSearchTakesTheFirstFreeCandidateOrThe101st) {
    struct Case {
        const char* name;
        int busyCandidates;
        int takenDraw;  // 1-based
    };
    // The last two cases both take draw 101 for different reasons: after a hundred busy answers
    // that candidate is free, while with 1 << 30 it is still busy and taken because the search has
    // run out.
    const Case cases[] = {
        {"free at once", 0, 1},
        {"one busy", 1, 2},
        {"five busy", 5, 6},
        {"a hundred busy", 100, 101},
        {"all busy", 1 << 30, 101},
    };
    TestField& f = MakeField(0, PilePrefab(1, kPileColor), Vec3(0, 0.5f, 0));
    Frames(1, kDt);
    // The same source, drawn in step: the first frame took one free
    // candidate for each of the five piles.
    engine::Random mirror(kSeed);
    for (int i = 0; i < 5; ++i) mirror.InsideUnitCircle();
    // Turns one draw into a spot as the field does: the circle's y becomes world z, and the height
    // is the field's 0.5. The field stands at x = z = 0, so no offset is added.
    auto candidate = [&] {
        const engine::Vec2 p = mirror.InsideUnitCircle() * (0.85f * f.radius);
        return Vec3(p.x, 0.5f, p.y);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int left = c.busyCandidates;
        // Each query uses up one busy answer, so with five busy the sixth query is the first to
        // report a free spot.
        f.busy = [&](const Vec3&) { return left-- > 0; };
        // Read before spawning, because SpawnBlock moves the cursor past the pile it places.
        const int pile = f._currentBlockID;
        f.SpawnBlock();
        Vec3 expected(0);
        // Draws as many candidates as the field should have and keeps the last. Drawing more or
        // fewer would also put the two generators out of step for the following cases.
        for (int i = 0; i < c.takenDraw; ++i) expected = candidate();
        EXPECT_LT(engine::math::Distance(f._blockStaks[pile]->transform().position(), expected), 1e-5f);
    }
}

// The list of free blocks the runners search is what a search of the scene
// for active blocks finds, in the same order, as piles fill and empty and
// reward blocks are thrown, collected and sink away; a listed block's
// position is where its transform stands.
TEST_F(BlockFieldTest, TheFreeBlocksAreTheActiveOnesInTheOrderASceneSearchMeetsThem) {
    TestField& f = MakeField(0, PilePrefab(3, kPileColor));
    f._oneBlockPrefab = RewardBlockPrefab(Color(0.9f, 0.8f, 0.1f, 1), 0.3f, 0.5f);
    Column col = MakeColumn(0);
    col.stack->_isFirstTime = false;
    // The list of free blocks is shared by all scenes, so only this scene's blocks are kept, in
    // their listed order.
    auto listed = [&] {
        std::vector<Block*> out;
        for (Block* b : Block::FreeBlocks())
            if (&b->gameObject().scene() == &scene()) out.push_back(b);
        return out;
    };
    // Comparing the vectors checks order as well as membership. Positions must match exactly, with
    // no tolerance.
    auto agree = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<Block*> found = scene().FindObjectsOfType<Block>();
        EXPECT_EQ(listed(), found);
        for (Block* b : found) EXPECT_EQ(b->Position(), b->transform().position());
    };
    Frames(1, kDt);
    agree("first frame: one block of each pile");
    Frames(25, kDt);
    agree("the piles filled");
    // Five piles of three blocks, all back after 26 frames.
    ASSERT_EQ(listed().size(), 15u);

    // Picked up: the block leaves; the last of a pile takes its pile away
    // and shows the one at the cursor afresh, somewhere else.
    BlockStack& emptied = *f._blockStaks[1];
    for (auto& b : emptied._blocks) col.stack->OnTriggerEnter(*b->GetComponent<engine::BoxCollider>());
    // Checked before any frame runs, then again after one: the list has to be right as soon as a
    // block changes, not just at the next update.
    agree("a pile emptied");
    Frames(1, kDt);
    agree("the pile at the cursor shown again");

    // Reward blocks join as they are thrown, leave when collected or sunk.
    for (int i = 0; i < 4; ++i) f.SpawnKillRewardBlock(Vec3(static_cast<float>(i), 0.5f, 1));
    agree("rewards thrown");
    auto rewards = ChildrenWith<RewardBlock>(f.gameObject());
    ASSERT_EQ(rewards.size(), 4u);
    rewards[2]->RemoveBlock();
    agree("a reward collected");
    // Looks every second frame over 0.8 s, so a list that lags behind while blocks move or leave
    // is caught close to when it happens.
    for (int i = 0; i < 40; ++i) {
        Frames(2, kDt);
        agree("rewards sinking");
    }
    Frames(60, kDt);
    agree("rewards sunk");
    // Searches the children again, since the pointers gathered in rewards no longer lead to live
    // blocks.
    EXPECT_TRUE(ChildrenWith<RewardBlock>(f.gameObject()).empty());

    // A pile taken down with its blocks.
    scene().Destroy(f._blockStaks[3]->gameObject());
    Frames(1, kDt);
    agree("a pile destroyed");
    scene().Destroy(f.gameObject());
    Frames(1, kDt);
    EXPECT_TRUE(listed().empty());
}

TEST_F(BlockFieldTest, RewardBlocksGetAWholeRandomHeadingAndAPushOfThreeForward) {
    // With an empty pile template the first frame draws nothing from the random source, so the
    // mirror starts at the seed with no draws to skip.
    TestField& f = MakeField(0, engine::Prefab{});
    // The field's tilt of 10 and 5 carries over to each reward block, while its 30 about y is
    // replaced by the random heading.
    f.transform().SetEulerAngles(Vec3(10, 30, 5));
    Frames(1, kDt);
    engine::Random mirror(kSeed);
    const Vec3 pos(2, 1, -3);
    std::set<int> headings;
    for (int i = 0; i < 200; ++i) {
        f.SpawnKillRewardBlock(pos);
        const int expected = mirror.Range(0, 360);
        RewardBlock& r = *ChildrenWith<RewardBlock>(f.gameObject()).back();
        const engine::Transform& t = r.transform();
        EXPECT_LT(engine::math::Distance(t.position(), pos), 1e-4f);
        const Vec3 e = t.eulerAngles();
        EXPECT_NEAR(e.x, 10.f, 1e-3f);
        EXPECT_NEAR(e.z, 5.f, 1e-3f);
        // A heading of 0 may read back as just under 360. Adding the small shift before the wrap
        // turns 359.9995 into 360.0005, then 0.0005, and taking it off again gives -0.0005, which
        // is within tolerance of 0.
        const float heading = std::fmod(e.y + 1e-3f, 360.f) - 1e-3f;
        EXPECT_NEAR(heading, static_cast<float>(expected), 2e-3f);
        headings.insert(expected);
        ASSERT_GE(expected, 0);
        ASSERT_LT(expected, 360);
        // No frame runs between the throw and this check, so the velocity is still the one given
        // by the push.
        const Vec3 v = r.GetComponent<engine::Rigidbody>()->velocity();
        EXPECT_LT(engine::math::Distance(v, t.forward() * 3.f), 1e-4f) << "impulse of 3 on a body of mass 1";
    }
    // 200 even draws from 360 values give about 153 different ones, so a bound of 100 leaves wide
    // room and still catches a heading that hardly varies.
    EXPECT_GT(headings.size(), 100u);
}

}  // namespace
}  // namespace blocks_test
