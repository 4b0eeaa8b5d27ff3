/*
 * Checks how scene settings are read, both from a file path through LoadSceneSettings and from
 * text plus a display name through ParseSceneSettings. Either call gives back a variant holding
 * the settings or a one-line message, so each test first asserts which alternative it got and then
 * reads it. The field cases break one thing at a time in a fresh copy of the shipped scene, so
 * they follow that file as it changes. Text that is not JSON at all is covered separately, by the
 * position its message starts with.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sstream>

#include "game/scene/scene_settings.h"

using namespace Kestrelbay::Gameplay;

namespace {

// If the file can't be opened the text comes back empty; Shipped's parse then throws, which fails
// the test that asked for it.
std::string ShippedText() {
    std::ifstream in(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parsed anew on each call, so a case can edit its copy without touching the next one's.
nlohmann::json Shipped() { return nlohmann::json::parse(ShippedText()); }

TEST(SceneSettings, ShippedSceneLoads) {
    auto r = LoadSceneSettings(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    // The message is only streamed when the assertion fails, which is when the variant holds the
    // string; reading it at any other time would throw.
    ASSERT_TRUE(std::holds_alternative<SceneSettings>(r)) << std::get<std::string>(r);
    const SceneSettings& s = std::get<SceneSettings>(r);
    EXPECT_EQ(s.match.startValue, 90);
    EXPECT_EQ(s.character.startAreaPoints, 45);
    // The file lists layer numbers and the settings hold a bit mask: layer 10 becomes 1u << 10,
    // which is 1024.
    EXPECT_EQ(s.arena.characterAreaLayer, 1u << 10);
    EXPECT_GE(s.enemies.nicknames.size(), s.enemies.colors.size());
    EXPECT_GE(static_cast<std::size_t>(s.hud.enemyArrows), s.enemies.colors.size()) << "an arrow for every enemy";
}

TEST(SceneSettings, RefusesBadFieldsNamingFileFieldAndProblem) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        const char* field;
        const char* problem;
    };
    // The field and problem columns are fragments looked for in the message, not whole messages. A
    // braced value such as {"A"} or {40} becomes a one-element JSON array. When a group is
    // replaced by a number, the complaint is about a field inside it, so "stack" set to 3 is
    // reported as a missing stack.startBlocksCount.
    const Case cases[] = {
        {"missing", [](auto& j) { j["match"].erase("startValue"); }, "match.startValue", "missing"},
        {"mistyped", [](auto& j) { j["match"]["startValue"] = "ninety"; }, "match.startValue", "whole number"},
        {"fraction for a whole number", [](auto& j) { j["match"]["startValue"] = 1.5; }, "match.startValue", "whole number"},
        {"out of range", [](auto& j) { j["character"]["drag"] = -1; }, "character.drag", "out of range"},
        {"bad colour", [](auto& j) { j["player"]["color"] = "#12"; }, "player.color", "colour"},
        {"unknown field", [](auto& j) { j["character"]["sped"] = 3; }, "character.sped", "unknown field"},
        {"too few nicknames", [](auto& j) { j["enemies"]["nicknames"] = {"A"}; }, "enemies.nicknames", "at least"},
        {"player's name taken", [](auto& j) { j["enemies"]["nicknames"][0] = "Player"; }, "enemies.nicknames", "player"},
        {"too few block materials", [](auto& j) { j["enemies"]["materials"] = {"Diffuse"}; }, "enemies.materials",
         "at least"},
        {"a material of no shader", [](auto& j) { j["enemies"]["materials"][1] = "Glossy"; }, "enemies.materials",
         "Glossy"},
        {"no enemy turn rate", [](auto& j) { j["enemies"].erase("turnSpeed"); }, "enemies.turnSpeed", "missing"},
        {"layer out of range", [](auto& j) { j["arena"]["characterAreaLayer"] = {40}; }, "arena.characterAreaLayer", "0..31"},
        {"group of wrong type", [](auto& j) { j["stack"] = 3; }, "stack.startBlocksCount", "missing"},
        {"an arrow short of the palette",
         [](auto& j) { j["hud"]["enemyArrows"] = j["enemies"]["colors"].size() - 1; }, "hud.enemyArrows",
         "needs one per colour"},
        {"no arrow count", [](auto& j) { j["hud"].erase("enemyArrows"); }, "hud.enemyArrows", "missing"},
        {"tally fading by nothing", [](auto& j) { j["hud"]["killScoreFadeSpeed"] = 0; }, "hud.killScoreFadeSpeed",
         "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json j = Shipped();
        c.edit(j);
        auto r = ParseSceneSettings(j.dump(), "assets/scene.json");
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        const std::string& msg = std::get<std::string>(r);
        EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line";
        EXPECT_NE(msg.find("assets/scene.json"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.field), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.problem), std::string::npos) << msg;
    }
    // Zero and small negative start values are legal and must come through unchanged, so a lower
    // bound of 1 on this field would break the test.
    for (int startValue : {0, -3}) {
        nlohmann::json j = Shipped();
        j["match"]["startValue"] = startValue;
        auto ok = ParseSceneSettings(j.dump(), "assets/scene.json");
        ASSERT_TRUE(std::holds_alternative<SceneSettings>(ok)) << std::get<std::string>(ok);
        EXPECT_EQ(std::get<SceneSettings>(ok).match.startValue, startValue) << "a match that ends after one second";
    }
}

TEST(SceneSettings, AMalformedFileNamesTheLineAndColumnOfItsFault) {
    struct Case {
        const char* text;
        const char* where;  // file:line:column
    };
    // Positions count from 1. In the first text the "n" in column 3 could still begin "null", so
    // the fault is the "o" in column 4. In the accented text the stray x is the 17th character but
    // the 19th byte. The cut-short text has 25 characters on its second line, so its end is column
    // 26.
    const Case cases[] = {
        {"{ not json", "x.json:1:4: "},
        // A comma before the closing brace, on the fourth line.
        {"{\n  \"match\": {\n    \"startValue\": 90,\n  }\n}\n", "x.json:4:3: "},
        // Columns count characters, not bytes.
        {"{\"name\": \"\xc3\xa9t\xc3\xa9\", x}", "x.json:1:17: "},
        // Cut short: the fault is at the end.
        {"{\n\"match\": {\"startValue\": 9", "x.json:2:26: "},
        {"", "x.json:1:1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = ParseSceneSettings(c.text, "x.json");
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        const std::string& msg = std::get<std::string>(r);
        // Searching backwards from position 0 can only match at the very start, so this demands
        // that the message begins with the position.
        EXPECT_EQ(msg.rfind(c.where, 0), 0u) << msg;
        EXPECT_NE(msg.find("not valid JSON"), std::string::npos) << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    }
}

}  // namespace
