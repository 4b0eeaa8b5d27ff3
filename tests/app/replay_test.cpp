// Recording runs and playing them again: uneven frames, the settings check,
// damaged files, and the recording a windowed run keeps in the data folder.

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "app/game_session.h"
#include "app/recording.h"
#include "engine/scene/camera.h"

namespace {

namespace fs = std::filesystem;

class Replays : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("turfstack-replay-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        screenW = engine::Screen::width();
        screenH = engine::Screen::height();
    }
    void TearDown() override {
        engine::Screen::SetSize(screenW, screenH);
        fs::remove_all(dir);
    }

    int Run(const std::string& args) {
        std::string cmd = std::string("'") + TURFSTACK_GAME_BINARY + "' " + args + " --data-dir '" +
                          (dir / "data").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                          (dir / "err").string() + "'";
        int raw = std::system(cmd.c_str());
        out = Read(dir / "out");
        err = Read(dir / "err");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Plays like a window does: frame times that wander between 7 ms and
    // 50 ms, a window resized mid-match and, if asked, the reload key.
    // Returns the report at the end.
    std::string PlayUnevenly(const fs::path& record, double seconds, bool headless = true,
                             bool reload = false) {
        app::Options o;
        o.headless = headless;
        o.autopilot = true;
        o.start = true;
        o.seed = 11;
        o.record = record.string();
        o.dataDir = (dir / "data").string();
        std::string error;
        auto s = app::GameSession::Create(o, error);
        EXPECT_TRUE(s) << error;
        if (!s) return {};
        std::mt19937 jitter(3);
        std::uniform_int_distribution<int> us(7000, 50000);
        double t = 0;
        int frame = 0;
        while (t < seconds) {
            if (frame == 300) engine::Screen::SetSize(800, 1200);
            // The desktop key R reloads into the next level mid-run.
            if (frame == 500 && reload) s->engine().input().PressKey(engine::Key::R);
            ++frame;
            const double dt = us(jitter) / 1e6;
            s->Frame(dt);
            t += dt;
        }
        EXPECT_TRUE(s->SaveRecording(error)) << error;
        return s->Report().dump();
    }

    fs::path dir;
    std::string out, err;
    int screenW = 0, screenH = 0;
};

TEST_F(Replays, AnUnevenRunReplaysToTheRecordedReport) {
    const std::string recorded = PlayUnevenly(dir / "uneven.replay", 25, true, /*reload=*/true);
    auto r = nlohmann::json::parse(recorded);
    ASSERT_GE(r["player"]["captures"].get<int>(), 1) << "the bot should have played: " << recorded;
    EXPECT_EQ(r["level"], 2) << "the reload key should have started the next level: " << recorded;

    // In this process, through a session that plays the file...
    engine::Screen::SetSize(720, 1280);
    app::Options o;
    o.headless = true;
    o.replay = (dir / "uneven.replay").string();
    std::string error;
    auto s = app::GameSession::Create(o, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->recordedReport(), recorded);
    while (!s->replayOver()) s->Frame(1.0 / 60.0);  // the given length does not count
    EXPECT_EQ(s->Report().dump(), recorded);
    EXPECT_EQ(engine::Screen::width(), 800);
    s.reset();

    // ...and headless from the command line, byte for byte.
    ASSERT_EQ(Run("--headless --replay '" + (dir / "uneven.replay").string() + "'"), 0) << err;
    EXPECT_EQ(out, recorded + "\n");
}

TEST_F(Replays, AHeadlessRecordingPlaysBackByteForByte) {
    ASSERT_EQ(
        Run("--headless --autopilot --seed 5 --seconds 20 --record '" + (dir / "h.replay").string() + "'"), 0)
        << err;
    const std::string recorded = out;
    ASSERT_FALSE(recorded.empty());
    // The recorded run's level and best come with the recording, not from
    // the player's settings, which a replay leaves alone.
    const std::string settings = R"({"format":1,"ints":{"CurrentLevel":6},"floats":{"BestAreaPercent":77}})";
    std::ofstream(dir / "data" / "settings.json", std::ios::trunc) << settings;
    ASSERT_EQ(Run("--headless --replay '" + (dir / "h.replay").string() + "'"), 0) << err;
    EXPECT_EQ(out, recorded);
    EXPECT_EQ(Read(dir / "data" / "settings.json"), settings);
}

TEST_F(Replays, AWindowedRunKeepsItsRecordingInTheDataFolder) {
    // A windowed session without a window: the renderer is what differs.
    const std::string recorded = PlayUnevenly(dir / "also.replay", 12, /*headless=*/false);
    const fs::path kept = dir / "data" / app::kLastMatchRecording;
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(Read(kept), Read(dir / "also.replay"));
    ASSERT_EQ(Run("--headless --replay '" + kept.string() + "'"), 0) << err;
    EXPECT_EQ(out, recorded + "\n");
}

TEST_F(Replays, ARealWindowedRunWithItsUnevenFramesReplaysExactly) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run (packages xvfb, xauth) is not installed: no virtual display";
    // The software renderer under a virtual display gives a real, uneven
    // frame rate; a polite kill ends the run, which then writes its recording.
    // (The software GL driver's leaks at exit are not the game's; see the
    // window tests.)
    const fs::path rec = dir / "window.replay";
    const std::string game = std::string(TURFSTACK_GAME_BINARY) + " --autopilot --seed 2 --record " +
                             rec.string() + " --data-dir " + (dir / "wdata").string();
    const std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -n 140 -s '-screen 0 800x1400x24' sh -c '" + game +
        " & pid=$!; sleep 6; kill -TERM $pid; wait $pid' >/dev/null 2>&1";
    std::system(cmd.c_str());
    ASSERT_TRUE(fs::exists(rec)) << "the windowed run wrote no recording";
    EXPECT_EQ(Read(rec), Read(dir / "wdata" / app::kLastMatchRecording));

    const std::string bytes = Read(rec);
    auto read = engine::ReadReplay(bytes);
    ASSERT_TRUE(std::holds_alternative<engine::Replay>(read));
    const auto& frames = std::get<engine::Replay>(read).frames;
    std::set<double> lengths;
    for (const auto& f : frames) lengths.insert(f.seconds);
    EXPECT_GT(frames.size(), 10u);
    EXPECT_GT(lengths.size(), 3u) << "frame times should vary in a real window";

    ASSERT_EQ(Run("--headless --replay '" + rec.string() + "'"), 0) << err;
    EXPECT_EQ(out, std::get<engine::Replay>(read).report + "\n");
}

TEST_F(Replays, AWindowShowsTheRecordedMatch) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run (packages xvfb, xauth) is not installed: no virtual display";
    ASSERT_EQ(
        Run("--headless --autopilot --seed 5 --seconds 6 --record '" + (dir / "r.replay").string() + "'"), 0)
        << err;
    // Two pictures of the replay, a third of a second and two seconds in.
    auto shot = [&](int frames, std::vector<unsigned char>& rgb, int& w, int& h) {
        const fs::path png = dir / ("shot" + std::to_string(frames) + ".png");
        const std::string cmd =
            "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -n 150 -s '-screen 0 1280x1400x24' '" +
            std::string(TURFSTACK_GAME_BINARY) + "' --replay '" + (dir / "r.replay").string() +
            "' --screenshot '" + png.string() + "' --frames " + std::to_string(frames) + " --data-dir '" +
            (dir / "data").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        int n = 0;
        unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
        ASSERT_NE(px, nullptr);
        rgb.assign(px, px + static_cast<std::size_t>(w) * h * 3);
        stbi_image_free(px);
    };
    std::vector<unsigned char> early, late;
    int w = 0, h = 0, w2 = 0, h2 = 0;
    shot(20, early, w, h);
    shot(120, late, w2, h2);
    // Shown at the recorded screen size (the headless default).
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    ASSERT_EQ(early.size(), late.size());
    std::set<unsigned> colours;
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 2 < early.size(); i += 3 * 7) {
        colours.insert(early[i] << 16 | early[i + 1] << 8 | early[i + 2]);
        changed += std::abs(early[i] - late[i]) + std::abs(early[i + 1] - late[i + 1]) > 24;
    }
    EXPECT_GT(colours.size(), 50u) << "the arena should be drawn";
    EXPECT_GT(changed, early.size() / 21 / 50) << "the match should move on between the two pictures";
}

TEST_F(Replays, OtherSceneSettingsOrAnotherVersionAreRefusedWithOneLine) {
    ASSERT_EQ(Run("--headless --autopilot --seconds 3 --record '" + (dir / "r.replay").string() + "'"), 0)
        << err;

    // The same settings, spaced differently, still play.
    fs::create_directories(dir / "assets");
    fs::copy(fs::path(TURFSTACK_ASSET_DIR), dir / "assets", fs::copy_options::recursive);
    auto scene = nlohmann::json::parse(Read(fs::path(TURFSTACK_ASSET_DIR) / "scene.json"));
    std::ofstream(dir / "assets" / "scene.json") << scene.dump(8);
    const std::string assets = " --assets '" + (dir / "assets").string() + "'";
    EXPECT_EQ(Run("--headless --replay '" + (dir / "r.replay").string() + "'" + assets), 0) << err;

    // One changed designer setting refuses the replay.
    scene["match"]["startValue"] = scene["match"]["startValue"].get<int>() + 1;
    std::ofstream(dir / "assets" / "scene.json", std::ios::trunc) << scene.dump();
    EXPECT_EQ(Run("--headless --replay '" + (dir / "r.replay").string() + "'" + assets), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("other scene settings"), std::string::npos) << err;
    EXPECT_TRUE(out.empty());

    // Another format version.
    std::string bytes = Read(dir / "r.replay");
    bytes[8] = 9;
    std::ofstream(dir / "v9.replay", std::ios::binary) << bytes;
    EXPECT_EQ(Run("--headless --replay '" + (dir / "v9.replay").string() + "'"), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("format version 9"), std::string::npos) << err;
}

TEST_F(Replays, DamagedOrMissingFilesGiveOneLineAndNoCrash) {
    ASSERT_EQ(Run("--headless --autopilot --seconds 2 --record '" + (dir / "r.replay").string() + "'"), 0)
        << err;
    const std::string bytes = Read(dir / "r.replay");
    // A few cuts through the command line; the reader's own test cuts at every byte.
    for (std::size_t n :
         {std::size_t(0), std::size_t(5), std::size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(n);
        std::ofstream(dir / "cut.replay", std::ios::binary | std::ios::trunc) << bytes.substr(0, n);
        EXPECT_EQ(Run("--headless --replay '" + (dir / "cut.replay").string() + "'"), 2);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("cut.replay"), std::string::npos) << err;
    }
    EXPECT_EQ(Run("--headless --replay '" + (dir / "none.replay").string() + "'"), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The recording sets the run up: flags that would change it are refused.
    EXPECT_EQ(Run("--headless --seed 4 --replay '" + (dir / "r.replay").string() + "'"), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
