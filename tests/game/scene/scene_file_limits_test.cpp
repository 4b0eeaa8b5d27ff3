// What the scene file reader refuses beyond single bad fields: settings that
// cannot make a game together, files that are not a sane scene file at all,
// and keys given twice.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/scene/json_fields.h"
#include "game/scene/scene_settings.h"

using namespace Kestrelbay::Gameplay;
namespace fs = std::filesystem;

namespace {

// Gives the raw text, which some tests splice by hand. A file that cannot be opened yields an
// empty string.
std::string ShippedText() {
    std::ifstream in(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parses afresh on each call, so a case can edit its copy without touching the next one.
nlohmann::json Shipped() {
    return nlohmann::json::parse(ShippedText());
}

// An empty result means the text was accepted. This relies on the parser giving a non-empty
// message with every refusal.
std::string Refusal(const std::string& text) {
    auto r = ParseSceneSettings(text, "scene.json");
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

}  // namespace

TEST(SceneFileLimits, SettingsThatCannotMakeAGameTogether) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        std::vector<const char*> fields;  // all named in the one line
    };
    // Each case changes one value of the shipped settings, yet the message must name both fields
    // of the clash, since either could be the one to correct. Values are set relative to the
    // shipped arena where they can be, so those cases survive a change of its radius.
    const Case cases[] = {
        {"an arena of radius 1",
         [](auto& j) { j["arena"]["radiusGameArea"] = 1; },
         {"character.startAreaRadius", "arena.radiusGameArea"}},
        {"a start territory wider than the arena's rim",
         [](auto& j) {
             j["character"]["startAreaRadius"] = 0.16 * j["arena"]["radiusGameArea"].template get<double>();
         },
         {"character.startAreaRadius", "arena.radiusGameArea"}},
        {"a character spawn test wider than the arena",
         [](auto& j) {
             j["arena"]["radiusCharacterSpawn"] = j["arena"]["radiusGameArea"].template get<double>() + 1;
         },
         {"arena.radiusCharacterSpawn", "arena.radiusGameArea"}},
        {"a block spawn test wider than the arena",
         [](auto& j) {
             j["arena"]["radiusStackAreaSpawn"] = j["arena"]["radiusGameArea"].template get<double>() + 1;
         },
         {"arena.radiusStackAreaSpawn", "arena.radiusGameArea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json j = Shipped();
        c.edit(j);
        const std::string msg = Refusal(j.dump());
        // Stops here on acceptance, because the searches below would only add noise on an empty
        // message.
        ASSERT_FALSE(msg.empty()) << "accepted";
        EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
        for (const char* field : c.fields) EXPECT_NE(msg.find(field), std::string::npos) << msg;
    }
    // The largest start territory that fits is taken.
    nlohmann::json j = Shipped();
    // 3 in an arena of 20 is a share of 0.15. The case above with 0.16 is refused, so the two hold
    // the limit between them.
    j["arena"]["radiusGameArea"] = 20;
    j["character"]["startAreaRadius"] = 3;
    EXPECT_EQ(Refusal(j.dump()), "");
}

TEST(SceneFileLimits, TheDocumentedBoundsThemselvesAreTaken) {
    struct Case {
        const char* group;
        const char* field;
        double value;
    };
    // Bounds are inclusive, and each is tried alone on otherwise shipped settings. fadeSpeed
    // appears twice because both its lower and upper ends are checked.
    const Case cases[] = {
        {"character", "startAreaRadius", 0.1},
        {"character", "trailTime", 0.1},
        {"character", "bodyRadius", 0.05},
        {"character", "drag", 0.01},
        {"character", "minDistanceSetBlock", 0.01},
        {"stack", "speedChanging", 0.01},
        {"hud", "fadeSpeed", 0.0001},
        {"hud", "fadeSpeed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "." + c.field + " = " + std::to_string(c.value));
        nlohmann::json j = Shipped();
        j[c.group][c.field] = c.value;
        EXPECT_EQ(Refusal(j.dump()), "");
    }
}

TEST(SceneFileLimits, KeysGivenTwiceAreRefused) {
    // The repeats are spliced in as text because a json object holds one value per key and could
    // not carry them.
    std::string text = ShippedText();
    // The same key again at the top, and inside a group.
    const std::string top = text.substr(0, text.rfind('}')) + ", \"areaColorMultiplier\": 2.0}";
    std::string msg = Refusal(top);
    EXPECT_NE(msg.find("'areaColorMultiplier'"), std::string::npos) << msg;
    EXPECT_NE(msg.find("twice"), std::string::npos) << msg;

    // This must match the spelling in scene.json, space included. The extra key goes in straight
    // after the brace, and its trailing comma joins it to the fields that follow.
    const std::string inner = "\"character\": {";
    std::string nested = text;
    nested.insert(nested.find(inner) + inner.size(), "\"speed\": 9.0, ");
    msg = Refusal(nested);
    EXPECT_NE(msg.find("'character.speed'"), std::string::npos) << msg;

    // The same key in two different objects is no repeat.
    EXPECT_EQ(Refusal(text), "");
}

TEST(SceneFileLimits, DeepOrHugeTextIsRefusedBeforeParsing) {
    const std::string shipped = ShippedText();
    // Drops the file's last brace and leaves a key waiting for its value, so whatever is appended
    // must also close the root object.
    const std::string head = shipped.substr(0, shipped.rfind('}')) + ", \"x\": ";
    for (int depth : {40, 40000}) {
        SCOPED_TRACE(depth);
        std::string text = head;
        for (int i = 0; i < depth; ++i) text += "{\"a\":";
        text += "1";
        // One brace for each level opened, plus one for the root: depth 40 needs 41. The text is
        // well formed, so only its depth can be the reason for refusal.
        text.append(static_cast<std::size_t>(depth) + 1, '}');
        const std::string msg = Refusal(text);
        EXPECT_NE(msg.find("nested more than"), std::string::npos) << msg.substr(0, 200);
    }
    // Brackets inside texts are not nesting.
    nlohmann::json j = Shipped();
    // After the brackets come a backslash, a quote and a brace, which dump() escapes. A depth
    // count that took the escaped quote for the end of the text would go wrong from there on.
    j["enemies"]["nicknames"][0] = std::string(100, '[') + "\\\"{";
    EXPECT_EQ(Refusal(j.dump()), "");

    // The filler alone is as long as the limit, so the text around it takes the total over.
    std::string big = head + "\"" + std::string(kMaxDesignerFileBytes, 'x') + "\"}";
    EXPECT_NE(Refusal(big).find("bytes"), std::string::npos);
}

TEST(SceneFileLimits, OnlyRegularFilesAreRead) {
    std::string pattern = (fs::temp_directory_path() / "turfstack-scene-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer and the path is
    // read from it afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path fifo = dir / "scene.json";
    // Opening a pipe that has no writer normally blocks, and /dev/zero never ends, so a loader
    // that simply opened and read would hang on these.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fs::path("/dev/zero"), fifo, dir, dir / "absent.json"}) {
        SCOPED_TRACE(p.string());
        auto r = LoadSceneSettings(p);  // returns at once for each
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        const std::string& msg = std::get<std::string>(r);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the path.
        EXPECT_EQ(msg.rfind(p.string() + ": ", 0), 0u) << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    }
    fs::remove_all(dir);
}

TEST(SceneFileLimits, ListsHaveASaneLength) {
    nlohmann::json j = Shipped();
    // Many distinct names are fine; far too many are refused, naming the field.
    std::vector<std::string> names;
    // N0 to N999 make exactly 1000 names, the longest list taken; N1000 is the one too many.
    for (int i = 0; i < 1000; ++i) names.push_back(fmt::format("N{}", i));
    j["enemies"]["nicknames"] = names;
    EXPECT_EQ(Refusal(j.dump()), "");
    names.push_back("N1000");
    j["enemies"]["nicknames"] = names;
    EXPECT_NE(Refusal(j.dump()).find("'enemies.nicknames'"), std::string::npos);
    names.back() = "N17";
    names.resize(1000);
    // After the resize the last entry is N999. Overwriting it repeats N17 while the length stays
    // allowed, so the refusal is for the repeat.
    names.back() = "N17";
    j["enemies"]["nicknames"] = names;
    EXPECT_NE(Refusal(j.dump()).find("\"N17\" appears twice"), std::string::npos);

    nlohmann::json colours = nlohmann::json::array();
    // The 65 colours are all different and within 0 to 1, from red 0 to 0.64, which leaves the
    // length of the list as what is wrong with them.
    for (int i = 0; i < 65; ++i) colours.push_back({i / 100.0, 0.5, 0.5});
    j = Shipped();
    j["enemies"]["colors"] = colours;
    j["enemies"]["nicknames"] = names;
    EXPECT_NE(Refusal(j.dump()).find("'enemies.colors'"), std::string::npos);
}
