// Bot arena benchmark: how the arena scales over worker processes, and how
// long a thousand matches of the full game take.
//
//   bench_arena [--matches M] [--jobs 1,2,4,8] [--thousand N]
//
// The same M seeds are played with each worker count; the table gives the
// wall time, matches per second, the speed-up over one worker and the
// efficiency (speed-up / workers). Then N matches (default 1000) run with
// one worker per core. Figures are whole wall-clock times on a machine that
// may be shared: read them with that in mind.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/arena.h"
#include "engine/platform/log.h"
#include "engine/ui/font.h"

namespace {

double ChildCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Plays the matches; `cpu` is the processor time the workers used.
bool Play(int matches, int jobs, double& wall, double& simulated, double& cpu) {
    const double cpuBefore = ChildCpuSeconds();
    app::ArenaOptions o;
    o.matches = matches;
    o.jobs = jobs;
    std::vector<app::ArenaMatch> results;
    std::string error;
    if (!app::PlayArenaMatches(o, false, results, wall, error)) {
        std::fprintf(stderr, "bench_arena: %s\n", error.c_str());
        return false;
    }
    simulated = 0;
    for (const auto& m : results) {
        if (!m.ok) {
            std::fprintf(stderr, "bench_arena: seed %llu failed: %s\n", (unsigned long long)m.seed,
                         m.failure.c_str());
            return false;
        }
        simulated += m.simulatedSeconds;
    }
    cpu = ChildCpuSeconds() - cpuBefore;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 48, thousand = 1000;
    std::vector<int> jobs{1, 2, 4, 8};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--matches")) {
            matches = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--thousand")) {
            thousand = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--jobs")) {
            jobs.clear();
            std::stringstream ss(argv[i + 1]);
            for (std::string j; std::getline(ss, j, ',');) jobs.push_back(std::atoi(j.c_str()));
        }
    }
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    if (std::string problem = engine::Font::CheckDefaultFonts(); !problem.empty()) {
        std::fprintf(stderr, "bench_arena: %s\n", problem.c_str());
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("arena scaling: %d matches (seeds 1..%d) per row, %u cores\n", matches, matches, cores);
    std::printf("%8s %10s %10s %10s %10s %12s %12s\n", "workers", "wall s", "matches/s", "speed-up",
                "efficiency", "sim s/wall s", "cpu s/match");
    double base = 0;
    for (int j : jobs) {
        double wall = 0, sim = 0, cpu = 0;
        if (!Play(matches, j, wall, sim, cpu)) return 1;
        if (base == 0) base = wall * j / (jobs.front());
        const double speedUp = base / wall;
        std::printf("%8d %10.2f %10.1f %10.2f %9.0f%% %12.0f %12.3f\n", j, wall, matches / wall, speedUp,
                    100 * speedUp / j, sim / wall, cpu / matches);
        std::fflush(stdout);
    }
    if (thousand > 0) {
        double wall = 0, sim = 0, cpu = 0;
        if (!Play(thousand, static_cast<int>(cores), wall, sim, cpu)) return 1;
        std::printf(
            "%d matches of the full game with %u workers: %.1f s (goal: at most 60 s), %.0f simulated "
            "seconds per wall second; the workers used %.0f processor seconds, %.1f s of all %u cores\n",
            thousand, cores, wall, sim / wall, cpu, cpu / cores, cores);
    }
    return 0;
}
