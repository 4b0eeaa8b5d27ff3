#include "app/browser_loop.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <emscripten/emscripten.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/game_session.h"
#include "engine/platform/browser_storage.h"
#include "engine/platform/log.h"
#include "engine/render/browser_window.h"
#include "engine/render/gpu_device.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "game/control/player_movement.h"

namespace app {

namespace {

// Longest game step one animation frame may ask for: after a stall (a
// slow phone, a debugger) the game slows down instead of jumping ahead.
constexpr double kMaxFrameSeconds = 0.1;
constexpr std::size_t kKeptFrameTimes = 3600;

struct BrowserGame {
    std::unique_ptr<engine::BrowserWindow> window;
    std::unique_ptr<GameSession> session;
    engine::Renderer* renderer = nullptr;
    double last = 0;
    int frames = 0;
    bool resume = true;  // the next frame starts the clock afresh
    bool sampleAsked = false;
    int sampledColours = -1;
    std::vector<double> workMs, intervalMs;  // the most recent frames
    std::string text;                         // what the last hook call returned
};

BrowserGame* g_game = nullptr;

void Fail(const std::string& message) {
    engine::Log::Error(message);
    EM_ASM(
        {
            if (Module.turfstackFail) Module.turfstackFail(UTF8ToString($0));
        },
        message.c_str());
}

// Distinct colours among every fourth pixel of every fourth row.
int DistinctColours(const std::vector<std::uint8_t>& rgba, int w, int h) {
    std::unordered_set<std::uint32_t> seen;
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
            const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            seen.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    return static_cast<int>(seen.size());
}

void Keep(std::vector<double>& v, double x) {
    if (v.size() >= kKeptFrameTimes) v.erase(v.begin(), v.begin() + static_cast<long>(v.size() / 2));
    v.push_back(x);
}

nlohmann::json Summary(std::vector<double> v) {
    if (v.empty()) return nullptr;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))]; };
    auto r = [](double x) { return std::round(x * 1000) / 1000; };
    return {{"mean", r(sum / v.size())}, {"p50", r(at(0.5))}, {"p95", r(at(0.95))}, {"max", r(v.back())}};
}

void Frame() {
    BrowserGame& g = *g_game;
    engine::Engine& eng = g.session->engine();
    g.window->PollEvents(eng.input());
    int fw = 0, fh = 0;
    g.window->FramebufferSize(fw, fh);
    const bool visible = fw > 0 && fh > 0;
    if (!visible) {
        // Hidden: the browser gives few or no frames; the game waits for it.
        g.resume = true;
        return;
    }
    if (fw != engine::Screen::width() || fh != engine::Screen::height()) engine::Screen::SetSize(fw, fh);

    const double now = g.window->Now();
    const double interval = now - g.last;
    const double dt = g.resume ? 1.0 / 60.0 : std::min(interval, kMaxFrameSeconds);
    if (!g.resume) Keep(g.intervalMs, interval * 1000);
    g.resume = false;
    g.last = now;

    eng.SetRenderEnabled(true);
    const double start = emscripten_get_now();
    g.session->Frame(dt);
    Keep(g.workMs, emscripten_get_now() - start);
    ++g.frames;

    if (g.sampleAsked) {
        // Read back before the frame callback returns: afterwards the
        // browser may already have cleared the picture.
        g.sampleAsked = false;
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0;
        g.sampledColours = g.renderer->ReadPixels(pixels, w, h) ? DistinctColours(pixels, w, h) : 0;
    }
    if (g.frames == 1)
        EM_ASM({
            if (Module.turfstackFirstFrame) Module.turfstackFirstFrame();
        });
}

}  // namespace

int RunBrowser(Options opts) {
    if (opts.assetDir.empty()) opts.assetDir = "/assets";
    if (opts.dataDir.empty()) opts.dataDir = "/data";
    engine::Shader::SetDirectory(std::filesystem::path(opts.assetDir) / "shaders");
    std::filesystem::path missing;
    auto sources = engine::LoadShaderSources(&missing);
    if (!sources) {
        Fail("The game's files did not load completely (" + missing.string() + " is missing). Reload the page to try again.");
        return 2;
    }

    auto game = std::make_unique<BrowserGame>();
    engine::BrowserWindowResult opened = engine::OpenBrowserWindow();
    if (!opened.window) {
        Fail(opened.message);
        return 2;
    }
    game->window = std::move(opened.window);
    int fw = 0, fh = 0;
    game->window->FramebufferSize(fw, fh);
    if (fw > 0 && fh > 0) engine::Screen::SetSize(fw, fh);

    std::string error;
    auto addDrawing = [&](engine::Engine& eng, std::string& err) {
        game->renderer = &eng.AddSystem(std::make_unique<engine::Renderer>(engine::CreateGlDevice()));
        eng.SetRenderEnabled(true);
        return game->renderer->Initialise(*sources, err);
    };
    // The desktop's settings file, kept in the browser's storage.
    game->session = GameSession::Create(
        opts, error, addDrawing,
        std::make_unique<engine::BrowserSettingsStore>(std::filesystem::path(opts.dataDir) / "settings.json"));
    if (!game->session) {
        Fail("The game could not start: " + error);
        return 2;
    }
    // Going to the background may be the last the page sees of us (phones
    // end hidden pages): save now.
    game->window->onVisibility = [s = game->session.get()](bool hidden) {
        if (hidden) s->engine().settings().Flush();
    };
    g_game = game.release();
    emscripten_set_main_loop(Frame, 0, false);  // 0: on the browser's animation frames
    return 0;
}

}  // namespace app

// Hooks for the page and its tests.
extern "C" {

// The game's report as JSON (as the headless run prints it), with the
// player's heading in degrees (0 is +z, 90 is +x), the frames drawn, the
// game clock and the screen size in pixels.
EMSCRIPTEN_KEEPALIVE const char* turfstack_report() {
    using app::g_game;
    if (!g_game) return "null";
    nlohmann::json r = g_game->session->Report();
    const engine::Scene& scene = g_game->session->engine().scene();
    if (auto* p = scene.FindObjectOfType<PlayerMovement>(true); p && p->_model) {
        const engine::Vec3 f = p->_model->transform().forward();
        r["heading"] = std::round(std::atan2(f.x, f.z) * 180.0 / M_PI * 100) / 100;
    } else {
        r["heading"] = nullptr;
    }
    r["frames"] = g_game->frames;
    r["gameSeconds"] = std::round(g_game->session->engine().clock().time() * 1000) / 1000;
    r["screen"] = {engine::Screen::width(), engine::Screen::height()};
    g_game->text = r.dump();
    return g_game->text.c_str();
}

// Asks for the next frame's picture to be read back; turfstack_sampled_colours
// then gives the number of distinct colours in it (-1 until it is read).
EMSCRIPTEN_KEEPALIVE void turfstack_sample_frame() {
    if (!app::g_game) return;
    app::g_game->sampledColours = -1;
    app::g_game->sampleAsked = true;
}

EMSCRIPTEN_KEEPALIVE int turfstack_sampled_colours() { return app::g_game ? app::g_game->sampledColours : -1; }

// Frame times in milliseconds since the last reset: the game's own work per
// frame and the time between animation frames. reset != 0 starts afresh.
EMSCRIPTEN_KEEPALIVE const char* turfstack_frame_stats(int reset) {
    using app::g_game;
    if (!g_game) return "null";
    nlohmann::json r = {{"frames", g_game->workMs.size()},
                        {"workMs", app::Summary(g_game->workMs)},
                        {"intervalMs", app::Summary(g_game->intervalMs)},
                        {"screen", {engine::Screen::width(), engine::Screen::height()}}};
    if (reset) {
        g_game->workMs.clear();
        g_game->intervalMs.clear();
    }
    g_game->text = r.dump();
    return g_game->text.c_str();
}
}
