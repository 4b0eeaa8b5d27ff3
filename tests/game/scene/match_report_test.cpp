// The one-line report of a run, at the start page, in play and after the
// match is over.

#include "game/scene/match_report.h"

#include <cmath>
#include <set>

#include "engine/ui/font.h"
#include "game/match/match_fixture.h"

namespace matchtest {
namespace {

using nlohmann::json;

constexpr std::uint64_t kSeed = 1234;

class Report : public MatchTest {
  protected:
    // Builds a new report on each call, so tests that compare several fields keep one copy.
    json Now() { return MatchReport(scene(), kSeed); }
    // Comparing whole key sets makes a missing key and an extra one both fail, whatever their
    // order.
    static std::set<std::string> Keys(const json& j) {
        std::set<std::string> out;
        for (auto it = j.begin(); it != j.end(); ++it) out.insert(it.key());
        return out;
    }
    // The start territory's percent as the report rounds it.
    static double StartPercent() {
        // The territory is a 45-sided polygon, not a circle: 45 triangles with an apex of 360 / 45
        // = 8 degrees and a squared radius of 9. The radius of 3 is written in here, so it must
        // follow any change to the start territory.
        const double area = 0.5 * 45 * 9 * std::sin(8 * 3.14159265358979 / 180);
        const double r = CalmSettings().arena.radiusGameArea;
        // The 3.14 is deliberate precision: on an arena of radius 20 it gives 2.2438, while full
        // pi would give 2.2427 and miss the 1e-9 tolerance used below.
        return std::round(area / (r * r * 3.14) * 100 * 1e4) / 1e4;
    }
};

TEST_F(Report, AtTheStartPage) {
    // Stored before Load so that the scene can start from it; InPlay stores no level and expects
    // 1.
    store->SetInt("CurrentLevel", 3);
    Load(CalmSettings());
    ASSERT_TRUE(RunUntil([&] { return player()->IsAlive(); }, 3));
    const json r = Now();
    EXPECT_EQ(Keys(r), (std::set<std::string>{"seed", "level", "state", "secondsLeft", "endedAtSeconds",
                                              "player", "characters", "enemies", "blockField"}));
    // The field on its first frames: every pile of the pool shown, one block each.
    EXPECT_EQ(r["blockField"]["activePiles"], 30);
    EXPECT_EQ(r["blockField"]["activeBlocks"], 30);
    EXPECT_EQ(r["seed"], kSeed);
    EXPECT_EQ(r["level"], 3);
    EXPECT_EQ(r["state"], "start-page");
    EXPECT_EQ(r["secondsLeft"], 90);
    EXPECT_TRUE(r["endedAtSeconds"].is_null());
    const json& p = r["player"];
    EXPECT_EQ(Keys(p), (std::set<std::string>{"alive", "areaPercent", "bestPercent", "captures", "kills",
                                              "deathReason"}));
    EXPECT_EQ(p["alive"], true);
    EXPECT_NEAR(p["areaPercent"].get<double>(), StartPercent(), 1e-9);
    EXPECT_NEAR(p["bestPercent"].get<double>(), StartPercent(), 1e-9);
    EXPECT_EQ(p["captures"], 0);
    EXPECT_EQ(p["kills"], 0);
    EXPECT_TRUE(p["deathReason"].is_null());
    const std::size_t enemies = CalmSettings().enemies.colors.size();
    ASSERT_EQ(r["characters"].size(), 1 + enemies) << "the player and a full roster";
    // A set drops repeats, so its final size shows that no two characters share a name.
    std::set<std::string> names;
    for (const json& c : r["characters"]) {
        EXPECT_EQ(Keys(c), (std::set<std::string>{"name", "areaPercent", "alive", "kills"}));
        EXPECT_NEAR(c["areaPercent"].get<double>(), StartPercent(), 1e-9) << c["name"];
        EXPECT_EQ(c["kills"], 0);
        names.insert(c["name"].get<std::string>());
    }
    EXPECT_EQ(names.size(), 1 + enemies);
    EXPECT_TRUE(names.count("Player"));
    // The whole object is compared, so a new cause of death in the report has to be added here as
    // well.
    EXPECT_EQ(r["enemies"], (json{{"spawned", enemies}, {"deaths", {{"trail", 0}, {"own-trail", 0}, {"stack", 0}}}}));
}

TEST_F(Report, AMatchWithoutAWindowBakesNoFonts) {
    // The HUD measures its texts, but nothing draws them.
    engine::Font::SetDefaultPaths(engine::Font::kDefaultPath, engine::Font::kDefaultBoldPath);
    // The counter is shared by the whole process and earlier tests may have baked fonts, so the
    // test looks for no change rather than for zero.
    const int bakes = engine::Font::atlasBakeCount();
    Load(CalmSettings());
    StartFirstMatch();
    Seconds(3);
    EXPECT_EQ(Now()["state"], "playing");
    EXPECT_EQ(engine::Font::atlasBakeCount(), bakes);
}

TEST_F(Report, InPlay) {
    Load(CalmSettings());
    StartFirstMatch();
    Seconds(3);
    const json r = Now();
    EXPECT_EQ(r["level"], 1);
    EXPECT_EQ(r["state"], "playing");
    // No frame runs between taking the report and reading the timer, so the two must agree
    // exactly.
    EXPECT_EQ(r["secondsLeft"], timer()->currentValue());
    EXPECT_LT(r["secondsLeft"].get<int>(), 90);
    EXPECT_TRUE(r["endedAtSeconds"].is_null());
    EXPECT_EQ(r["player"]["alive"], true);
}

TEST_F(Report, OverByDeath) {
    Load(LoneSettings());
    StartFirstMatch();
    ASSERT_TRUE(RunUntil([&] { return !player()->IsAlive(); }, 30));
    // Time and countdown are noted as soon as the death is seen. The three seconds that follow
    // would shift both values if the report went on reading the running clock.
    const double diedAt = engine.clock().time();
    const int left = timer()->currentValue();
    Seconds(3);
    const json r = Now();
    EXPECT_EQ(r["state"], "over-death");
    EXPECT_NEAR(r["endedAtSeconds"].get<double>(), diedAt, 0.021) << "the frame of the death";
    EXPECT_EQ(r["secondsLeft"], left) << "frozen by the death";
    EXPECT_EQ(r["player"]["alive"], false);
    EXPECT_EQ(r["player"]["deathReason"], "stack");
    EXPECT_EQ(r["player"]["kills"], 0);
    // Fatal on purpose nowhere else needed: LoneSettings leaves just the player listed, and a dead
    // player must still be counted.
    ASSERT_EQ(r["characters"].size(), 1u) << "the player stays on the board";
}

TEST_F(Report, OverByTimeOut) {
    SceneSettings s = CalmSettings();
    // A countdown of 2 lets the match run out well inside the 5 second limit of the wait.
    s.match.startValue = 2;
    Load(s);
    StartFirstMatch();
    ASSERT_TRUE(RunUntil([&] { return gm().ending() != GameManager::Ending::None; }, 5));
    const json r = Now();
    EXPECT_EQ(r["state"], "over-timeout");
    EXPECT_EQ(r["secondsLeft"], 0);
    EXPECT_FALSE(r["endedAtSeconds"].is_null());
    // A living player is what sets this ending apart from over-death.
    EXPECT_EQ(r["player"]["alive"], true);
}

}  // namespace
}  // namespace matchtest
