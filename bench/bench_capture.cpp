// Capture geometry on a late-match territory: 10k points (territories keep
// every captured trail point) and a 200-point trail. The run step pays one
// inside test per trail point per attacked territory, and one splice per
// territory on the way home.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/geometry/triangulation_edit.h"
#include "engine/geometry/triangulator.h"
#include "game/territory/capture_geometry.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using namespace Kestrelbay::Gameplay;

constexpr float kRadius = 12;

// A round territory of `n` points, clockwise from above, at ground height.
std::vector<Vec3> Territory(int n) {
    std::vector<Vec3> area;
    area.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        area.push_back({static_cast<float>(kRadius * std::sin(a)), -0.5f, static_cast<float>(kRadius * std::cos(a))});
    }
    return area;
}

// A trail of `m` points that leaves the territory at angle `from`, runs a
// bulge outside and comes back in at angle `to` (degrees).
std::vector<Vec3> LoopOutside(int m, double from, double to) {
    std::vector<Vec3> trail;
    trail.reserve(m);
    for (int k = 0; k < m; ++k) {
        const double t = static_cast<double>(k) / (m - 1);
        const double a = (from + (to - from) * t) * M_PI / 180;
        const double r = kRadius + 0.2 + 4 * std::sin(M_PI * t);
        trail.push_back({static_cast<float>(r * std::sin(a)), -0.5f, static_cast<float>(r * std::cos(a))});
    }
    return trail;
}

// The part of someone else's trail inside the territory: a straight cut.
std::vector<Vec3> CutInside(int m) {
    std::vector<Vec3> cut;
    cut.reserve(m);
    for (int k = 0; k < m; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(m - 1);
        cut.push_back({3.f, -0.5f, (kRadius - 1) * (1 - 2 * t)});
    }
    return cut;
}

void BM_DeformAreaMoverLoop(benchmark::State& state) {
    const std::vector<Vec3> area = Territory(static_cast<int>(state.range(0)));
    const std::vector<Vec3> trail = LoopOutside(static_cast<int>(state.range(1)), 10, 70);
    for (auto _ : state) {
        std::vector<Vec3> result = DeformArea(area, trail);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_DeformAreaMoverLoop)->Args({10000, 200})->Args({45, 200});

// The mesh after a capture or a cut: the new territory cut into triangles
// from scratch (range 1 = 0), or only the changed land re-cut next to the old
// triangles (range 1 = 1); range 0 picks the mover's loop (0) or a victim's
// cut (1).
void BM_RecutTerritory(benchmark::State& state) {
    const std::vector<Vec3> area = Territory(10000);
    const std::vector<Vec3> chain = state.range(0) == 0 ? LoopOutside(200, 10, 70) : CutInside(200);
    const std::vector<int> before = engine::Triangulate(Vertices2D(area));
    const SplicedArea after = DeformAreaKeepingRun(area, chain);
    const std::vector<Vec2> planar = Vertices2D(after.vertices);
    const bool edit = state.range(1) == 1;
    std::vector<int> out;
    for (auto _ : state) {
        if (!edit || !engine::TriangulateEdit(planar, before, static_cast<int>(area.size()), after.kept, out))
            out = engine::Triangulate(planar);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["reused"] = edit && engine::TriangulateEdit(planar, before, static_cast<int>(area.size()),
                                                              after.kept, out);
}
BENCHMARK(BM_RecutTerritory)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_DeformAreaVictimCut(benchmark::State& state) {
    const std::vector<Vec3> area = Territory(static_cast<int>(state.range(0)));
    const std::vector<Vec3> cut = CutInside(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::vector<Vec3> result = DeformArea(area, cut);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_DeformAreaVictimCut)->Args({10000, 200});

void BM_IsPointInPolygon(benchmark::State& state) {
    const std::vector<Vec2> planar = Vertices2D(Territory(static_cast<int>(state.range(0))));
    const std::vector<Vec3> trail = LoopOutside(200, 10, 70);
    std::size_t k = 0;
    for (auto _ : state) {
        const Vec3& p = trail[k++ % trail.size()];
        benchmark::DoNotOptimize(IsPointInPolygon({p.x, p.z}, planar));
    }
}
BENCHMARK(BM_IsPointInPolygon)->Arg(10000);

// The whole homecoming against one attacked territory: the inside test for
// every trail point, then the splice of the points found inside.
void BM_HomecomingAgainstOneTerritory(benchmark::State& state) {
    const std::vector<Vec3> area = Territory(static_cast<int>(state.range(0)));
    const std::vector<Vec2> planar = Vertices2D(area);
    const std::vector<Vec3> trail = CutInside(static_cast<int>(state.range(1)));
    std::vector<Vec3> inside;
    inside.reserve(trail.size());
    for (auto _ : state) {
        inside.clear();
        for (const Vec3& p : trail) {
            if (IsPointInPolygon({p.x, p.z}, planar)) inside.push_back(p);
        }
        std::vector<Vec3> result = DeformArea(area, inside);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_HomecomingAgainstOneTerritory)->Args({10000, 200})->Unit(benchmark::kMicrosecond);

void BM_GetClosestAreaVertice(benchmark::State& state) {
    const std::vector<Vec3> area = Territory(static_cast<int>(state.range(0)));
    const Vec3 from{kRadius + 1, -0.5f, 0.3f};
    for (auto _ : state) benchmark::DoNotOptimize(GetClosestAreaVertice(area, from));
}
BENCHMARK(BM_GetClosestAreaVertice)->Arg(10000);

void BM_ShoelaceArea(benchmark::State& state) {
    const std::vector<Vec3> area = Territory(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ShoelaceArea(area));
}
BENCHMARK(BM_ShoelaceArea)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
