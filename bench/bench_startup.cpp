// Start-up: the whole process of a one-frame headless run (the dynamic
// linker, the command line, fonts, settings, the scene and its first frame,
// the report, the exit), and the reload of a match scene inside a running
// game, which every level change pays.
//
// The process is timed by the processor time the kernel counts for it (user
// and system, as `perf stat` calls task-clock) and its page faults; the goal
// line compares the median with 10 ms.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_system.h"
#include "game/match/game_manager.h"
#include "game/scene/game_scene.h"

extern char** environ;

namespace {

using namespace engine;
using namespace Kestrelbay::Gameplay;

constexpr double kGoalMs = 10;

struct ProcessCost {
    double cpuMs = 0;
    long faults = 0;
};

// Runs the game once with `args`, its output thrown away.
ProcessCost RunGame(const std::vector<std::string>& args) {
    std::vector<std::string> all{TURFSTACK_GAME_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ProcessCost cost;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        cost.cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-3;
        cost.faults = ru.ru_minflt + ru.ru_majflt;
    }
    posix_spawn_file_actions_destroy(&files);
    return cost;
}

std::vector<double> g_oneFrameMs;

void ProcessBench(benchmark::State& state, const std::vector<std::string>& args, std::vector<double>* keep) {
    const auto data = std::filesystem::temp_directory_path() / ("turfstack-bench-start-" + std::to_string(getpid()));
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--data-dir", data.string()});
    RunGame(all);  // the files it reads into the page cache
    std::vector<double> ms;
    double faults = 0;
    for (auto _ : state) {
        const ProcessCost c = RunGame(all);
        ms.push_back(c.cpuMs);
        faults += static_cast<double>(c.faults);
    }
    std::filesystem::remove_all(data);
    std::sort(ms.begin(), ms.end());
    state.counters["cpu_ms_median"] = ms[ms.size() / 2];
    state.counters["cpu_ms_min"] = ms.front();
    state.counters["page_faults"] = faults / static_cast<double>(ms.size());
    if (keep) *keep = ms;
}

// The run the goal is about: one frame of 1/60 s, headless.
void BM_OneFrameHeadlessRun(benchmark::State& state) {
    ProcessBench(state, {"--headless", "--seconds", "0.0167"}, &g_oneFrameMs);
}
BENCHMARK(BM_OneFrameHeadlessRun)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// What every run pays before the game: the dynamic linker and the command
// line.
void BM_Version(benchmark::State& state) { ProcessBench(state, {"--version"}, nullptr); }
BENCHMARK(BM_Version)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// A level reload inside a running game: the match scene torn down and built
// again, and the frame that runs its first-frame steps.
void BM_MatchSceneReload(benchmark::State& state) {
    auto loaded = LoadSceneSettings(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    const SceneSettings settings = std::get<SceneSettings>(loaded);
    EngineServices services;
    services.random = std::make_unique<Random>(1);
    auto eng = std::make_unique<Engine>(std::move(services));
    eng->AddSystem(std::make_unique<PhysicsWorld>());
    eng->AddSystem(std::make_unique<UiSystem>());
    RegisterGameScene(eng->scene(), settings, GameSceneOptions{});
    eng->scene().LoadSceneNow(kGameSceneName);
    eng->RunFrame(1.0 / 60);
    for (auto _ : state) {
        eng->scene().LoadSceneNow(kGameSceneName);
        eng->RunFrame(1.0 / 60);
    }
    GameManager::gm.reset();
}
BENCHMARK(BM_MatchSceneReload)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_oneFrameMs.empty()) {
        const double median = g_oneFrameMs[g_oneFrameMs.size() / 2];
        std::printf("one-frame headless run: median %.2f ms of processor time, goal %.0f ms: %s\n", median, kGoalMs,
                    median <= kGoalMs ? "met" : "missed");
    }
    return 0;
}
