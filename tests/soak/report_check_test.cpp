/*
 * Passes hand-written JSON reports to soak::CheckReport and looks at the problem strings it
 * returns. Both tests start from Sound(), whose seed 7 matches the second argument: one expects no
 * problems, the other damages a fresh copy per case and expects a problem beginning with the path
 * of the damaged part.
 */
#include "report_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using nlohmann::json;

namespace {

// The parts agree with each other: a dead player with a death reason, and a best of 6.1 above the
// current 4.2.
json Sound() {
    return json::parse(R"({
      "seed": 7, "level": 3, "state": "over-death", "secondsLeft": 41, "endedAtSeconds": 49.5,
      "player": {"alive": false, "areaPercent": 4.2, "bestPercent": 6.1, "captures": 2, "kills": 1,
                 "deathReason": "own-trail"},
      "characters": [{"name": "Rook", "areaPercent": 5.5, "alive": true, "kills": 0},
                     {"name": "Player", "areaPercent": 4.2, "alive": false, "kills": 1}],
      "enemies": {"spawned": 7, "deaths": {"trail": 1, "own-trail": 0, "stack": 0}}})");
}

}  // namespace

TEST(SoakReportCheck, ASoundReportPasses) {
    EXPECT_EQ(soak::CheckReport(Sound(), 7), std::vector<std::string>{});
    // Without the enemy parts, as before the opponents, and still playing.
    json r = Sound();
    // Leaving out enemies is allowed, while leaving out characters is a fault below. The other
    // fields change as a set, since setting alive to true on its own is also a fault.
    r.erase("enemies");
    r["state"] = "start-page";
    r["player"]["alive"] = true;
    r["player"]["deathReason"] = nullptr;
    r["endedAtSeconds"] = nullptr;
    EXPECT_EQ(soak::CheckReport(r, 7), std::vector<std::string>{});
}

TEST(SoakReportCheck, EachBrokenPartIsNamed) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        const char* where;
    };
    // A missing or unknown key is named by the object around it: lava among the deaths gives
    // report.enemies.deaths.
    const Case cases[] = {
        {"other seed", [](json& r) { r["seed"] = 8; }, "report.seed"},
        {"unknown state", [](json& r) { r["state"] = "paused"; }, "report.state"},
        {"percent above 100", [](json& r) { r["player"]["areaPercent"] = 897.5; },
         "report.player.areaPercent"},
        {"negative percent", [](json& r) { r["characters"][0]["areaPercent"] = -1; },
         "report.characters[0].areaPercent"},
        {"not a number (NaN is written as null)", [](json& r) { r["player"]["bestPercent"] = nullptr; },
         "report.player.bestPercent"},
        {"negative kills", [](json& r) { r["characters"][1]["kills"] = -1; }, "report.characters[1].kills"},
        {"negative spawn count", [](json& r) { r["enemies"]["spawned"] = -2; }, "report.enemies.spawned"},
        {"negative death count", [](json& r) { r["enemies"]["deaths"]["stack"] = -1; },
         "report.enemies.deaths.stack"},
        {"unknown death cause", [](json& r) { r["enemies"]["deaths"]["lava"] = 1; }, "report.enemies.deaths"},
        {"unknown death reason", [](json& r) { r["player"]["deathReason"] = "lava"; },
         "report.player.deathReason"},
        {"best below current", [](json& r) { r["player"]["bestPercent"] = 1; }, "report.player"},
        {"alive after dying", [](json& r) { r["player"]["alive"] = true; }, "report.player"},
        {"no name", [](json& r) { r["characters"][0]["name"] = ""; }, "report.characters[0].name"},
        {"missing part", [](json& r) { r.erase("characters"); }, "report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json r = Sound();
        c.edit(r);
        const auto problems = soak::CheckReport(r, 7);
        // Stops the whole test, not just this case, because front() below needs at least one
        // problem.
        ASSERT_FALSE(problems.empty());
        bool named = false;
        // One edit may break two rules (897.5 is also above the best of 6.1), so all problems are
        // searched. rfind at 0 tests the start, and the colon keeps report from matching
        // report.player.
        for (const std::string& p : problems) named = named || p.rfind(std::string(c.where) + ":", 0) == 0;
        EXPECT_TRUE(named) << problems.front();
    }
}
