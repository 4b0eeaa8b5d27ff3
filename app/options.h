#pragma once
// The command line of the turfstack executable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct Options {
    bool headless = false;
    bool start = false;      // tap the start page at once
    bool autopilot = false;  // a bot steers the player
    bool verbose = false;    // also log the desktop stand-ins (haptics, publisher)
    std::uint64_t seed = 1;
    bool seedGiven = false;
    std::string dataDir;     // empty: the default data folder
    double seconds = 100;    // length of a headless run in game time
    int windowWidth = 720, windowHeight = 1280;
    std::string screenshot;  // write a PNG after `frames` frames and exit
    int frames = 30;
    bool demo = false;       // the window shows the renderer's demo scene, not the game
    std::string assetDir;    // empty: found from the binary's place (see asset_dir.h)
    bool fps = false;        // show the frame-rate readout whatever the scene file says
    std::string record;      // write the run's recording here
    std::string replay;      // play this recording instead of a new run
    int restartAt = 0;       // press the restart key R on this frame (0: never)
};

// Parses argv. On --help/--version prints and returns an exit status of 0;
// on a bad flag or value prints one line to stderr and returns 2. Otherwise
// returns nullopt and fills `out`.
std::optional<int> Parse(int argc, char** argv, Options& out);

// `text` with line breaks and other control characters written as escapes
// (\n, \t, \x01), so that an error naming a value stays on one line.
std::string OneLine(std::string_view text);

}  // namespace app
