#pragma once
// The bot arena: many headless autopilot matches over consecutive seeds,
// spread over worker processes, summed up for balancing.
//
//   turfstack arena --matches N [--jobs J] [--seconds S] [--seed-from K]
//                   [--assets DIR] [--out DIR] [--level L]
//
// Every match runs in a process of its own, forked from the runner before
// anything of the game exists there, so each starts from the same state and
// its result depends on its seed alone, never on the worker count or on the
// matches that ran before it. The runner never reads or writes the player's
// settings: every match starts at level L (default 1) with no stored best.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/arena_summary.h"

namespace app {

struct ArenaOptions {
    int matches = 0;
    int jobs = 0;        // 0: one per core
    double seconds = 0;  // 0: until the match ends (at most an hour of game time)
    std::uint64_t seedFrom = 1;
    std::string assetDir;
    std::string outDir;
    int level = 1;
};

// True when argv names the arena ("turfstack arena ...").
bool IsArenaCommand(int argc, char** argv);
// As app::Parse, for the arena's own command line.
std::optional<int> ParseArena(int argc, char** argv, ArenaOptions& out);
int RunArena(const ArenaOptions& opts);

// Plays the matches over worker processes (opts.jobs), filling `results`
// in seed order; false with one line in `error` when workers cannot run.
bool PlayArenaMatches(const ArenaOptions& opts, bool showProgress, std::vector<ArenaMatch>& results,
                      double& wallSeconds, std::string& error);

// Plays one arena match here, in this process.
ArenaMatch PlayArenaMatch(const ArenaOptions& opts, std::uint64_t seed);

}  // namespace app
