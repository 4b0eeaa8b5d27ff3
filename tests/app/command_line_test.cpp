// The executable's command line and its headless run, run for real.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the test and the process, so tests running side by side do not share files.
        dir = fs::temp_directory_path() /
              ("turfstack-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the game with `args`; returns the exit status, fills out/err.
    int Run(const std::string& args, const std::string& binary = TURFSTACK_GAME_BINARY) {
        // Starting from / means that assets cannot be found by way of the folder the tests run in,
        // and that binary has to be an absolute path. The data folder is added to every run, which
        // keeps the game's files inside dir.
        std::string cmd = "cd / && '" + binary + "' " + args + " --data-dir '" +
                          (dir / "data").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                          (dir / "err").string() + "'";
        int raw = std::system(cmd.c_str());
        out = Read(dir / "out");
        err = Read(dir / "err");
        // -1 lies outside the range of exit statuses and stands for a shell that did not exit
        // normally.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    // What the latest Run printed; the next one replaces it.
    std::string out, err;
};

TEST_F(CommandLine, BadFlagsAndValuesGiveOneLineAndStatusTwo) {
    struct Case {
        const char* args;
        const char* named;  // what the line must mention
    };
    // In args, \n is a real line break that the shell's single quotes keep within one argument,
    // while the expected text has a backslash and an n. "1e9" is a well-formed number and is
    // refused for its size: options_test.cpp takes 86400 and refuses 86401.
    const Case cases[] = {
        {"--bogus", "--bogus"},
        {"--seed -1", "--seed"},
        {"--seed x", "--seed"},
        {"--seed 0x10", "--seed"},
        {"--seconds -3", "--seconds"},
        {"--seconds 0x10", "--seconds"},  // numbers are decimal
        {"--seconds 1e9", "--seconds"},
        {"--seconds nan", "--seconds"},
        {"--seconds inf", "--seconds"},
        {"--seconds ''", "--seconds"},
        {"--seconds 5x", "--seconds"},
        // A line break inside a bad value is shown escaped, on the one line.
        {"--seconds '5\nx'", "'5\\nx'"},
        {"--seed '1\n\n2'", "--seed"},
        {"--bogus'\n'x", "--bogus"},
        {"--window 10", "--window"},
        {"--window 10x10", "--window"},
        {"--window 0x100", "--window"},
        // Flags that need a window are refused rather than ignored.
        {"--window 800x600", "--headless"},
        {"--screenshot shot.png", "--screenshot"},
        {"--frames 5", "--frames"},
        {"--demo", "--demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Each case runs with --headless in front, which is what puts "--window 800x600" and the
        // flags after it in conflict.
        EXPECT_EQ(Run(std::string("--headless ") + c.args), 2);
        // Fails if a bad value is echoed with its line breaks unescaped.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(CommandLine, WindowFlagsThatCannotApplyTogetherNameBoth) {
    // The table above looks for one name per case; here the same conflict must name both flags.
    ASSERT_EQ(Run("--headless --window 800x600"), 2);
    EXPECT_NE(err.find("--window"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

TEST_F(CommandLine, SpacesAroundANumberAreIgnoredOnEitherSide) {
    ASSERT_EQ(Run("--headless --seconds 1 --seed 4"), 0) << err;
    const std::string plain = out;
    // The quotes carry the space into the argument, where the shell would otherwise drop it.
    // Comparing the whole report shows that each spelling led to the same run.
    for (const char* args : {"--seconds ' 1' --seed ' 4'", "--seconds '1 ' --seed '4 '", "--seconds 1.0 --seed 4"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(Run(std::string("--headless ") + args), 0) << err;
        EXPECT_EQ(out, plain);
    }
}

TEST_F(CommandLine, TheDesktopStandInsSpeakOnlyWhenVerbose) {
    // The start page already gives a haptic pulse or two.
    ASSERT_EQ(Run("--headless --seconds 0.5"), 0) << err;
    // Both runs last equally long, so the pulse behind the debug line below falls in this one too
    // and must leave no trace.
    EXPECT_EQ(err, "");
    ASSERT_EQ(Run("--headless --seconds 0.5 --verbose"), 0) << err;
    EXPECT_NE(err.find("[debug] haptics: "), std::string::npos) << err;
}

TEST_F(CommandLine, AHeadlessRunReportsOnOneJsonLine) {
    ASSERT_EQ(Run("--headless --seconds 2 --seed 7"), 0) << err;
    // All of stdout is parsed, so any text beside the report would make parse throw and fail the
    // test.
    auto r = nlohmann::json::parse(out);
    EXPECT_EQ(r["seed"], 7);
    EXPECT_EQ(r["level"], 1);
    // Without --autopilot nobody starts the match, so after two seconds the state is unchanged,
    // the clock still shows 90 and there is no end time.
    EXPECT_EQ(r["state"], "start-page");
    EXPECT_EQ(r["secondsLeft"], 90);
    EXPECT_TRUE(r["endedAtSeconds"].is_null());
    EXPECT_TRUE(std::any_of(r["characters"].begin(), r["characters"].end(),
                            [](const nlohmann::json& c) { return c["name"] == "Player"; }));
    // The player has a row too, so one row alone would mean no enemies.
    EXPECT_GT(r["characters"].size(), 1u) << "the enemies are on the board";
    // The start territory of radius 3 on the shipped arena of radius 30.
    EXPECT_NEAR(r["player"]["areaPercent"].get<double>(), 0.9973, 1e-3);

    // The same seed replays exactly; a flag given twice takes its last value.
    ASSERT_EQ(Run("--headless --autopilot --seconds 1 --seconds 12 --seed 3"), 0) << err;
    // Saved because the next Run replaces out.
    const std::string first = out;
    auto played = nlohmann::json::parse(first);
    EXPECT_EQ(played["state"], "playing");
    // The bot left home, looped and came back with land.
    EXPECT_GE(played["player"]["captures"].get<int>(), 1);
    // The start territory is just under 1 percent, so 1.6 cannot be reached without captured land.
    EXPECT_GT(played["player"]["areaPercent"].get<double>(), 1.6);
    // The same command without "--seconds 1". Equal output shows both the replay and the rule of
    // the last value: had the first one won, the earlier run would have lasted one second instead
    // of 12.
    ASSERT_EQ(Run("--headless --autopilot --seconds 12 --seed 3"), 0);
    EXPECT_EQ(out, first);
}

TEST_F(CommandLine, ABrokenSceneFileIsNamedAndStopsTheGame) {
    fs::create_directories(dir / "assets");
    // Works on a copy, so the shipped scene file is not changed.
    fs::copy(fs::path(TURFSTACK_ASSET_DIR), dir / "assets", fs::copy_options::recursive);
    auto scene = nlohmann::json::parse(Read(fs::path(TURFSTACK_ASSET_DIR) / "scene.json"));
    // The file stays valid JSON, so the refusal has to come from the check of this value, and the
    // message must give its path as well as the file.
    scene["match"]["startValue"] = "ninety";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // game reads it.
    std::ofstream(dir / "assets" / "scene.json") << scene.dump();
    EXPECT_EQ(Run("--headless --assets '" + (dir / "assets").string() + "'"), 2);
    EXPECT_NE(err.find("scene.json"), std::string::npos) << err;
    EXPECT_NE(err.find("match.startValue"), std::string::npos) << err;
}

TEST_F(CommandLine, AnInstalledGameFindsItsAssetsUnderItsPrefixOrNextToItself) {
    const fs::path prefix = dir / "prefix";
    // The output redirection comes before 2>&1, so both streams land in the log, which the
    // assertion below prints when the install fails.
    const std::string install = std::string("'") + TURFSTACK_CMAKE + "' --install '" + TURFSTACK_BUILD_DIR +
                                "' --prefix '" + prefix.string() + "' >'" + (dir / "install.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << Read(dir / "install.log");
    // Pins the installed layout that the later copy relies on; without these files the remaining
    // steps would prove nothing.
    ASSERT_TRUE(fs::is_regular_file(prefix / "share" / "turfstack" / "scene.json"));
    ASSERT_TRUE(fs::is_regular_file(prefix / "share" / "turfstack" / "shaders" / "diffuse.vert"));
    EXPECT_EQ(Run("--headless --seconds 1", (prefix / "bin" / "turfstack").string()), 0) << err;
    EXPECT_EQ(nlohmann::json::parse(out)["state"], "start-page");

    // A lone copy of the binary says where it looked, on one line.
    fs::create_directories(dir / "lone");
    // copy_file carries over the permissions, so the copy can still be run.
    fs::copy_file(prefix / "bin" / "turfstack", dir / "lone" / "turfstack");
    EXPECT_EQ(Run("--headless --seconds 1", (dir / "lone" / "turfstack").string()), 2);
    EXPECT_NE(err.find("--assets"), std::string::npos) << err;
    // The message must name the very folder that is filled in the next step.
    EXPECT_NE(err.find((dir / "lone" / "assets").string()), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // With the assets copied next to it, it plays.
    fs::copy(prefix / "share" / "turfstack", dir / "lone" / "assets", fs::copy_options::recursive);
    // Only the assets folder has changed since the refusal, so it must be what the game found.
    EXPECT_EQ(Run("--headless --seconds 1", (dir / "lone" / "turfstack").string()), 0) << err;

    // --help says where the assets are looked for.
    ASSERT_EQ(Run("--help"), 0);
    // Help that was asked for goes to stdout, not to stderr like a complaint.
    EXPECT_NE(out.find("next to the binary"), std::string::npos) << out;
}

}  // namespace
