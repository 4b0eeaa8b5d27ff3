// A match with the full roster of enemies: how much faster than real time
// it runs at its start and late in the match, and the wall time of single
// frames over a whole match (mean, 99th percentile, worst), with the frames
// in which characters capture land counted apart; and the cost of one
// death's burst of reward blocks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <variant>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui_system.h"
#include "game/match/game_manager.h"
#include "game/blocks/stack_container.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"
#include "game/scene/game_scene.h"
#include "game/territory/character.h"

namespace {

using namespace engine;
using namespace Kestrelbay::Gameplay;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60;
// A seed whose autopilot lives through the whole match.
constexpr std::uint64_t kSeed = 4;

struct Match {
    std::unique_ptr<Engine> eng;
    explicit Match(std::uint64_t seed, bool start = true) {
        auto loaded = LoadSceneSettings(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
        EngineServices services;
        services.random = std::make_unique<Random>(seed);
        eng = std::make_unique<Engine>(std::move(services));
        eng->AddSystem(std::make_unique<PhysicsWorld>());
        eng->AddSystem(std::make_unique<UiSystem>());
        GameSceneOptions o;
        o.autopilot = start;
        RegisterGameScene(eng->scene(), std::get<SceneSettings>(loaded), o);
        eng->scene().LoadSceneNow(kGameSceneName);
    }
    ~Match() { GameManager::gm.reset(); }
    void Run(double seconds) {
        for (int f = 0; f < static_cast<int>(seconds / kFrame + 0.5); ++f) eng->RunFrame(kFrame);
    }
    bool Playing() const { return GameManager::gm && GameManager::gm->IsPlaying(); }
    int Captures() const {
        int n = 0;
        for (auto* c : eng->scene().FindObjectsOfType<Character>(true)) n += c->captureCount();
        return n;
    }
};

// Ten game seconds from `from` seconds into the match (0: its start). Only
// play is timed: the match is built, played up to `from` and torn down
// untimed; the teardown's own time is the `teardown_ms` counter, and
// BM_WholeMatch below times a match from its load to its teardown.
void BM_FullRosterMatch(benchmark::State& state) {
    const double from = static_cast<double>(state.range(0));
    double gameSeconds = 0, teardownMs = 0;
    long long draws = 0, searches = 0;
    bool playing = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Match>(kSeed);
        m->Run(from);
        const long long d0 = EnemyMovement::waypointDraws, s0 = EnemyMovement::blockSearches;
        state.ResumeTiming();
        m->Run(10);
        gameSeconds += 10;
        state.PauseTiming();
        playing = playing && m->Playing();
        draws += EnemyMovement::waypointDraws - d0;
        searches += EnemyMovement::blockSearches - s0;
        const auto t0 = Clock::now();
        m.reset();
        teardownMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.ResumeTiming();
    }
    state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    state.counters["still_playing"] = playing ? 1 : 0;
    const double it = static_cast<double>(state.iterations());
    state.counters["waypoint_draws"] = static_cast<double>(draws) / it;
    state.counters["block_searches"] = static_cast<double>(searches) / it;
    state.counters["teardown_ms"] = teardownMs / it;
}
BENCHMARK(BM_FullRosterMatch)->Arg(0)->Arg(80)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A whole match as a player meets it: the scene loaded, play up to the
// match's end (the time-out, for this seed), and its teardown.
void BM_WholeMatch(benchmark::State& state) {
    double gameSeconds = 0;
    bool ended = true;
    for (auto _ : state) {
        Match m(kSeed);
        int frames = 0;
        for (; frames < static_cast<int>(200 / kFrame) && (frames < 60 || m.Playing()); ++frames)
            m.eng->RunFrame(kFrame);
        gameSeconds += frames * kFrame;
        ended = ended && GameManager::gm && GameManager::gm->endedAtSeconds() > 0;
    }
    state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    state.counters["ended"] = ended ? 1 : 0;
}
BENCHMARK(BM_WholeMatch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every frame of whole matches, timed one by one.
void BM_MatchFrameTimes(benchmark::State& state) {
    std::vector<double> all, capturing;
    double gameSeconds = 0;
    std::uint64_t seed = kSeed;
    for (auto _ : state) {
        state.PauseTiming();
        Match m(seed++);
        state.ResumeTiming();
        int captures = m.Captures();
        for (int f = 0; f < static_cast<int>(91 / kFrame); ++f) {
            const auto t0 = Clock::now();
            m.eng->RunFrame(kFrame);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            state.PauseTiming();
            all.push_back(us);
            if (const int now = m.Captures(); now != captures) {
                capturing.push_back(us);
                captures = now;
            }
            state.ResumeTiming();
        }
        gameSeconds += 91;
    }
    auto stats = [&](std::vector<double>& v, const std::string& name) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        state.counters[name + "mean_us"] = sum / static_cast<double>(v.size());
        state.counters[name + "p99_us"] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
        state.counters[name + "worst_us"] = v.back();
        state.counters[name + "frames"] = static_cast<double>(v.size());
    };
    stats(all, "");
    stats(capturing, "capture_");
}
BENCHMARK(BM_MatchFrameTimes)->Unit(benchmark::kMillisecond)->Iterations(5);


// One enemy's column thrown out as reward blocks on a quiet arena (the
// start page is up, nobody runs), followed from the throw until every block
// has sunk away. Less the quiet arena's time below, it is the whole cost of
// a death's burst.
void BM_RewardBurst(benchmark::State& state) {
    int blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Match m(kSeed, /*start=*/false);
        m.Run(3);
        EnemyMovement* enemy = EnemyContainer::Instance->Enemies().front().get();
        auto* stack = enemy->GetComponent<StackContainer>();
        blocks = std::min(15, stack->StackAmount());
        enemy->gameObject().SetActive(false);  // or it collects its own blocks
        state.ResumeTiming();
        stack->SpawnKillRewardBlocks();
        m.Run(9);
    }
    state.counters["reward_blocks"] = blocks;
}
BENCHMARK(BM_RewardBurst)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same quiet arena without a burst.
void BM_QuietArena(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Match m(kSeed, /*start=*/false);
        m.Run(3);
        state.ResumeTiming();
        m.Run(9);
    }
}
BENCHMARK(BM_QuietArena)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
