// Contacts between characters, the kill credit, the jump check and dying.

#include "engine/physics/rigidbody.h"
#include "game/territory/territory_fixture.h"

namespace territorytest {
namespace {

using Kind = engine::RecordingPublisherSdk::Call::Kind;

// Steps characters of a territory game through short scripted moves and checks who dies, who is
// credited, and what the HUD, the board and the publisher are told. Runners are built and brought
// alive first, then walked out of their territories to lay trails, and the results are read from
// state the fixture shares. Most contact tests hand a collider straight to OnTriggerEnter; two
// give the player a physics body, so that the engine reports the entry. Timed tests count fifty
// frames to the second and look on both sides of a deadline.
const std::string kYouKilledYourself = "<color=red>You</color> killed yourself!";
const std::string kExhausted = "Your stack is <color=orange>exhausted</color>!";

// The accessors at the end read r by position: 0 is the player, 1 is Rook and 2 is Vesper. A test
// must fill r before using them, and one that builds a smaller world must stay within its size.
class Contacts : public TerritoryTest {
  protected:
    // Lays a straight trail of that many spheres along -z, leaving the
    // runner outside at its end.
    void Trail(const Runner& r, Vec3 from, int spheres) {
        // Four spheres from z = -4 are laid at -4, -4.6, -5.2 and -5.8. Index 0 of trailColls is
        // therefore the oldest sphere and back() the newest, which the tests rely on when they
        // pick one.
        for (int i = 0; i < spheres; ++i) StepTo(r, from + Vec3(0, 0, -0.6f * i));
        // A failed ASSERT leaves this helper but not the test that called it; the test carries on
        // with the failure recorded.
        ASSERT_EQ(r->trailColls.size(), static_cast<std::size_t>(spheres));
    }
    std::vector<Runner> r;
    void Arena() {
        // The runners stand eight units apart along x, so trails laid along z at x = 0, 8 and -8
        // run side by side and do not cross.
        r = World(
            {{.startBlocks = 5},
             {.name = "Rook", .position = {8, 0.5f, 0}, .player = false, .color = Color(1, 0.3f, 0.3f, 1)},
             {.name = "Vesper",
              .position = {-8, 0.5f, 0},
              .player = false,
              .color = Color(1, 0.7f, 0.1f, 1)}});
        UntilAlive(r);
    }
    // A kinematic body with a small trigger sphere on the player, moved by
    // hand, so the physics step itself reports what it enters.
    void GiveThePlayerATriggerBody() {
        auto& body = r[0].go->AddComponent<engine::Rigidbody>();
        // With no gravity and a kinematic body, the player stays where a test puts it, so a
        // reported entry comes from the test's own move.
        body.SetUseGravity(false);
        body.SetIsKinematic(true);
        auto& sphere = r[0].go->AddComponent<engine::SphereCollider>();
        sphere.SetRadius(0.3f);
        sphere.SetIsTrigger(true);
    }
    Character& player() { return *r[0]; }
    // The cast is unchecked: r[1] has to be a runner created with player = false, as it is in each
    // world built for this fixture.
    TestEnemy& rook() { return static_cast<TestEnemy&>(*r[1]); }
    TestEnemy& vesper() { return static_cast<TestEnemy&>(*r[2]); }
};

TEST_F(Contacts, ThePlayerRunningIntoItsOwnOldTrailKillsItself) {
    Arena();
    // The placeholder differs from the expected message, so the comparison below shows that the
    // death itself wrote the text.
    hud.gameOver->UpdateValue(std::string("-"));
    Trail(r[0], {0, 0.5f, -4}, 4);
    // The character called is the one running in, and the sphere passed in belongs to the one who
    // may die. Here both are the player.
    player().OnTriggerEnter(*player().trailColls[0]);
    EXPECT_FALSE(player().IsAlive());
    EXPECT_EQ(hud.gameOver->text(), kYouKilledYourself);
    EXPECT_EQ(player().KilledEnemiesCount(), 0);
    EXPECT_EQ(hud.kills->text(), "");
    EXPECT_EQ(player().deathReason(), "own-trail");
    EXPECT_EQ(Heavy(), 1) << "only the start territory's pulse";
}

TEST_F(Contacts, AnEnemyRunningIntoThePlayersTrailKillsThePlayer) {
    Arena();
    Trail(r[0], {0, 0.5f, -4}, 4);
    // Rook is the one that moves, yet the player dies: the owner of the trail pays, not the
    // character that touches it. Rook earns no kill for it.
    rook().OnTriggerEnter(*player().trailColls[1]);
    EXPECT_FALSE(player().IsAlive());
    EXPECT_TRUE(rook().IsAlive());
    EXPECT_EQ(hud.gameOver->text(), "<color=red>Rook</color> killed you!");
    EXPECT_EQ(player().KilledEnemiesCount(), 0);
    EXPECT_EQ(rook().KilledEnemiesCount(), 0);
    EXPECT_EQ(player().deathReason(), "trail");
}

TEST_F(Contacts, ThePlayerRunningIntoAnEnemysTrailScoresAKill) {
    Arena();
    Trail(r[1], {8, 0.5f, -4}, 3);
    // Earlier pulses are already in the count, so the kill is measured as one more than this
    // snapshot.
    const std::size_t heavy = Heavy();
    const std::vector<std::string> before = PanelRows();
    ASSERT_EQ(before.size(), 3u);

    player().OnTriggerEnter(*rook().trailColls[0]);
    EXPECT_EQ(rook().deaths, 1);
    EXPECT_FALSE(rook().IsAlive());
    EXPECT_TRUE(player().IsAlive());
    EXPECT_EQ(player().KilledEnemiesCount(), 1);
    EXPECT_EQ(hud.kills->text(), "x1");
    EXPECT_EQ(hud.gameOver->text(), "") << "no message for an enemy's death";
    EXPECT_EQ(Heavy(), heavy + 1);

    auto kills = scene().FindObjectsOfType<UI::FlyKillText>(true);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0]->_text->GetColor(), rook().Color()) << "the pop-up takes the victim's colour";
    EXPECT_TRUE(kills[0]->gameObject().activeSelf());

    // The victim left the board and the player's entry was refreshed.
    ASSERT_EQ(board->scores().size(), 2u);
    // Entries are compared by address, which works because the dead Rook's object still exists at
    // this point.
    for (auto& e : board->scores()) EXPECT_NE(e.Character.get(), &rook());
    const std::vector<std::string> after = PanelRows();
    ASSERT_EQ(after.size(), 2u);
    for (auto& row : after) EXPECT_EQ(row.find("Rook"), std::string::npos) << row;
}

TEST_F(Contacts, EnemiesKillSilentlyAndEarnNothing) {
    Arena();
    Trail(r[1], {8, 0.5f, -4}, 3);
    Trail(r[2], {-8, 0.5f, -4}, 3);
    // A known text stands in the counter, so finding "x0" at the end shows that none of the three
    // contacts rewrote it.
    hud.kills->UpdateValue(std::string("x0"));
    const std::size_t pops = scene().FindObjectsOfType<UI::FlyKillText>(true).size();

    // Vesper's own death comes last because she has to be alive to cut Rook's trail first. The
    // second call also needs Rook's trail list to keep its spheres after his death.
    vesper().OnTriggerEnter(*rook().trailColls[0]);    // another's trail
    rook().OnTriggerEnter(*rook().trailColls[0]);      // its own (it is already dead: the rule still runs)
    vesper().OnTriggerEnter(*vesper().trailColls[0]);  // its own
    EXPECT_FALSE(rook().IsAlive());
    EXPECT_FALSE(vesper().IsAlive());
    EXPECT_TRUE(player().IsAlive());
    EXPECT_EQ(vesper().KilledEnemiesCount(), 0);
    EXPECT_EQ(rook().KilledEnemiesCount(), 0);
    EXPECT_EQ(player().KilledEnemiesCount(), 0);
    EXPECT_EQ(hud.kills->text(), "x0");
    EXPECT_EQ(hud.gameOver->text(), "");
    EXPECT_EQ(scene().FindObjectsOfType<UI::FlyKillText>(true).size(), pops);
    EXPECT_TRUE(scene().FindObjectsOfType<UI::TrapKillScoreItem>(true).empty()) << "the tally counts the player's kills";
}

TEST_F(Contacts, TouchingAnotherTerritoryListsItsOwnerOnceAndOwnTerritoryNever) {
    Arena();
    // Six contacts with Rook's territory, through its mesh and three of its other colliders, must
    // leave a single entry. Vesper is touched once through one collider, which is enough to list
    // her second, in order of first contact.
    for (int i = 0; i < 3; ++i) {
        player().OnTriggerEnter(*rook().area->MeshCollider);
        player().OnTriggerEnter(*rook()._areaColliders[i]);
    }
    player().OnTriggerEnter(*player().area->MeshCollider);
    player().OnTriggerEnter(*vesper()._areaColliders[2]);
    ASSERT_EQ(player().attackedCharacters.size(), 2u);
    EXPECT_EQ(player().attackedCharacters[0].get(), &rook());
    EXPECT_EQ(player().attackedCharacters[1].get(), &vesper());
    EXPECT_TRUE(player().IsAlive()) << "territories do not kill";
}

// Real trigger entries: a moving body entering the live spheres of a trail.
TEST_F(Contacts, ABodyEnteringALiveTrailSphereKillsItsOwner) {
    Arena();
    // Of five spheres, indices 0 to 2 are live and 3 and 4 are off. At the newest centre the
    // nearest live sphere is two spacings away, 1.2 units.
    Trail(r[1], {8, 0.5f, -4}, 5);
    GiveThePlayerATriggerBody();
    Frames(1);
    ASSERT_TRUE(rook().IsAlive());

    // Crossing the newest sphere, still switched off, changes nothing.
    const Vec3 newest = rook().trailColls.back()->center();
    r[0].go->transform().SetPosition(newest);
    // The move only sets a position; frames have to run before physics can report an entry.
    Frames(2);
    EXPECT_TRUE(rook().IsAlive());
    EXPECT_EQ(player().KilledEnemiesCount(), 0);

    r[0].go->transform().SetPosition(rook().trailColls[0]->center());
    Frames(2);
    EXPECT_FALSE(rook().IsAlive());
    EXPECT_EQ(player().KilledEnemiesCount(), 1);
    EXPECT_EQ(hud.kills->text(), "x1");
    auto tally = scene().FindObjectsOfType<UI::TrapKillScoreItem>();
    ASSERT_EQ(tally.size(), 1u) << "the kill tally counts it";
    EXPECT_EQ(tally[0]->text(), "+1");
}

// The spheres of a trip home are laid again on the next trip: they start
// off, the two newest stay off, they are as young as new ones, and a body
// entering one kills its owner as it would a new one.
TEST_F(Contacts, TrailSpheresOfAnEarlierTripWorkLikeNewOnes) {
    Arena();
    Trail(r[1], {8, 0.5f, -4}, 5);
    // Stepping home empties the trail list, but the sphere components stay on the holder, where
    // the next trip finds them.
    StepTo(r[1], {8, 0.5f, 0});
    ASSERT_TRUE(rook().trailColls.empty()) << "home";
    auto& holder = *rook().trailCollidersHolder;
    const std::size_t laid = holder.GetComponents<engine::SphereCollider>().size();
    // This collider exists only for its creation index, which marks the moment between the trips.
    // A reused sphere must be given a higher index than this, or it would still count as older
    // than things made since.
    const std::uint64_t before = scene().CreateGameObject("Marker").AddComponent<engine::BoxCollider>().creationIndex();

    // The second trip goes the other way along z, from 4 to 6.4, so a sphere left at its old
    // centre would be noticed.
    for (int i = 0; i < 5; ++i) StepTo(r[1], Vec3(8, 0.5f, 4.f + 0.6f * i));
    auto& spheres = rook().trailColls;
    ASSERT_EQ(spheres.size(), 5u);
    EXPECT_EQ(holder.GetComponents<engine::SphereCollider>().size(), laid) << "none made anew";
    std::uint64_t last = before;
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        SCOPED_TRACE(i);
        // With five spheres this gives on, on, on, off, off. Adding 2 to i avoids subtracting from
        // an unsigned size, which would wrap for short trails.
        EXPECT_EQ(spheres[i]->enabled(), i + 2 < spheres.size());
        EXPECT_EQ(spheres[i]->center(), Vec3(8, 0.5f, 4.f + 0.6f * static_cast<float>(i)));
        EXPECT_GT(spheres[i]->creationIndex(), last) << "younger than the trip and than the sphere before";
        last = spheres[i]->creationIndex();
    }

    GiveThePlayerATriggerBody();
    Frames(1);
    ASSERT_TRUE(rook().IsAlive());
    r[0].go->transform().SetPosition(spheres.back()->center());
    Frames(2);
    EXPECT_TRUE(rook().IsAlive()) << "the newest is off";
    r[0].go->transform().SetPosition(spheres[0]->center());
    Frames(2);
    EXPECT_FALSE(rook().IsAlive());
    EXPECT_EQ(player().KilledEnemiesCount(), 1);
}

// ---- the jump check ----

enum class Rescue { None, Capture, Cut };

class JumpCheck : public TerritoryTest, public ::testing::WithParamInterface<Rescue> {};

TEST_P(JumpCheck, IsSavedByACaptureOrACutWithinOneSecond) {
    const Rescue rescue = GetParam();
    // With no blocks to start with, the player's first step outside begins the jump check at once.
    // Rook has five, so his trip does not run into the same check.
    auto r = World(
        {{.startBlocks = 0}, {.name = "Rook", .position = {6, 0.5f, 0}, .player = false, .startBlocks = 5}});
    UntilAlive(r);
    Character& me = *r[0];
    Character& rook = *r[1];
    hud.gameOver->UpdateValue(std::string(""));

    // Out of the territory along a loop that can come home in time.
    StepTo(r[0], {-1, 0.5f, 3.5f});
    ASSERT_TRUE(me.IsCheckingJumping());
    // The deadline is counted from here. The steps that follow also use up frames and must fit
    // within the 49 that the loop below waits for.
    const std::int64_t jumped = engine.clock().frameCount();
    StepTo(r[0], {-1, 0.5f, 4.5f});
    StepTo(r[0], {1, 0.5f, 4.5f});
    StepTo(r[0], {1, 0.5f, 3.5f});
    switch (rescue) {
        case Rescue::None:
            break;
        case Rescue::Capture:
            // The earlier steps went out at x = -1 and back at x = 1, so stepping to the centre
            // closes a loop round new ground and counts as one capture.
            StepTo(r[0], {0, 0.5f, 0});
            EXPECT_EQ(me.captureCount(), 1);
            break;
        case Rescue::Cut:
            // Rook runs through the player's territory and back home.
            StepTo(r[1], {2.5f, 0.5f, 0.5f});
            StepTo(r[1], {2.5f, 0.5f, -0.5f});
            // The contact comes before the step home, so the player is already among those Rook
            // has attacked when his own loop closes.
            rook.OnTriggerEnter(*me.area->MeshCollider);
            StepTo(r[1], {6, 0.5f, 0});
            EXPECT_LT(me.CurrentAreaPercent(), kStartArea / kArenaArea * 100) << "cut";
            break;
    }
    // Still outside with no blocks after the cut, the player jumps again on
    // its next frame: that jump has a second of its own.
    std::int64_t again = 0;
    while (engine.clock().frameCount() < jumped + 49) {
        Frames(1);
        if (!again && rescue == Rescue::Cut && me.IsCheckingJumping()) again = engine.clock().frameCount();
    }
    EXPECT_TRUE(me.IsAlive()) << "a second is not over yet";
    Frames(1);
    // This is frame 50 after the jump; the check just above was at frame 49, so the deadline is
    // pinned to a single frame.
    EXPECT_EQ(me.IsAlive(), rescue != Rescue::None) << "one second after the jump";
    EXPECT_EQ(hud.gameOver->text(), rescue == Rescue::None ? kExhausted : "");
    if (rescue == Rescue::None) {
        EXPECT_EQ(me.deathReason(), "stack");
        EXPECT_TRUE(r[0].animator->IsTriggerSet("Falling"));
    }
    if (rescue == Rescue::Cut) {
        // If the new jump is seen at jumped + 12, the player must outlive jumped + 50, still live
        // at jumped + 61 and die at jumped + 62.
        ASSERT_GT(again, jumped);
        while (engine.clock().frameCount() < again + 49) Frames(1);
        EXPECT_TRUE(me.IsAlive());
        Frames(1);
        EXPECT_FALSE(me.IsAlive()) << "the new jump's own second is over";
        EXPECT_EQ(hud.gameOver->text(), kExhausted);
    }
    Frames(60);
    // After 60 more frames only the capture has saved the player for good; the cut merely bought
    // it a new second.
    EXPECT_EQ(me.IsAlive(), rescue == Rescue::Capture);
}

INSTANTIATE_TEST_SUITE_P(Territory, JumpCheck, ::testing::Values(Rescue::None, Rescue::Capture, Rescue::Cut),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Rescue::None:
                                     return "Dies";
                                 case Rescue::Capture:
                                     return "SavedByACapture";
                                 case Rescue::Cut:
                                     return "SavedByACut";
                             }
                             // The switch returns for each of the three values, so this line only
                             // completes the function.
                             return "";
                         });

TEST_F(Contacts, AnEnemyLeftWithoutBlocksDiesWithoutAMessage) {
    // This world has two runners instead of Arena's three, so vesper() must not be used here.
    r = World({{}, {.name = "Rook", .position = {8, 0.5f, 0}, .player = false, .startBlocks = 0}});
    UntilAlive(r);
    hud.gameOver->UpdateValue(std::string(""));
    StepTo(r[1], {8, 0.5f, 5});
    ASSERT_TRUE(rook().IsCheckingJumping());
    Frames(50);
    EXPECT_EQ(rook().deaths, 1);
    EXPECT_EQ(hud.gameOver->text(), "");
    EXPECT_TRUE(player().IsAlive());
}

// ---- dying ----

struct DeathCase {
    bool player;
    float fall;  // seconds to y = -10
};

// Builds on Contacts for its arena and runs once for the player and once for an enemy, whose falls
// and fates differ.
class Dying : public Contacts, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(Dying, LeavesRewardsAnEffectAndFallsThroughTheFloor) {
    const DeathCase& c = GetParam();
    Arena();
    Runner& who = c.player ? r[0] : r[1];
    const Vec3 at{c.player ? 0.5f : 8.5f, 0.5f, 1};
    StepTo(who, at);
    const std::size_t entries = board->scores().size();

    who->Die();
    EXPECT_FALSE(who.stack->_stackParent->activeSelf()) << "the column is gone";
    EXPECT_TRUE(who.animator->IsTriggerSet("Falling"));
    // Starting from three entries, the player's death leaves three and an enemy's leaves two.
    EXPECT_EQ(board->scores().size(), c.player ? entries : entries - 1) << "enemies leave the board";
    auto effects = scene().FindObjectsOfType<DeathEffect>(true);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->transform().position(), at + Vec3(0, 0.4f, 0));
    EXPECT_EQ(effects[0]->transform().rotation(), engine::Quat(1, 0, 0, 0));
    engine::Ref<GameObject> effect(effects[0]->gameObject());
    // These references are taken while both objects exist and turn false once an object is
    // destroyed, so removal can be tested later without touching the object.
    engine::Ref<GameObject> body(*who.go);

    // Five seconds give 250 frames for the player and three give 150 for an enemy. One frame short
    // of that the body must still be above -10.
    const int fallFrames = static_cast<int>(c.fall * 50);
    Frames(fallFrames - 1);
    EXPECT_GT(who.go->transform().position().y, -10.f);
    Frames(2);
    // The player's position is read next, so the test stops here if its body is gone.
    ASSERT_TRUE(body || !c.player);
    if (c.player) {
        EXPECT_NEAR(who.go->transform().position().y, -10.f, 1e-4f);
        EXPECT_TRUE(body) << "the player's body stays where it fell";
    } else {
        EXPECT_FALSE(body) << "an enemy is removed when its fall ends";
    }
    // Its first frame is the one after the death; five seconds from there,
    // at the end of frame 251.
    int done = fallFrames + 1;
    if (done < 249) {
        Frames(249 - done);
        EXPECT_TRUE(effect);
        done = 249;
    }
    Frames(252 - done);
    EXPECT_FALSE(effect) << "the effect is gone five seconds after the death";
}

INSTANTIATE_TEST_SUITE_P(Territory, Dying, ::testing::Values(DeathCase{true, 5}, DeathCase{false, 3}),
                         [](const auto& info) { return info.param.player ? "Player" : "Enemy"; });

TEST_F(Contacts, ThePlayersDeathEndsTheMatchOnceThenReportsIt) {
    Arena();
    player().Die();
    // The second call must change nothing: the counts below expect one interstitial, one finished
    // match and one death effect.
    player().Die();
    int interstitials = 0, finished = 0;
    for (auto& call : publisher->calls) {
        interstitials += call.kind == Kind::ShowInterstitial;
        finished += call.kind == Kind::MatchFinished;
    }
    EXPECT_EQ(interstitials, 1);
    ASSERT_EQ(finished, 1);
    // Guards the size() - 2 index below, which would wrap round on a shorter list.
    ASSERT_GE(publisher->calls.size(), 2u);
    EXPECT_EQ(publisher->calls[publisher->calls.size() - 2].kind, Kind::ShowInterstitial) << "GameOver first";
    EXPECT_EQ(publisher->calls.back().kind, Kind::MatchFinished);
    EXPECT_FALSE(publisher->calls.back().complete);
    EXPECT_EQ(publisher->calls.back().score, 0.f);
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_EQ(manager->ending(), GameManager::Ending::Death);
    EXPECT_EQ(scene().FindObjectsOfType<DeathEffect>(true).size(), 1u) << "one death sequence";
}

}  // namespace
}  // namespace territorytest
