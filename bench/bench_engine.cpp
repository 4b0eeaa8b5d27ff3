// A frame with 2000 behaviours and 200 running tasks: the cost of the
// engine's own bookkeeping per behaviour update and per task resume.

#include <benchmark/benchmark.h>

#include "engine/scene/engine.h"

namespace {

using namespace engine;

class Spinner : public Behaviour {
public:
    float angle = 0;
    // The body is a single addition, so the time measured is nearly all the engine's cost of
    // reaching each behaviour.
    void Update() override { angle += Time::deltaTime(); }
};

class Ticker : public Behaviour {
public:
    int ticks = 0;
    // Never finishes: each pass suspends once at the co_await, so the number of live tasks stays
    // constant however many iterations run.
    Task Run() {
        for (;;) {
            co_await NextFrame{};
            ++ticks;
        }
    }
};

void BM_FrameUpdates(benchmark::State& state) {
    const int behaviours = static_cast<int>(state.range(0));
    Engine eng;
    for (int i = 0; i < behaviours; ++i) eng.scene().CreateGameObject("s").AddComponent<Spinner>();
    // One frame runs before timing, to keep first-frame work out of the figure.
    eng.RunFrame(1.0 / 60);
    for (auto _ : state) eng.RunFrame(1.0 / 60);
    // The rate is updates per second; kInvert turns it into seconds per update. A 100 us frame
    // with 2000 behaviours gives 5e-8, that is 50 ns.
    state.counters["ns_per_behaviour"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * behaviours,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameUpdates)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_TaskResumes(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    Engine eng;
    for (int i = 0; i < tasks; ++i) {
        auto& t = eng.scene().CreateGameObject("t").AddComponent<Ticker>();
        t.StartCoroutine(t.Run());
    }
    eng.RunFrame(1.0 / 60);
    // Only the scheduler: the frame's other steps are measured above.
    for (auto _ : state) {
        // The clock moves on before the resume, so that tasks waiting in NextFrame have a new
        // frame to wake in.
        eng.clock().BeginFrame(1.0 / 60);
        eng.tasks().ResumeDue();
    }
    state.counters["ns_per_resume"] = benchmark::Counter(static_cast<double>(state.iterations()) * tasks,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TaskResumes)->Arg(200)->Unit(benchmark::kMicrosecond);

// Both loads above in one engine, at the same sizes, timed as whole frames.
void BM_MixedFrame(benchmark::State& state) {
    Engine eng;
    for (int i = 0; i < 2000; ++i) eng.scene().CreateGameObject("s").AddComponent<Spinner>();
    for (int i = 0; i < 200; ++i) {
        auto& t = eng.scene().CreateGameObject("t").AddComponent<Ticker>();
        t.StartCoroutine(t.Run());
    }
    eng.RunFrame(1.0 / 60);
    for (auto _ : state) eng.RunFrame(1.0 / 60);
}
BENCHMARK(BM_MixedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
