// The executable's window mode, run for real: under a virtual X server when
// one is installed (CI installs xvfb), and the failures that need no
// display at all.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string err;
};

// Runs a shell command line, returning its exit status and standard error.
Result RunCommand(const std::string& command, const fs::path& dir) {
    const fs::path errFile = dir / "stderr.txt";
    const int raw = std::system((command + " >" + (dir / "stdout.txt").string() + " 2>" + errFile.string()).c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errFile);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

std::string Game() { return std::string("'") + TURFSTACK_GAME_BINARY + "'"; }

class WindowMode : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("turfstack-window-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

bool Near(const unsigned char* px, int r, int g, int b, int tolerance) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}


// A screenshot taken by the game under a virtual X server, decoded.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3; }
    std::size_t Colours() const {
        std::set<unsigned> colours;
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 7) colours.insert(at(x, y)[0] << 16 | at(x, y)[1] << 8 | at(x, y)[2]);
        return colours.size();
    }
};

bool HaveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1") == 0; }

void Screenshot(const fs::path& dir, const std::string& flags, int serverNumber, Picture& out,
                const std::string& game = Game()) {
    const fs::path png = dir / "shot.png";
    // The software GL driver leaks a little at exit and unloads itself, so
    // its leak reports carry no usable stack; the game's own code is checked
    // for leaks by the headless tests. Each test starts looking for a free
    // display at its own number so parallel runs do not race for one.
    const Result r = RunCommand("ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -n " + std::to_string(serverNumber) +
                                    " -s '-screen 0 1280x1280x24' " + game + " " + flags + " --screenshot '" +
                                    png.string() + "' --data-dir '" + dir.string() + "'",
                                dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("draw calls"), std::string::npos) << r.err;
    int n = 0;
    unsigned char* px = stbi_load(png.c_str(), &out.w, &out.h, &n, 3);
    ASSERT_NE(px, nullptr) << "not a PNG: " << png;
    out.rgb.assign(px, px + static_cast<std::size_t>(out.w) * out.h * 3);
    stbi_image_free(px);
}

// The HUD of a match under way, `scale` screen pixels per canvas unit: the
// dark top bar across the top corners, the white timer in its middle, and
// the stick's light knob resting at the bottom centre over the floor.
void ExpectHud(const Picture& p, float scale) {
    for (int x : {3, p.w - 4}) {
        const unsigned char* c = p.at(x, 3);
        EXPECT_TRUE(c[0] < 70 && c[1] < 70 && c[2] < 80) << "top bar at x " << x;
    }
    int white = 0;
    const int timerRow = static_cast<int>(50 * scale);
    for (int x = p.w / 2 - static_cast<int>(90 * scale); x < p.w / 2 + static_cast<int>(90 * scale); ++x)
        white += p.at(x, timerRow)[0] > 230 && p.at(x, timerRow)[1] > 230 && p.at(x, timerRow)[2] > 230;
    EXPECT_GT(white, 4) << "the timer's digits";
    const unsigned char* knob = p.at(p.w / 2, p.h - 1 - static_cast<int>(230 * scale));
    EXPECT_TRUE(knob[0] > 220 && knob[1] > 215 && knob[2] > 205) << int(knob[0]) << " " << int(knob[1]) << " " << int(knob[2]);
}

#define SKIP_WITHOUT_XVFB() \
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run (packages xvfb, xauth) is not installed: no virtual display to draw on"

}  // namespace

TEST_F(WindowMode, WithoutADisplayItSaysSoAndPointsToHeadless) {
    const Result r =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + Game() + " --data-dir '" + dir.string() + "'", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

// The window and its OpenGL device live in a module the game loads when it
// opens a window: a headless run loads none of GLFW, libepoxy, the X
// libraries or the module (nor fmt's library, nor Bullet's when the game is
// built with Bullet inside), and a game without its module says so.
TEST_F(WindowMode, OnlyAWindowLoadsTheWindowBackEnd) {
    const Result headless =
        RunCommand("LD_DEBUG=files " + Game() + " --headless --seconds 0.1 --data-dir '" + dir.string() + "'", dir);
    ASSERT_EQ(headless.status, 0) << headless.err;
    ASSERT_NE(headless.err.find("libstdc++"), std::string::npos) << "the loader's trace of what it loads";
    std::vector<const char*> unused{"libglfw", "libepoxy", "libX11", "libturfstack_gl", "libfmt"};
#ifdef TURFSTACK_BULLET_BUILT_IN
    unused.insert(unused.end(), {"libBullet", "libLinearMath"});
#endif
    for (const char* lib : unused)
        EXPECT_EQ(headless.err.find(lib), std::string::npos) << lib << " loaded by a headless run";

    fs::copy_file(TURFSTACK_GAME_BINARY, dir / "turfstack");
    const Result lone = RunCommand("DISPLAY=:999 '" + (dir / "turfstack").string() + "' --assets '" +
                                       TURFSTACK_ASSET_DIR + "' --data-dir '" + dir.string() + "'",
                                   dir);
    EXPECT_EQ(lone.status, 2);
    EXPECT_NE(lone.err.find((dir / "libturfstack_gl.so").string()), std::string::npos) << lone.err;
    EXPECT_NE(lone.err.find("--headless"), std::string::npos) << lone.err;
    EXPECT_EQ(std::count(lone.err.begin(), lone.err.end(), '\n'), 1) << lone.err;
}

TEST_F(WindowMode, AnInstalledGameFindsItsWindowBackEnd) {
    SKIP_WITHOUT_XVFB();
    const fs::path prefix = dir / "prefix";
    const Result install = RunCommand(std::string("'") + TURFSTACK_CMAKE + "' --install '" + TURFSTACK_BUILD_DIR +
                                          "' --prefix '" + prefix.string() + "'",
                                      dir);
    ASSERT_EQ(install.status, 0) << install.err;
    Picture p;
    const fs::path installed = prefix / "bin" / "turfstack";
    Screenshot(dir, "--frames 2 --window 360x640", 280, p, std::string("'") + installed.string() + "'");
    EXPECT_EQ(p.w, 360);
    EXPECT_GT(p.Colours(), 4u);
}

TEST_F(WindowMode, AMissingShaderFileIsNamedOnOneLine) {
    fs::create_directories(dir / "assets" / "shaders");
    const Result r = RunCommand(Game() + " --assets '" + (dir / "assets").string() + "' --data-dir '" + dir.string() + "'", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find((dir / "assets" / "shaders" / "diffuse.vert").string()), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// The demo scene under software GL: the player's territory fills the middle
// of the picture, the sky shows in the top corners beyond the arena's rim,
// the overlay's button is drawn over the floor.
TEST_F(WindowMode, DemoScreenshotShowsTheSceneAndTheOverlay) {
    SKIP_WITHOUT_XVFB();
    Picture p;
    Screenshot(dir, "--demo --frames 10", 120, p);
    if (HasFatalFailure()) return;
    EXPECT_EQ(p.w, 720);
    EXPECT_EQ(p.h, 1280);
    // The camera's background colour (0.53, 0.78, 0.92) in both top corners.
    for (int x : {4, p.w - 5}) EXPECT_TRUE(Near(p.at(x, 4), 135, 199, 235, 2)) << "sky at x " << x;
    // The arena's light floor at the bottom.
    const unsigned char* floor = p.at(p.w / 2, p.h - 10);
    EXPECT_TRUE(floor[0] > 170 && floor[1] > 170 && floor[2] > 150 && !Near(floor, 135, 199, 235, 20));
    // The orange Jump button, 110 px up from the bottom, 96 tall.
    EXPECT_TRUE(Near(p.at(p.w / 2 - 120, p.h - 158), 255, 140, 64, 3));

    // Mostly the player's blue around the middle (the runner stands in it).
    int blue = 0, total = 0;
    for (int y = p.h / 2 - 150; y < p.h / 2 + 50; y += 2)
        for (int x = p.w / 2 - 150; x < p.w / 2 + 150; x += 2, ++total) {
            const unsigned char* c = p.at(x, y);
            if (c[2] > 200 && c[2] > c[0] + 120 && c[2] > c[1] + 40) ++blue;
        }
    EXPECT_GT(blue, total / 2) << blue << " of " << total;
    EXPECT_GT(p.Colours(), 50u) << "not a flat fill";
}

// A match in a window draws a picture too (its look is the game's to set).
TEST_F(WindowMode, MatchScreenshotIsAPicture) {
    SKIP_WITHOUT_XVFB();
    Picture p;
    Screenshot(dir, "--start --frames 30 --window 360x640", 160, p);
    if (HasFatalFailure()) return;
    EXPECT_EQ(p.w, 360);
    EXPECT_EQ(p.h, 640);
    EXPECT_GT(p.Colours(), 50u);
    ExpectHud(p, 0.5f);
}

// The same in landscape, on a wide window: the HUD is laid out for a
// sideways screen at full size.
TEST_F(WindowMode, LandscapeMatchScreenshotShowsTheHud) {
    SKIP_WITHOUT_XVFB();
    Picture p;
    Screenshot(dir, "--start --frames 30 --window 1280x640", 170, p);
    if (HasFatalFailure()) return;
    EXPECT_EQ(p.w, 1280);
    EXPECT_EQ(p.h, 640);
    ExpectHud(p, 640.f / 720.f);
}

// A landscape match: the enemies spawn far from the player, out of the
// camera's view, and each gets its arrow on the overlay, centred on a line
// 70 pixels in from an edge and tinted in its colour.
TEST_F(WindowMode, OffScreenEnemiesShowArrowsAtTheScreenBorder) {
    SKIP_WITHOUT_XVFB();
    std::ifstream in(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    const auto scene = nlohmann::json::parse(in);
    Picture p;
    Screenshot(dir, "--start --frames 20 --window 1280x720", 200, p);
    if (HasFatalFailure()) return;
    ASSERT_EQ(p.w, 1280);
    ASSERT_EQ(p.h, 720);

    // Rows of the picture run from the top; the overlay's y from the bottom.
    auto matches = [&](int x, int y, const int rgb[3]) {
        return x >= 0 && y >= 0 && x < p.w && y < p.h && Near(p.at(x, p.h - 1 - y), rgb[0], rgb[1], rgb[2], 3);
    };
    // A solid patch of the colour, smaller than an arrow both ways (a
    // leaderboard row in the same colour is far wider).
    auto arrowAt = [&](int x, int y, const int rgb[3]) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (!matches(x + dx, y + dy, rgb)) return false;
        int across = 0, along = 0;
        while (matches(x + across, y, rgb) || matches(x - across, y, rgb)) ++across;
        while (matches(x, y + along, rgb) || matches(x, y - along, rgb)) ++along;
        return across < 40 && along < 40;
    };
    int withArrow = 0;
    for (const auto& hex : scene["enemies"]["colors"]) {
        const std::string h = hex.get<std::string>();
        const int rgb[3] = {std::stoi(h.substr(1, 2), nullptr, 16), std::stoi(h.substr(3, 2), nullptr, 16),
                            std::stoi(h.substr(5, 2), nullptr, 16)};
        bool found = false;
        for (int t = 70; t <= 1210 && !found; ++t) {
            if (t <= 650) found = arrowAt(70, t, rgb) || arrowAt(1210, t, rgb);
            found = found || arrowAt(t, 70, rgb) || arrowAt(t, 650, rgb);
        }
        withArrow += found;
    }
    // Spawned at least 20 from the player, the enemies all start out of
    // view; some may have run into it by the time of the picture.
    const int colours = static_cast<int>(scene["enemies"]["colors"].size());
    EXPECT_GE(withArrow, (colours + 1) / 2) << "enemy colours with an arrow at the border, of " << colours;
}

// After a reload (the desktop's restart key on frame 20) the next match
// starts at once: its start page, and everything else the new scene hides
// on its first frame, must never be drawn. The picture of the reload is the
// playing arena, as a later frame of the same match shows it, not the
// darkened start page of a fresh run.
TEST_F(WindowMode, AfterAReloadTheStartPageIsNeverDrawn) {
    SKIP_WITHOUT_XVFB();
    Picture reload, playing, startPage;
    Screenshot(dir, "--start --restart-at 20 --frames 20 --window 360x640", 240, reload);
    if (HasFatalFailure()) return;
    Screenshot(dir, "--start --restart-at 20 --frames 24 --window 360x640", 250, playing);
    if (HasFatalFailure()) return;
    Screenshot(dir, "--frames 1 --window 360x640", 260, startPage);
    if (HasFatalFailure()) return;
    // The bottom of the screen: floor or sky, under no HUD element.
    int same = 0, darkened = 0, total = 0;
    for (int y = 560; y < 636; y += 5)
        for (int x = 10; x < 350; x += 20, ++total) {
            const unsigned char* r = reload.at(x, y);
            same += Near(r, playing.at(x, y)[0], playing.at(x, y)[1], playing.at(x, y)[2], 12);
            darkened += r[0] + r[1] + r[2] + 60 < playing.at(x, y)[0] + playing.at(x, y)[1] + playing.at(x, y)[2];
        }
    EXPECT_GT(same, total * 9 / 10) << same << " of " << total << " like the match a few frames on";
    EXPECT_EQ(darkened, 0);
    // The start page itself does darken that strip, so the check can see it.
    const unsigned char* a = startPage.at(180, 620);
    const unsigned char* b = playing.at(180, 620);
    EXPECT_GT(b[0] + b[1] + b[2], a[0] + a[1] + a[2] + 60);
}
