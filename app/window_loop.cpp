#include "app/window_loop.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "app/asset_dir.h"
#include "app/demo_scene.h"
#include "app/game_session.h"
#include "engine/platform/log.h"
#include "engine/render/frame_pacer.h"
#include "engine/render/gpu_device.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"
#include "engine/render/shader.h"
#include "engine/render/window.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"

namespace app {

namespace {
// Ctrl-C or a polite kill closes the window loop like the close button, so
// the run's recording is still written.
volatile std::sig_atomic_t g_stopRequested = 0;
void RequestStop(int) { g_stopRequested = 1; }
}  // namespace

int RunWindow(const Options& opts) {
    // Shader files first: a missing one is reported even without a display.
    std::string assetError;
    const std::filesystem::path assets = FindAssetDir(opts.assetDir, assetError);
    if (assets.empty()) {
        std::cerr << "turfstack: " << OneLine(assetError) << "\n";
        return 2;
    }
    engine::Shader::SetDirectory(assets / "shaders");
    std::filesystem::path missing;
    auto sources = engine::LoadShaderSources(&missing);
    if (!sources) {
        std::cerr << "turfstack: missing shader file " << OneLine(missing.string()) << "\n";
        return 2;
    }

    engine::WindowConfig config;
    config.width = opts.windowWidth;
    config.height = opts.windowHeight;
    if (!opts.replay.empty()) {
        // A replay is shown at the screen size it was played at; a bad
        // recording is refused before any window opens.
        std::string problem;
        auto replay = LoadReplay(opts.replay, assets / "scene.json", problem);
        if (!replay) {
            std::cerr << "turfstack: " << problem << "\n";
            return 2;
        }
        for (const engine::ReplayFrame& f : replay->replay.frames)
            if (f.screenWidth > 0 && f.screenHeight > 0) {
                config.width = f.screenWidth;
                config.height = f.screenHeight;
                break;
            }
    }
    engine::WindowOpenResult opened = engine::OpenWindow(config);
    if (!opened.window) {
        std::cerr << "turfstack: " << opened.message
                  << (opened.error == engine::WindowError::NoDisplay ? "; cannot open a window"
                                                                     : "")
                  << " (run with --headless to play without a window)\n";
        return 2;
    }
    // The window (and its GL context) outlives the engine and its renderer.
    engine::Window& window = *opened.window;

    int fw = 0, fh = 0;
    window.FramebufferSize(fw, fh);
    if (fw > 0 && fh > 0) engine::Screen::SetSize(fw, fh);

    // The renderer goes in after the UI (which fills the overlay it draws)
    // and before the scene is built.
    engine::Renderer* renderer = nullptr;
    std::string error;
    auto addDrawing = [&](engine::Engine& eng, std::string& err) {
        renderer = &eng.AddSystem(std::make_unique<engine::Renderer>(engine::CreateGlDevice()));
        eng.SetRenderEnabled(true);
        return renderer->Initialise(*sources, err);
    };
    std::unique_ptr<GameSession> session;
    std::unique_ptr<engine::Engine> demo;
    if (opts.demo)
        demo = CreateDemo(opts, error, addDrawing);
    else
        session = GameSession::Create(opts, error, addDrawing);
    if (!session && !demo) {
        std::cerr << "turfstack: " << OneLine(error) << "\n";
        return 2;
    }
    engine::Engine& eng = session ? session->engine() : *demo;

    const bool screenshot = !opts.screenshot.empty();
    engine::FramePacer pacer;
    double last = window.Now();
    int frames = 0;
    double replayDue = -1;  // when the next recorded frame is due
    bool replayReported = false;
    auto saveRecording = [&] {
        std::string problem;
        if (session && !session->SaveRecording(problem)) std::cerr << "turfstack: " << problem << "\n";
    };
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    while (!window.ShouldClose() && !g_stopRequested) {
        window.PollEvents(eng.input());
        window.FramebufferSize(fw, fh);
        // Minimised: the game goes on at the last good size, undrawn.
        const bool visible = fw > 0 && fh > 0;
        if (visible && !(session && session->replaying()) &&
            (fw != engine::Screen::width() || fh != engine::Screen::height()))
            engine::Screen::SetSize(fw, fh);
        window.SetSwapInterval(screenshot ? 0 : eng.clock().vSyncCount());

        const double now = window.Now();
        // Screenshots use a fixed frame time so the same run gives the same
        // picture. Real frame times are taken in whole microseconds, which
        // keeps recordings small and exact.
        const double dt =
            screenshot ? 1.0 / 60.0 : (frames == 0 ? 1.0 / 60.0 : std::round((now - last) * 1e6) / 1e6);
        last = now;
        const double replayFrame = session ? session->nextReplayFrameSeconds() : 0;
        eng.SetRenderEnabled(visible);
        if (session)
            session->Frame(dt);
        else
            eng.RunFrame(dt);
        ++frames;
        if (session && session->replayOver() && !replayReported) {
            replayReported = true;
            const std::string report = session->Report().dump();
            std::cout << report << std::endl;
            if (report != session->recordedReport())
                std::cerr << "turfstack: the replay went another way than the recorded run, which reported "
                          << session->recordedReport() << "\n";
        }

        // A frame that loaded a scene drew nothing: the picture comes from
        // the next one.
        if (screenshot && frames >= opts.frames && eng.frameDrawn()) {
            std::vector<std::uint8_t> pixels;
            int w = 0, h = 0;
            if (!visible || !renderer->ReadPixels(pixels, w, h)) {
                std::cerr << "turfstack: could not read the picture back from the window\n";
                return 1;
            }
            if (!engine::WritePng(opts.screenshot, w, h, pixels, &error)) {
                std::cerr << "turfstack: " << OneLine(error) << "\n";
                return 1;
            }
            const engine::RenderStats& s = renderer->stats();
            engine::Log::Info(fmt::format(
                "screenshot {} ({}x{}) after {} frames: {} draw calls, {} buffer uploads, {} texture uploads, "
                "{} instances",
                opts.screenshot, w, h, frames, s.drawCalls, s.bufferUploads, s.textureUploads, s.instances));
            return 0;
        }
        if (visible && eng.frameDrawn()) window.SwapBuffers();
        if (!screenshot && session && session->replaying() && replayFrame > 0) {
            // A replay keeps the recorded rhythm, uneven frames and all.
            const double t = window.Now();
            if (replayDue < 0 || t > replayDue + 0.25) replayDue = t;
            replayDue += replayFrame;
            if (replayDue > t) std::this_thread::sleep_for(std::chrono::duration<double>(replayDue - t));
        } else if (!screenshot) {
            // Pace to the target; with none, do not spin while nothing is shown.
            int target = eng.clock().targetFrameRate();
            if (target <= 0 && !visible) target = 30;
            const double wait = pacer.Wait(window.Now(), target);
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    saveRecording();
    return 0;
}

}  // namespace app
