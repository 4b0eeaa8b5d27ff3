/*
 * Checks how settings are loaded, saved and protected in a JSON file, and where that file goes by
 * default. The fixture gives each test a fresh temporary folder and a fixed clock, so the names of
 * files moved aside can be foretold. A store loads when it is constructed and saves on Flush or
 * destruction. The tests therefore close one store before opening the next on the same path, then
 * compare values, log lines and the files left in the folder.
 */
#include "engine/platform/settings_store.h"

#include "engine/platform/log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The clock's seconds become part of a moved-aside name, here settings.json.corrupt-1700000000.
constexpr std::int64_t kNow = 1700000000;

// Some tests point file_ elsewhere before opening a store; Open and Aside both follow it, while
// TearDown removes all of dir_.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string rather than a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "turfstack-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.json";
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Returned by pointer so that a test can choose when the store is destroyed, and with it when
    // the last save happens.
    std::unique_ptr<FileSettingsStore> Open(SettingsRules rules = {}) {
        return std::make_unique<FileSettingsStore>(file_, [] { return kNow; }, std::move(rules));
    }
    // The unnamed stream closes at the end of the statement, so the text is in the file before a
    // store opens it. Binary mode keeps the bytes as given.
    static void WriteText(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string ReadText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The suffix is for a second or later file moved aside under the same clock value, such as
    // "-2".
    fs::path Aside(const std::string& suffix = "") const {
        return fs::path(file_.string() + ".corrupt-" + std::to_string(kNow) + suffix);
    }
    // directory_iterator gives no fixed order, so the names are sorted to make whole-list
    // comparisons possible.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_, file_;
};

}  // namespace

TEST_F(SettingsFile, ValuesSurviveAReload) {
    const std::pair<const char*, std::int32_t> ints[] = {
        {"CurrentLevel", 3}, {"zero", 0}, {"min", INT32_MIN}, {"max", INT32_MAX}, {"neg", -17}};
    // These are compared exactly after the reload, so the text in the file must carry enough
    // digits: 0.1f has no exact binary value, and the others reach towards the ends of the float
    // range.
    const std::pair<const char*, float> floats[] = {
        {"BestAreaPercent", 42.5f}, {"tenth", 0.1f}, {"tiny", 1e-30f}, {"huge", -FLT_MAX}, {"whole", 3.f}};
    ScopedLogCapture log;
    {
        auto store = Open();
        for (auto [k, v] : ints) store->SetInt(k, v);
        for (auto [k, v] : floats) store->SetFloat(k, v);
        EXPECT_TRUE(store->Flush());
    }
    EXPECT_EQ(Files(), std::vector<fs::path>{"settings.json"});  // no temporary left over
    // The first store is gone by now, so these values can only come from the file.
    auto store = Open();
    for (auto [k, v] : ints) EXPECT_EQ(store->GetInt(k), v) << k;
    for (auto [k, v] : floats) EXPECT_EQ(store->GetFloat(k), v) << k;
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsFile, DestructionSavesUnflushedValues) {
    // The unnamed store is destroyed at the end of this statement, so its save is over before the
    // next line loads the file.
    Open()->SetInt("CurrentLevel", 9);
    EXPECT_EQ(Open()->GetInt("CurrentLevel"), 9);
}

TEST(SettingsStore, AbsentOrOtherKindReadsZero) {
    InMemorySettingsStore store;
    EXPECT_EQ(store.GetInt("CurrentLevel"), 0);
    EXPECT_EQ(store.GetFloat("CurrentLevel"), 0.f);
    EXPECT_FALSE(store.HasKey("CurrentLevel"));
    store.SetInt("CurrentLevel", 4);
    store.SetFloat("BestAreaPercent", 12.5f);
    EXPECT_TRUE(store.HasKey("CurrentLevel"));
    // Kinds are not converted: the int 4 reads as 0 through GetFloat, not as 4.
    EXPECT_EQ(store.GetFloat("CurrentLevel"), 0.f);
    EXPECT_EQ(store.GetInt("BestAreaPercent"), 0);
    // A key holds one kind at a time, so without rules the later Set wins and the int reads 0 from
    // here on.
    store.SetFloat("CurrentLevel", 1.5f);  // replaces the int
    EXPECT_EQ(store.GetInt("CurrentLevel"), 0);
    EXPECT_EQ(store.GetFloat("CurrentLevel"), 1.5f);
}

TEST(SettingsStore, NonFiniteFloatsAreRefused) {
    InMemorySettingsStore store;
    store.SetFloat("f", 2.f);
    ScopedLogCapture log;
    // A refused value leaves the earlier one in place, and each refusal logs its own warning.
    for (float bad : {NAN, INFINITY, -INFINITY}) store.SetFloat("f", bad);
    EXPECT_EQ(store.GetFloat("f"), 2.f);
    EXPECT_EQ(log.Lines(LogLevel::Warn).size(), 3u);
}

TEST_F(SettingsFile, DeleteAllClearsTheFileToo) {
    {
        auto store = Open();
        store->SetInt("a", 1);
        store->SetFloat("b", 2);
        store->Flush();
        // The file already holds a and b at this point. DeleteAll has to count as a change to be
        // saved, or the reload below would find them again.
        store->DeleteAll();
        EXPECT_FALSE(store->HasKey("a"));
        EXPECT_EQ(store->GetInt("a"), 0);
        EXPECT_TRUE(store->Flush());
    }
    auto store = Open();
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("b"));
}

TEST_F(SettingsFile, MissingFileIsEmptyAndFoldersAreCreatedOnSave) {
    // Two folder levels are missing, so the save has to create parents as well as the last folder.
    file_ = dir_ / "a" / "b" / "settings.json";
    ScopedLogCapture log;
    auto store = Open();
    EXPECT_FALSE(store->HasKey("CurrentLevel"));
    EXPECT_FALSE(fs::exists(dir_ / "a"));  // nothing written until there is something to save
    store->SetInt("CurrentLevel", 2);
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(Open()->GetInt("CurrentLevel"), 2);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsFile, UncreatableFolderWarnsOnceAndKeepsValuesInMemory) {
    // A regular file in the middle of the path makes creating the folder fail whatever rights the
    // user running the test has.
    WriteText(dir_ / "blocker", "a file where the folder should go");
    file_ = dir_ / "blocker" / "turfstack" / "settings.json";
    ScopedLogCapture log;
    auto store = Open();
    store->SetInt("CurrentLevel", 5);
    EXPECT_FALSE(store->Flush());
    store->SetInt("CurrentLevel", 6);
    // Each failed save returns false, but only the first one logs, so a game that saves often does
    // not fill the log.
    EXPECT_FALSE(store->Flush());
    EXPECT_EQ(store->GetInt("CurrentLevel"), 6);
    const auto warnings = log.Lines(LogLevel::Warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir_ / "blocker" / "turfstack").string()), std::string::npos) << warnings[0];
}

TEST_F(SettingsFile, DamagedFileIsMovedAsideAndDefaultsUsed) {
    // Three sorts of damage: text that does not parse, valid JSON of the wrong shape or format
    // number, and a sound shape whose only entry has the wrong type. The binary case passes its
    // length, as a plain C string would end at its first zero byte.
    const std::string cases[] = {
        "not json at all",
        "{\"format\": 1, \"ints\": {\"CurrentLevel\": 3",  // cut short
        std::string("\x00\xff\xfe\x89PNG\r\n\x1a\n\x00\x01", 12),
        "",
        "[1, 2, 3]",
        "{\"ints\": 5}",
        "{\"format\": 99, \"ints\": {}}",
        "{\"ints\": {\"CurrentLevel\": \"3\"}}",
    };
    for (const std::string& text : cases) {
        // PrintToString escapes unprintable bytes, so the binary case stays readable in a failure
        // message.
        SCOPED_TRACE(::testing::PrintToString(text));
        WriteText(file_, text);
        ScopedLogCapture log;
        auto store = Open();
        EXPECT_FALSE(store->HasKey("CurrentLevel"));
        EXPECT_EQ(store->GetInt("CurrentLevel"), 0);
        EXPECT_EQ(store->movedAside(), Aside());
        EXPECT_FALSE(fs::exists(file_));
        EXPECT_EQ(ReadText(Aside()), text);  // kept as it was
        const auto warnings = log.Lines(LogLevel::Warn);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(Aside().string()), std::string::npos) << warnings[0];
        EXPECT_TRUE(log.Lines(LogLevel::Error).empty());

        // Nothing readable, so nothing to write back; the next start is clean.
        store.reset();
        EXPECT_FALSE(fs::exists(file_));
        // With the clock fixed, the next case would otherwise find this name taken and get a
        // suffix.
        fs::remove(Aside());
    }
}

TEST_F(SettingsFile, PartlyReadableFileKeepsWhatItCan) {
    struct Case {
        const char* text;
        std::vector<std::pair<const char*, std::int32_t>> ints;
        std::vector<std::pair<const char*, float>> floats;
        std::vector<const char*> dropped;
    };
    // The int limits are exact: 2147483648 is one above INT32_MAX and is dropped, not wrapped,
    // while -2147483648 is kept. 1e39 is beyond the float range. In the last case k stands in both
    // sections; the int is kept, the float counts as damage, and nothing is listed as dropped
    // because HasKey still finds k.
    const Case cases[] = {
        {R"({"ints": {"CurrentLevel": 4, "bad": "x"}, "floats": {"BestAreaPercent": 55.5}})",
         {{"CurrentLevel", 4}}, {{"BestAreaPercent", 55.5f}}, {"bad"}},
        {R"({"ints": {"a": 1, "big": 2147483648, "small": -2147483649, "frac": 3.5, "flag": true}})",
         {{"a", 1}}, {}, {"big", "small", "frac", "flag"}},
        {R"({"floats": {"f": 2, "over": 1e39, "nul": null, "arr": [1]}, "ints": {"i": -2147483648}})",
         {{"i", INT32_MIN}}, {{"f", 2.f}}, {"over", "nul", "arr"}},
        {R"({"ints": {"k": 1}, "floats": {"k": 2.5, "g": 0.25}, "extra": {}})",
         {{"k", 1}}, {{"g", 0.25f}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(file_, c.text);
        {
            ScopedLogCapture log;
            auto store = Open();
            for (auto [k, v] : c.ints) EXPECT_EQ(store->GetInt(k), v) << k;
            for (auto [k, v] : c.floats) EXPECT_EQ(store->GetFloat(k), v) << k;
            for (const char* k : c.dropped) EXPECT_FALSE(store->HasKey(k)) << k;
            // Dropped entries are not lost: the whole original text is in the file moved aside.
            EXPECT_EQ(ReadText(Aside()), c.text);
            const auto warnings = log.Lines(LogLevel::Warn);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(Aside().string()), std::string::npos) << warnings[0];
        }
        // The readable entries were written back; the next load is clean.
        ScopedLogCapture log;
        auto store = Open();
        for (auto [k, v] : c.ints) EXPECT_EQ(store->GetInt(k), v) << k;
        for (auto [k, v] : c.floats) EXPECT_EQ(store->GetFloat(k), v) << k;
        EXPECT_TRUE(store->movedAside().empty());
        EXPECT_TRUE(log.lines().empty());
        // The store goes first, then both files, so the next case starts with an empty folder and
        // an unused moved-aside name.
        store.reset();
        fs::remove(file_);
        fs::remove(Aside());
    }
}

TEST_F(SettingsFile, EarlierMovedAsideFilesAreNotOverwritten) {
    const std::string texts[] = {"first junk", "second junk", "third junk"};
    const std::string suffixes[] = {"", "-2", "-3"};
    for (const std::string& text : texts) {
        WriteText(file_, text);
        ScopedLogCapture log;
        // Loading alone moves the file, so the returned store can be dropped at once. The clock
        // stands still, so all three ask for the same name.
        Open();
    }
    // The first keeps the plain name, so the numbering starts at 2.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadText(Aside(suffixes[i])), texts[i]);
}

TEST_F(SettingsFile, InterruptedSaveLeavesTheOldValue) {
    {
        auto store = Open();
        store->SetInt("CurrentLevel", 1);
        store->SetFloat("BestAreaPercent", 10.f);
        ASSERT_TRUE(store->Flush());
    }
    // A crash before the rename leaves a half-written temporary beside the file.
    WriteText(file_.string() + ".tmp", "{\"format\": 1, \"ints\": {\"CurrentLevel\": 2");
    ScopedLogCapture log;
    {
        auto store = Open();
        // Loading reads settings.json only; had the temporary been picked up, this would be 2 or a
        // damaged load.
        EXPECT_EQ(store->GetInt("CurrentLevel"), 1);
        EXPECT_EQ(store->GetFloat("BestAreaPercent"), 10.f);
        // The next save goes through over the stale temporary.
        store->SetInt("CurrentLevel", 3);
        EXPECT_TRUE(store->Flush());
    }
    EXPECT_EQ(Open()->GetInt("CurrentLevel"), 3);
    // The stale temporary is gone too, since the save ends by renaming its own temporary onto the
    // settings file.
    EXPECT_EQ(Files(), std::vector<fs::path>{"settings.json"});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsFile, SavingNeverWritesThroughALink) {
    // Something put a link where the temporary goes, pointing out of the
    // data folder (a dangling one would create its target).
    const fs::path outside = dir_ / "outside.txt";
    const fs::path dangling = dir_ / "made-by-the-save.txt";
    // One link leads to an existing file, the other to nothing. Writing through the first would
    // change its text; writing through the second would create a file.
    for (const fs::path& target : {outside, dangling}) {
        SCOPED_TRACE(target.string());
        WriteText(outside, "not the game's");
        fs::remove(dangling);
        // Removes the link itself, not what it points to, as create_symlink fails when the name
        // exists.
        fs::remove(file_.string() + ".tmp");
        fs::create_symlink(target, file_.string() + ".tmp");
        {
            auto store = Open();
            store->SetInt("CurrentLevel", 7);
            EXPECT_TRUE(store->Flush());
        }
        EXPECT_EQ(ReadText(outside), "not the game's");
        EXPECT_FALSE(fs::exists(dangling));
        // symlink_status does not follow links, so this would notice if the planted link itself
        // had been renamed into place.
        EXPECT_EQ(fs::symlink_status(file_).type(), fs::file_type::regular);
        // fs::exists on the path would follow a dangling link and report false even with the link
        // still there; asking about the link's own status avoids that.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file_.string() + ".tmp")));
        EXPECT_EQ(Open()->GetInt("CurrentLevel"), 7);
        fs::remove(file_);
    }
}

TEST_F(SettingsFile, ValuesTheRulesRefuseAreDamage) {
    const SettingsRules rules = {{"CurrentLevel", SettingsRule::Kind::Int, INT32_MIN, INT32_MAX},
                                 {"BestAreaPercent", SettingsRule::Kind::Float, 0, 100}};
    struct Case {
        const char* text;
        bool bestKept;
    };
    // Both ends of the range are allowed: 0 and 100 stay, -0.5 and 100.5 go. In the fourth case 50
    // is in range but sits among the ints, which is enough to refuse it. None of the texts has a
    // format entry, and the last two still load as undamaged.
    const Case cases[] = {
        {R"({"ints": {"CurrentLevel": 4}, "floats": {"BestAreaPercent": 1e30}})", false},
        {R"({"ints": {"CurrentLevel": 4}, "floats": {"BestAreaPercent": 100.5}})", false},
        {R"({"ints": {"CurrentLevel": 4}, "floats": {"BestAreaPercent": -0.5}})", false},
        {R"({"ints": {"CurrentLevel": 4, "BestAreaPercent": 50}})", false},  // the wrong kind
        {R"({"ints": {"CurrentLevel": 4}, "floats": {"BestAreaPercent": 100}})", true},
        {R"({"ints": {"CurrentLevel": 4}, "floats": {"BestAreaPercent": 0}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(file_, c.text);
        ScopedLogCapture log;
        auto store = Open(rules);
        EXPECT_EQ(store->GetInt("CurrentLevel"), 4);  // the sound entry stays
        EXPECT_EQ(store->HasKey("BestAreaPercent"), c.bestKept);
        EXPECT_EQ(store->movedAside().empty(), c.bestKept);
        EXPECT_EQ(log.Lines(LogLevel::Warn).size(), c.bestKept ? 0u : 1u);
        // Closed first, as its destructor may still write. Only moved-aside files need clearing;
        // the next case writes over settings.json.
        store.reset();
        for (const auto& f : Files())
            if (f != "settings.json") fs::remove(dir_ / f);
    }
    // Any level is a level: 0 and negative ones included.
    for (const char* text : {R"({"ints": {"CurrentLevel": -3}})", R"({"ints": {"CurrentLevel": 0}})"}) {
        WriteText(file_, text);
        EXPECT_TRUE(Open(rules)->movedAside().empty()) << text;
    }
    // And the store refuses to take such values in the first place.
    ScopedLogCapture log;
    auto store = Open(rules);
    store->SetFloat("BestAreaPercent", 40.f);
    // All four fail the rule and the 40 stays. With the int set on the next line, that makes the
    // five warnings expected below.
    for (float bad : {1e30f, 100.01f, -1.f, NAN}) store->SetFloat("BestAreaPercent", bad);
    // With a rule for the key, a value of the other kind is refused, whereas a store without rules
    // lets it replace the old one.
    store->SetInt("BestAreaPercent", 50);
    EXPECT_EQ(store->GetFloat("BestAreaPercent"), 40.f);
    EXPECT_EQ(log.Lines(LogLevel::Warn).size(), 5u);
}

TEST_F(SettingsFile, OnlyTheNewestMovedAsideFilesAreKept) {
    // Damaged loads over several seconds and within one second; an unrelated
    // file with a like name stays.
    WriteText(dir_ / "settings.json.corrupt-notes", "mine");
    std::int64_t now = kNow;
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        WriteText(file_, "junk " + std::to_string(i));
        ScopedLogCapture log;
        // The clock reads now by reference, so each store sees the current value. The store closes
        // at the end of each round without writing settings.json, as junk leaves nothing to save.
        FileSettingsStore store(file_, [&] { return now; });
        expected.push_back(store.movedAside().filename().string());
        // True only for i = 4, so files 0 to 4 share one second and 5 to 7 the next. The order of
        // age thus depends on both the seconds and the numbered suffix.
        if (i % 5 == 4) ++now;
    }
    std::vector<fs::path> want = {"settings.json.corrupt-notes"};
    // The names were gathered oldest first, so the last kKeptAsideFiles of them should survive.
    // This needs that constant to be at most 8, the number of rounds, or the unsigned subtraction
    // wraps.
    for (std::size_t i = expected.size() - FileSettingsStore::kKeptAsideFiles; i < expected.size(); ++i)
        want.push_back(expected[i]);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Files(), want);
    // Checks the contents as well, so that a name reused for an older file would show.
    EXPECT_EQ(ReadText(dir_ / expected.back()), "junk 7");
}

TEST_F(SettingsFile, FileIsPlainJsonWithTypedSections) {
    {
        auto store = Open();
        store->SetInt("CurrentLevel", 3);
        store->SetFloat("BestAreaPercent", 3.f);  // a whole float stays a float
    }
    const auto j = nlohmann::json::parse(ReadText(file_));
    EXPECT_EQ(j, nlohmann::json::parse(R"({"format": 1, "ints": {"CurrentLevel": 3},
                                          "floats": {"BestAreaPercent": 3.0}})"));
    // The comparison above treats 3 and 3.0 as equal, so the stored number type needs its own
    // check.
    EXPECT_TRUE(j["floats"]["BestAreaPercent"].is_number_float());
}

TEST(DefaultDataDir, FollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> xdg, home;
        fs::path expected;
    };
    // An unset variable (nullopt) and an empty one are separate cases, though both fall back to
    // HOME. With neither variable the result is a path relative to the working folder.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/turfstack"},
        {std::nullopt, "/home/u", "/home/u/.local/share/turfstack"},
        {"", "/home/u", "/home/u/.local/share/turfstack"},
        {"relative/dir", "/home/u", "/home/u/.local/share/turfstack"},  // only absolute paths count
        {std::nullopt, std::nullopt, "turfstack"},
    };
    // Copied into a string because the pointer from getenv may not outlast the setenv calls that
    // follow.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto put = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const auto xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
    // The checks in this loop are EXPECTs, which carry on after a failure, so the variables are
    // put back for later tests in the process either way.
    for (const Case& c : cases) {
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(DefaultDataDir(), c.expected);
        EXPECT_EQ(DefaultSettingsFile(), c.expected / "settings.json");
    }
    put("XDG_DATA_HOME", xdg);
    put("HOME", home);
}
