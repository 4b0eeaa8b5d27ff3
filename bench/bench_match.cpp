// Whole-game benchmarks: how much faster than real time a headless
// autopilot match runs from its start, and the cost of the frame in which a
// large territory captures land (splice, triangulation, mesh, collider,
// edge markers, percent).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <variant>

#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui_system.h"
#include "game/control/player_movement.h"
#include "game/match/game_manager.h"
#include "game/scene/game_scene.h"

namespace {

using namespace engine;
using namespace Kestrelbay::Gameplay;

SceneSettings Settings() {
    auto r = LoadSceneSettings(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    return std::get<SceneSettings>(r);
}

struct Match {
    std::unique_ptr<Engine> eng;
    explicit Match(bool autopilot) {
        EngineServices services;
        services.random = std::make_unique<Random>(1);
        eng = std::make_unique<Engine>(std::move(services));
        eng->AddSystem(std::make_unique<PhysicsWorld>());
        eng->AddSystem(std::make_unique<UiSystem>());
        GameSceneOptions o;
        o.autopilot = autopilot;
        RegisterGameScene(eng->scene(), Settings(), o);
        eng->scene().LoadSceneNow(kGameSceneName);
    }
    ~Match() { GameManager::gm.reset(); }
};

// The first ten seconds of a match after the start page is tapped, with
// frames of 1/60 s. The counter is game seconds per real second.
void BM_AutopilotMatchStart(benchmark::State& state) {
    double gameSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Match m(true);
        state.ResumeTiming();
        for (int f = 0; f < 600; ++f) m.eng->RunFrame(1.0 / 60);
        gameSeconds += 10;
        state.PauseTiming();
        {
            Match* dying = &m;
            (void)dying;
        }
        state.ResumeTiming();
    }
    state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutopilotMatchStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A territory of n points and a 60-point loop that leaves it and comes
// back: DeformCharacterArea and the rebuild it ends with, the end of the
// frame that destroys the old edge markers, and the physics update that
// takes in the new territory shape and markers. Shape 0 is a wavy circle
// (40 smooth lobes, hard for ear clipping: long runs of nearly collinear
// points), shape 1 a circle with a random ragged edge. The loop starts and
// ends just outside, as a trail does. Counters: microseconds of each of the
// three parts, and the mean, 99th percentile and worst of the whole frame.
// The whole frame is timed on the thread's own processor clock: on a shared
// machine, the time the thread spends switched out for other programs would
// otherwise decide the worst frame. Goal: the worst 10k-point capture frame
// within 1.67 ms.
constexpr double kCaptureFrameGoalUs = 1670;

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::map<std::string, double> g_worstCaptureUs;  // per case, for the goal line

void BM_CaptureFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool ragged = state.range(1) == 1;
    Random noise(7);
    Match m(false);
    for (int f = 0; f < 5; ++f) m.eng->RunFrame(1.0 / 60);
    auto* player = m.eng->scene().FindObjectOfType<PlayerMovement>();
    std::vector<Vec3> territory;
    for (int i = 0; i < n; ++i) {
        float a = -2 * math::kPi * i / n;  // clockwise from above
        float r = ragged ? 10 + 0.4f * (noise.Value() - 0.5f) : 10 + 0.3f * std::sin(a * 40);
        territory.emplace_back(r * std::sin(a), 0, r * std::cos(a));
    }
    std::vector<Vec3> loop;
    for (int i = 0; i < 60; ++i) {
        float a = 0.3f * i / 59.f;
        float r = 10.6f + 2.4f * std::sin(math::kPi * i / 59.f);
        loop.emplace_back(r * std::sin(a), 0, r * std::cos(a));
    }
    using Clock = std::chrono::steady_clock;
    double parts[3] = {0, 0, 0};
    auto add = [&](int part, Clock::time_point from, Clock::time_point to) {
        parts[part] += std::chrono::duration<double, std::micro>(to - from).count();
    };
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        // The territory as it stood before the capture, mesh and all.
        player->SetAreaVertices(territory);
        player->UpdateArea();
        m.eng->scene().EndOfFrame();
        PhysicsWorld::Current()->SyncTransforms();
        state.ResumeTiming();
        const double cpu0 = ThreadSeconds();
        const auto t0 = Clock::now();
        GameManager::DeformCharacterArea(*player, loop);
        const auto t1 = Clock::now();
        m.eng->scene().EndOfFrame();
        const auto t2 = Clock::now();
        PhysicsWorld::Current()->SyncTransforms();
        const auto t3 = Clock::now();
        frames.push_back((ThreadSeconds() - cpu0) * 1e6);
        add(0, t0, t1);
        add(1, t1, t2);
        add(2, t2, t3);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(player->AreaVertices().size());
    state.counters["capture_us"] = parts[0] / iterations;
    state.counters["destroy_us"] = parts[1] / iterations;
    state.counters["physics_us"] = parts[2] / iterations;
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        double sum = 0;
        for (double f : frames) sum += f;
        const std::size_t p99 = std::min(frames.size() - 1, static_cast<std::size_t>(0.99 * frames.size()));
        state.counters["mean_us"] = sum / frames.size();
        state.counters["p99_us"] = frames[p99];
        state.counters["worst_us"] = frames.back();
        // The last run, the one Google Benchmark reports, has the most
        // iterations.
        g_worstCaptureUs[std::to_string(n) + (ragged ? " ragged" : " wavy")] = frames.back();

    }
}
BENCHMARK(BM_CaptureFrame)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, worst] : g_worstCaptureUs) {
        if (name.rfind("10000", 0) != 0) continue;
        std::printf("capture frame, %s points: worst %.0f us, goal %.0f us: %s\n", name.c_str(), worst,
                    kCaptureFrameGoalUs, worst <= kCaptureFrameGoalUs ? "met" : "over");
    }
    return 0;
}
