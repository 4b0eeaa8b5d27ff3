#pragma once
// What the bot arena makes of its matches: the player's rank, areas by
// rank, deaths by cause, kills, captures, match length and speed, as a
// table for the terminal and as JSON.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace app {

// Where a character died on the arena (world x, z).
struct DeathSpot {
    float x = 0, z = 0;
    bool player = false;
};

// One finished arena match: the headless report and what the runner saw.
struct ArenaMatch {
    std::uint64_t seed = 0;
    bool ok = false;  // false: the match's worker failed (see `failure`)
    std::string failure;
    nlohmann::json report;  // the headless report
    std::vector<DeathSpot> deaths;
    double simulatedSeconds = 0;
    float arenaRadius = 0;
};

struct Spread {
    double mean = 0, median = 0, p10 = 0, p90 = 0;
    int count = 0;
};
// Mean, median and the 10th and 90th percentiles (linear between ranks).
Spread SpreadOf(std::vector<double> values);

struct ArenaRun {
    std::uint64_t seedFrom = 1;
    int level = 1;
    int jobs = 1;
    double wallSeconds = 0;
};

// The summary as JSON (summary.json); matches in seed order.
nlohmann::json Summarise(const std::vector<ArenaMatch>& matches, const ArenaRun& run);
// The same summary as a table for people.
std::string SummaryTable(const nlohmann::json& summary);

}  // namespace app
