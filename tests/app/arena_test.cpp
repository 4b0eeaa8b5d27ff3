// The bot arena, run for real: matches spread over worker processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;

class BotArena : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep tests that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() /
              ("turfstack-arena-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs "turfstack arena <args>" with its home and data folder in `dir`.
    int Run(const std::string& args) {
        // Both variables are set for this one command, so the test process keeps its own. args
        // goes in unquoted for the shell to split, so a path inside it needs its own quotes. Input
        // comes from /dev/null, so the run cannot wait for a terminal.
        std::string cmd = "HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "xdg").string() +
                          "' '" + TURFSTACK_GAME_BINARY + "' arena " + args + " >'" + (dir / "out").string() +
                          "' 2>'" + (dir / "err").string() + "' </dev/null";
        int raw = std::system(cmd.c_str());
        out = Read(dir / "out");
        err = Read(dir / "err");
        // No exit status can be -1, so it marks a shell that did not exit normally.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    // Overwritten by each Run, so a test that needs an earlier output must copy it first, as with
    // table below.
    std::string out, err;
};

TEST_F(BotArena, TheSameSeedsGiveTheSameMatchesWithOneWorkerOrFour) {
    // A player's settings that the arena must neither read nor write.
    fs::create_directories(dir / "xdg" / "turfstack");
    // Values that would show if they leaked: the matches must be at level 1, not 7, and the best
    // percent must stay below 99.
    const std::string settings =
        R"({"format":1,"ints":{"CurrentLevel":7},"floats":{"BestAreaPercent":99.5}})";
    std::ofstream(dir / "xdg" / "turfstack" / "settings.json") << settings;

    const std::string common = "--matches 4 --seed-from 40 --seconds 15 --out ";
    ASSERT_EQ(Run(common + "'" + (dir / "one").string() + "' --jobs 1"), 0) << err;
    const std::string table = out;
    ASSERT_EQ(Run(common + "'" + (dir / "four").string() + "' --jobs 4"), 0) << err;
    const std::string one = Read(dir / "one" / "matches.jsonl");
    EXPECT_EQ(one, Read(dir / "four" / "matches.jsonl"));

    // One line per match, in seed order, each the headless report.
    std::istringstream lines(one);
    std::string line;
    // Four matches from 40 use seeds 40 to 43, so the counter must end at 44. That last check also
    // catches a missing or extra line.
    std::uint64_t seed = 40;
    while (std::getline(lines, line)) {
        auto r = nlohmann::json::parse(line);
        EXPECT_EQ(r["seed"], seed++);
        EXPECT_EQ(r["level"], 1);
        EXPECT_EQ(r["characters"][0].is_object(), true);
        EXPECT_LT(r["player"]["bestPercent"].get<double>(), 99) << "the stored best leaked in: " << line;
    }
    EXPECT_EQ(seed, 44u);

    auto summary = nlohmann::json::parse(Read(dir / "four" / "summary.json"));
    EXPECT_EQ(summary["matches"], 4);
    EXPECT_EQ(summary["jobs"], 4);
    EXPECT_TRUE(summary["failed"].empty());
    // The values must be shares of the whole: plain counts of the four matches would add up to 4,
    // not 1.
    double shares = 0;
    for (auto& [k, v] : summary["playerRank"].items()) shares += v.get<double>();
    EXPECT_NEAR(shares, 1.0, 1e-3);
    EXPECT_NE(table.find("player's final rank"), std::string::npos) << table;
    // The two pictures: PNG files of the sizes they are drawn at.
    for (auto [file, w, h] :
         {std::tuple{"area-histogram.png", 900, 520}, std::tuple{"death-heatmap.png", 720, 802}}) {
        SCOPED_TRACE(file);
        const std::string png = Read(dir / "four" / file);
        // A PNG starts with an 8-byte signature, then the length and type of the IHDR chunk, then
        // width at byte 16 and height at byte 20. The assertion stops the test before be32 could
        // read past the end.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // Each byte goes through uint8_t first, because a signed char of 0x84 would otherwise
        // extend into the higher bits. A width of 900 is stored as 00 00 03 84, which gives 3 *
        // 256 + 132.
        auto be32 = [&](std::size_t at) {
            return (std::uint32_t(std::uint8_t(png[at])) << 24) |
                   (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
                   (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
        };
        EXPECT_EQ(be32(16), std::uint32_t(w));
        EXPECT_EQ(be32(20), std::uint32_t(h));
    }
    EXPECT_NE(table.find("simulated seconds per wall second"), std::string::npos) << table;

    // The settings file must be unchanged to the byte and still alone in its folder, and nothing
    // may appear under the home folder's .local either.
    EXPECT_EQ(Read(dir / "xdg" / "turfstack" / "settings.json"), settings);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "xdg" / "turfstack"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(dir / "home" / ".local"));
}

TEST_F(BotArena, ALevelAsksForEveryMatchAtThatLevel) {
    ASSERT_EQ(Run("--matches 2 --jobs 2 --seconds 3 --level 4 --out '" + (dir / "o").string() + "'"), 0)
        << err;
    std::istringstream lines(Read(dir / "o" / "matches.jsonl"));
    std::string line;
    // Without this count an empty file would pass, since the loop would check nothing.
    int n = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(nlohmann::json::parse(line)["level"], 4) << line;
        ++n;
    }
    EXPECT_EQ(n, 2);
}

TEST_F(BotArena, BadArgumentsGiveOneLineAndStatusTwo) {
    // In the last case the seed is the largest 64-bit number, so a first match would fit but the
    // second would need a seed beyond the range.
    const char* cases[] = {"",
                           "--matches 0",
                           "--matches x",
                           "--matches 3 --jobs 0",
                           "--matches 3 --seconds -1",
                           "--matches 3 --seconds 0x10",
                           "--matches 3 --level 0",
                           "--matches 3 --bogus",
                           "--matches 2 --seed-from 18446744073709551615"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Run(args), 2);
        // One line break means one line of complaint; stdout must stay empty, so the message goes
        // to stderr alone.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
