#include "app/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>

namespace app {

std::optional<int> Parse(int argc, char** argv, Options& out) {
    CLI::App cli{"Turfstack: run, loop, capture. An arena game of territories and block columns."};
    // A flag given twice takes its last value (make play adds defaults in
    // front of the player's own).
    cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    cli.set_version_flag("--version", std::string("turfstack ") + TURFSTACK_VERSION);
    cli.add_flag("--headless", out.headless, "Run without a window: no GL, a fixed frame time, a JSON report at exit");
    cli.add_flag("--start", out.start, "Tap the start page at once");
    cli.add_flag("--autopilot", out.autopilot, "A bot steers the player with the on-screen stick (implies --start)");
    std::string seed;
    cli.add_option("--seed", seed, "Seed of the random source, a whole number 0..2^64-1 (default 1)");
    cli.add_option("--data-dir", out.dataDir, "Folder for the settings file (default $XDG_DATA_HOME/turfstack)");
    cli.add_option("--seconds", out.seconds, "Length of a headless run in game seconds (default 100)")
        ->check(CLI::Range(0.0, 86400.0));
    std::string window;
    cli.add_option("--window", window, "Window size WxH (default 720x1280)");
    cli.add_option("--screenshot", out.screenshot, "Render, write a PNG to this path and exit");
    cli.add_option("--frames", out.frames, "Frames to render before --screenshot (default 30)")
        ->check(CLI::Range(1, 100000));
    cli.add_flag("--demo", out.demo, "In a window: show the renderer's demo scene instead of a match");
    cli.add_flag("--fps", out.fps, "Show the frame-rate readout (a developer's tool, off in the shipped scene)");
    cli.add_option("--record", out.record, "Write what the run needs to be played again to this file");
    cli.add_option("--replay", out.replay, "Play a recorded run again (headless: print its report)");
    cli.add_option("--assets", out.assetDir, "Folder of the game's assets (default: the built-in one)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << cli.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << "turfstack " << TURFSTACK_VERSION << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (auto nl = what.find('\n'); nl != std::string::npos) what.resize(nl);
        std::cerr << "turfstack: " << what << " (see --help)\n";
        return 2;
    }
    out.seedGiven = cli.count("--seed") > 0;
    if (out.seedGiven) {
        static const std::regex digits(R"(\d{1,20})");
        errno = 0;
        char* end = nullptr;
        unsigned long long v = std::regex_match(seed, digits) ? std::strtoull(seed.c_str(), &end, 10) : 0;
        if (!std::regex_match(seed, digits) || errno == ERANGE) {
            std::cerr << "turfstack: --seed: expected a whole number from 0 to 18446744073709551615, got '" << seed
                      << "'\n";
            return 2;
        }
        out.seed = v;
    }
    if (!window.empty()) {
        static const std::regex re(R"((\d{2,5})x(\d{2,5}))");
        std::smatch m;
        if (!std::regex_match(window, m, re)) {
            std::cerr << "turfstack: --window: expected WxH such as 720x1280, got '" << window << "'\n";
            return 2;
        }
        out.windowWidth = std::stoi(m[1]);
        out.windowHeight = std::stoi(m[2]);
        if (out.windowWidth < 64 || out.windowHeight < 64 || out.windowWidth > 16384 || out.windowHeight > 16384) {
            std::cerr << "turfstack: --window: each side must be between 64 and 16384 pixels\n";
            return 2;
        }
    }
    // A replay brings its own seed and set-up.
    if (!out.replay.empty())
        for (const char* flag : {"--seed", "--start", "--autopilot", "--seconds", "--record", "--demo", "--fps"})
            if (cli.count(flag) > 0) {
                std::cerr << "turfstack: " << flag << " cannot be used with --replay: the recording sets the run up\n";
                return 2;
            }
    if (out.autopilot) out.start = true;
    return std::nullopt;
}

}  // namespace app
