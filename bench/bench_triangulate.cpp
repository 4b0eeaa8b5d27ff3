// Triangulator speed, on its own (Google Benchmark cases) and side by side
// with the earcut binding from Debian (python3-mapbox-earcut) on the same
// polygons: star-shaped and noisy circles of 1k, 10k and 100k points. The
// polygons are written to a temporary file that earcut_times.py reads; each
// side reports the fastest of several runs (ours through Triangulate(), which
// keeps its scratch memory per thread, as the game calls it). The last line
// printed is "worst ratio: X", our time over earcut's at the worst polygon.
//
// Targets: at most 1.0x earcut at 1k and 10k points, at most 0.5x at 100k.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/triangulator.h"

using engine::Vec2;

namespace {

// Star-shaped about the centre: one point per angular slot at a random radius.
std::vector<Vec2> Star(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> slot(0.05, 0.95), radius(30, 100);
    std::vector<Vec2> v;
    v.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * (i + slot(rng)) / n;
        const double r = radius(rng);
        v.emplace_back(static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t)));
    }
    return v;
}

// A circle with a little radial noise: long runs of almost-collinear points,
// as a territory's edge has.
std::vector<Vec2> NoisyCircle(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<Vec2> v;
    v.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        const double r = 100 * (1 + 0.002 * noise(rng));
        v.emplace_back(static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t)));
    }
    return v;
}

struct Case {
    std::string name;
    std::vector<Vec2> points;
    int reps;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int n : {1000, 10000, 100000}) {
        const int reps = n <= 1000 ? 2000 : n <= 10000 ? 60 : 5;
        const std::string size = std::to_string(n / 1000) + "k";
        cases.push_back({"star-" + size, Star(n, 17u + n), reps});
        cases.push_back({"noisy-circle-" + size, NoisyCircle(n, 29u + n), reps});
    }
    return cases;
}

const std::vector<Case>& SharedCases() {
    static const std::vector<Case> cases = Cases();
    return cases;
}

void BM_Triangulate(benchmark::State& state) {
    const Case& c = SharedCases()[state.range(0)];
    for (auto _ : state) {
        std::vector<int> tris = engine::Triangulate(c.points);
        benchmark::DoNotOptimize(tris.data());
    }
    state.SetLabel(c.name);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.points.size()));
}
BENCHMARK(BM_Triangulate)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// With a Triangulator of the caller's own, for comparison.
void BM_TriangulateReused(benchmark::State& state) {
    const Case& c = SharedCases()[state.range(0)];
    engine::Triangulator triangulator;
    std::vector<int> tris;
    for (auto _ : state) {
        triangulator.Run(c.points, tris);
        benchmark::DoNotOptimize(tris.data());
    }
    state.SetLabel(c.name);
}
BENCHMARK(BM_TriangulateReused)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

double OurBest(const Case& c, std::size_t& triangles) {
    double best = 1e30;
    for (int r = 0; r < c.reps; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<int> tris = engine::Triangulate(c.points);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(tris.data());
        best = std::min(best, s);
        triangles = tris.size() / 3;
    }
    return best;
}

int CompareWithEarcut() {
    const std::vector<Case>& cases = SharedCases();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("turfstack_polygons_" + std::to_string(getpid()) + ".txt");
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        for (const Case& c : cases) {
            std::fprintf(f, "%s %zu %d\n", c.name.c_str(), c.points.size(), c.reps);
            // Nine significant digits give back the very same floats.
            for (const Vec2& p : c.points) std::fprintf(f, "%.9g %.9g\n", p.x, p.y);
        }
        std::fclose(f);
    }
    const std::string command =
        std::string("/usr/bin/python3 ") + TURFSTACK_BENCH_DIR + "/earcut_times.py " + file.string();
    std::map<std::string, std::pair<double, long>> theirs;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char name[128];
        double seconds;
        long triangles;
        while (std::fscanf(pipe, "%127s %lf %ld", name, &seconds, &triangles) == 3) {
            theirs[name] = {seconds, triangles};
        }
        pclose(pipe);
    }
    std::filesystem::remove(file);
    if (theirs.size() != cases.size()) {
        std::fprintf(stderr, "earcut timings missing: is python3-mapbox-earcut installed?\n");
        return 1;
    }

    std::printf("\n%-18s %8s %12s %12s %7s %10s %10s\n", "polygon", "points", "ours ms", "earcut ms", "ratio",
                "our tris", "earcut tris");
    double worst = 0;
    for (const Case& c : cases) {
        std::size_t triangles = 0;
        const double ours = OurBest(c, triangles);
        const auto [earcut, earcutTriangles] = theirs[c.name];
        const double ratio = ours / earcut;
        worst = std::max(worst, ratio);
        std::printf("%-18s %8zu %12.4f %12.4f %7.3f %10zu %10ld\n", c.name.c_str(), c.points.size(), ours * 1e3,
                    earcut * 1e3, ratio, triangles, earcutTriangles);
    }
    std::printf("worst ratio: %.3f\n", worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return CompareWithEarcut();
}
