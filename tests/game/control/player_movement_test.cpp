// The player's steering and death in the real game scene: the stick turns
// the runner's model, and dying ends the match.

#include "engine/platform/log.h"
#include "game/blocks/stack_container.h"
#include "game/match/match_fixture.h"
#include "game/territory/main_mesh_controller.h"

namespace matchtest {
namespace {

using engine::Vec2;
using engine::Vec3;

// Plays a match in the loaded game scene and reads the outcome from the model's heading, the
// publisher's recorded calls and the game manager's ending. Play sets the turn speed before it
// loads the scene, then starts the match; the test that needs LoneSettings does those steps
// itself. Pointer sets the pointer and runs one frame, so a drag takes two calls: a press, then a
// move with the pointer still held.
class Steering : public MatchTest {
  protected:
    void Play(float turnSpeed = 14) {
        SceneSettings s = CalmSettings();
        s.character.turnSpeed = turnSpeed;
        Load(s);
        StartFirstMatch();
    }
    Vec3 Heading() { return player()->Model().forward(); }
    void Pointer(bool held, Vec2 at) {
        engine.input().SetPointer(held, at);
        Frames(1);
    }
    static constexpr Vec2 kPress{360, 640};
};

void ExpectDir(const Vec3& got, const Vec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(Steering, ScreenRightIsWorldRightAndScreenUpIsWorldForward) {
    struct Case {
        const char* what;
        Vec2 drag;
        Vec3 heading;
    };
    // A drag's screen y becomes the heading's z, so (60, -60) must end at (0.707, 0, -0.707). The
    // cases run on from each other: right to up and up to left are quarter turns, the last one is
    // 135 degrees.
    const Case cases[] = {
        {"right", {120, 0}, {1, 0, 0}},
        {"up", {0, 120}, {0, 0, 1}},
        {"left", {-120, 0}, {-1, 0, 0}},
        {"down and right", {60, -60}, {0.70710678f, 0, -0.70710678f}},
    };
    Play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pointer(true, kPress);
        Pointer(true, kPress + c.drag);
        // At speed 14 a turn takes more than one frame; the wait lets it come within the
        // tolerance.
        Seconds(1.5);
        ExpectDir(Heading(), c.heading, 1e-3f);
        Pointer(false, kPress + c.drag);
    }
}

struct TurnCase {
    float turnSpeed;
    bool lands;
};

class TurnRate : public Steering, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnRate, AFastEnoughTurnLandsWithinOneFrame) {
    Play(GetParam().turnSpeed);
    Pointer(true, kPress);
    Pointer(true, kPress + Vec2(100, 0));  // the drag and the turn come in the same frame
    // 80 is more than the 50 that already lands, and must still stop at the same heading without
    // overshooting. At 14, z above 0.5 means the model is still within 60 degrees of world
    // forward.
    if (GetParam().lands)
        ExpectDir(Heading(), {1, 0, 0}, 1e-5f);
    else
        EXPECT_GT(Heading().z, 0.5f) << "only partly turned";
}

INSTANTIATE_TEST_SUITE_P(Control, TurnRate,
                         ::testing::Values(TurnCase{50, true}, TurnCase{80, true}, TurnCase{14, false}),
                         [](const auto& info) {
                             return "TurnSpeed" + std::to_string(int(info.param.turnSpeed));
                         });

TEST_F(Steering, LettingGoKeepsTurningTowardTheLastDirection) {
    Play();
    Pointer(true, kPress);
    Pointer(true, kPress + Vec2(100, 0));
    // The release runs a frame of its own, and the heading read after it is still short of the
    // goal, so the rest of the turn happens with no finger down.
    Pointer(false, kPress + Vec2(100, 0));
    const Vec3 early = Heading();
    EXPECT_GT(early.z, 0.1f) << "still turning";
    Seconds(1.5);
    ExpectDir(Heading(), {1, 0, 0}, 1e-3f);
}

TEST_F(Steering, ANewPressKeepsTheHeadingUntilTheFingerMoves) {
    Play();
    Pointer(true, kPress);
    Pointer(true, kPress + Vec2(100, 0));
    Pointer(false, kPress + Vec2(100, 0));
    Frames(2);  // turning on by itself
    const Vec2 again{200, 300};
    Pointer(true, again);
    const Vec3 held = Heading();
    // A finished turn would also hold still, so the equality below means something only if the
    // press stopped the turn before its end.
    ASSERT_LT(held.x, 0.999f) << "caught mid-turn";
    Frames(20);
    EXPECT_EQ(Heading(), held) << "a press without a drag gives no direction";
    Pointer(true, again + Vec2(0, 80));
    Seconds(1.5);
    ExpectDir(Heading(), {0, 0, 1}, 1e-3f);
}

TEST_F(Steering, ThePlayersDeathEndsTheMatchThenReportsItOnceBeforeFalling) {
    Play();
    auto* stack = scene().FindObjectOfType<PlayerStackContainer>(true);
    auto& column = stack->_stackParent->AddComponent<EnableProbe>();
    column.publisher = publisher;
    const std::size_t before = publisher->calls.size();

    player()->Die();
    // The second call must add nothing: the counts of calls, disables and death effects below are
    // those of one death.
    player()->Die();
    ASSERT_EQ(publisher->calls.size(), before + 2) << "one ending for one death";
    EXPECT_EQ(publisher->calls[before].kind, Kind::ShowInterstitial) << "GameOver(false) first";
    EXPECT_EQ(publisher->calls[before + 1].kind, Kind::MatchFinished);
    EXPECT_FALSE(publisher->calls[before + 1].complete);
    EXPECT_EQ(publisher->calls[before + 1].score, 0.f);
    EXPECT_EQ(column.disables, 1);
    EXPECT_EQ(column.callsAtDisable, before + 2) << "the fall starts after the report";
    EXPECT_EQ(gm().ending(), GameManager::Ending::Death);
    EXPECT_EQ(scene().FindObjectsOfType<DeathEffect>(true).size(), 1u);

    const Vec3 heading = Heading();
    Pointer(true, kPress);
    Pointer(true, kPress + Vec2(0, -100));
    Seconds(1);
    EXPECT_EQ(Heading(), heading) << "a dead player no longer steers";
}

TEST_F(Steering, RunningOutOfBlocksOutsideEndsTheMatchWithItsMessage) {
    Load(LoneSettings());
    StartFirstMatch();
    auto* message = scene().FindObjectOfType<Kestrelbay::UI::GameOverText>(true);
    // The test gives no steering here: the player runs on until its column is spent, which must
    // happen within 30 seconds.
    ASSERT_TRUE(RunUntil([&] { return !player()->IsAlive(); }, 30));
    EXPECT_EQ(message->text(), "Your stack is <color=orange>exhausted</color>!");
    EXPECT_EQ(player()->deathReason(), "stack");
    EXPECT_EQ(gm().ending(), GameManager::Ending::Death);
    EXPECT_EQ(Count(Kind::MatchFinished), 1);
    EXPECT_FALSE(publisher->calls.back().complete);
    EXPECT_LE(player()->transform().position().z, LoneSettings().arena.radiusGameArea + 1e-3f) << "kept on the arena";
}

}  // namespace
}  // namespace matchtest
