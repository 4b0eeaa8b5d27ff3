// Recording benchmarks: what recording adds to a frame, what a whole match
// costs with and without it, and how large a full match's recording is.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "app/game_session.h"
#include "engine/platform/log.h"
#include "engine/platform/replay.h"

namespace {

namespace fs = std::filesystem;

// One frame's recording: a wandering frame time in whole microseconds and a
// finger that moves every frame, the costliest kind of frame to record.
void BM_RecordOneFrame(benchmark::State& state) {
    engine::ReplayWriter w({});
    engine::Input::State in;
    in.pointerHeld = true;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> us(12000, 22000), step(-3, 3);
    for (auto _ : state) {
        in.pointerPosition.x += step(rng);
        in.pointerPosition.y += step(rng);
        w.AddFrame(us(rng) / 1e6, 720, 1280, in);
    }
    benchmark::DoNotOptimize(w.frameCount());
    state.counters["bytes/frame"] =
        benchmark::Counter(double(w.Finish("").size()) / std::max<std::size_t>(1, w.frameCount()));
}
BENCHMARK(BM_RecordOneFrame);

// Plays a 93 s autopilot match at about 60 frames a second with uneven,
// window-like frame times; records it to `record` unless that is empty.
// Returns the report's state.
std::string PlayJittered(std::uint64_t seed, const fs::path& dataDir, const fs::path& record) {
    app::Options o;
    o.headless = true;
    o.autopilot = true;
    o.start = true;
    o.seed = seed;
    o.dataDir = dataDir.string();
    if (!record.empty()) o.record = record.string();
    std::string error;
    auto s = app::GameSession::Create(o, error);
    if (!s) return "error: " + error;
    std::mt19937 jitter(7);
    std::uniform_int_distribution<int> us(15000, 18300);
    double t = 0;
    while (t < 93) {
        const double dt = us(jitter) / 1e6;
        s->Frame(dt);
        t += dt;
    }
    if (!s->SaveRecording(error)) return "error: " + error;
    return s->Report()["state"].get<std::string>();
}

// The first seed whose jittered match lasts to the time-out: the player
// steers all the way, the longest recording a match makes.
std::uint64_t LongestSeed(const fs::path& dir) {
    static std::uint64_t found = 0;
    for (std::uint64_t seed = 1; !found && seed <= 40; ++seed)
        if (PlayJittered(seed, dir / "data", {}) == "over-timeout") found = seed;
    return found ? found : 1;
}

// A whole match recorded (arg 1) or not (arg 0).
void BM_MatchWithRecording(benchmark::State& state) {
    const bool record = state.range(0) != 0;
    const fs::path dir = fs::temp_directory_path() / ("turfstack-bench-replay-" + std::to_string(::getpid()));
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    const std::uint64_t seed = LongestSeed(dir);
    std::string ending;
    for (auto _ : state)
        ending = PlayJittered(seed, dir / "data", record ? dir / "match.replay" : fs::path());
    if (ending.rfind("error", 0) == 0) state.SkipWithError(ending.c_str());
    if (record && fs::exists(dir / "match.replay"))
        state.counters["file KB"] = benchmark::Counter(fs::file_size(dir / "match.replay") / 1000.0);
    state.counters["played to the end"] = ending == "over-timeout" ? 1 : 0;
    state.counters["seed"] = double(seed);
    state.SetLabel(ending);
    fs::remove_all(dir);
    engine::Log::SetSink(nullptr);
}
BENCHMARK(BM_MatchWithRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
