// Triangulator speed, on its own (Google Benchmark cases) and side by side
// with the earcut binding from Debian (python3-mapbox-earcut) on the same
// polygons:
//   - star-shaped and noisy circles of 1k, 10k and 100k points;
//   - outlines that touch themselves at a point, and outlines made of long
//     runs of exactly collinear points;
//   - territory outlines recorded from autopilot matches (territories.txt
//     beside this file, written by --record-territories=FILE);
//   - country and borough outlines from the shapefiles of Debian's
//     python3-geopandas (--shapes=FILE, written by real_shapes.py; make bench
//     passes it).
//
// The comparison is made in rounds: for each polygon, each round times a few
// runs of ours and then a few of earcut's (or the other way round, every
// other round), and takes each side's fastest run of that round. The ratio
// of a round is ours over earcut's; a polygon's ratio is the median of its
// rounds. Both sides of a ratio are thus measured within a few milliseconds
// of each other, so that the machine getting faster or slower over the run
// does not land in it. Earcut's times are net of the binding's call cost
// (a three-point polygon's time, measured in the same round): what is
// compared is the triangulation alone. Ours is timed through Triangulate(),
// as the game calls it. Both processes are held to the one processor, which
// they take in turn, so that neither gets a quieter core than the other.
//
// Goal: at most 0.7x earcut's time on every polygon of 100 points or more.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "engine/geometry/monotone_sweep.h"
#include "engine/geometry/triangulator.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/random.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui_system.h"
#include "game/control/player_movement.h"
#include "game/match/game_manager.h"
#include "game/scene/game_scene.h"

using engine::Vec2;

namespace {

constexpr double kGoal = 0.7;
constexpr std::size_t kGoalFrom = 100;  // points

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

// Points from a to b, a included, b not, `steps` of them.
void Run(std::vector<Vec2>& v, Vec2 a, Vec2 b, int steps) {
    for (int k = 0; k < steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        v.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }
}

// A disc with a round hole that touches its rim at one point: the outline
// runs round the rim from the touching point and back to it, then round the
// hole the other way. As a territory grown round until it meets itself.
std::vector<Vec2> TouchingHole(int rim, int hole) {
    std::vector<Vec2> v;
    const double R = 50, r = 20;
    for (int i = 0; i < rim; ++i) {
        const double t = 2 * M_PI * i / rim;
        v.emplace_back(static_cast<float>(R * std::cos(t)), static_cast<float>(R * std::sin(t)));
    }
    for (int i = 0; i < hole; ++i) {
        const double t = -2 * M_PI * i / hole;
        v.emplace_back(static_cast<float>(R - r + r * std::cos(t)), static_cast<float>(r * std::sin(t)));
    }
    return v;
}

// Petals round a centre point that every petal starts and ends on.
std::vector<Vec2> Flower(int petals, int perPetal, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<Vec2> v;
    const double width = 2 * M_PI / petals * 0.8;
    for (int p = 0; p < petals; ++p) {
        const double mid = 2 * M_PI * p / petals;
        v.emplace_back(0.f, 0.f);
        for (int k = 1; k < perPetal; ++k) {
            const double s = static_cast<double>(k) / perPetal;
            const double t = mid - width / 2 + width * s;
            const double r = 40 * std::sin(M_PI * s) * (1 + 0.01 * noise(rng)) + 2;
            v.emplace_back(static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t)));
        }
    }
    return v;
}

// Two combs of square teeth whose tips touch tip to corner: every tooth of
// the lower comb meets one of the upper comb at a single point.
std::vector<Vec2> TouchingCombs(int teeth) {
    std::vector<Vec2> v;
    const float w = 1, gap = 1, h = 3;
    const float width = teeth * (w + gap);
    // Lower comb, left to right along its top, counter-clockwise.
    v.push_back({0, -h});
    v.push_back({width, -h});
    v.push_back({width, 0});
    for (int i = teeth - 1; i >= 0; --i) {
        const float x0 = i * (w + gap) + gap / 2;
        v.push_back({x0 + w, 0});
        v.push_back({x0 + w, 1});  // tip corner, shared with the upper comb
        v.push_back({x0, 1});
        v.push_back({x0, 0});
    }
    v.push_back({0, 0});
    return v;
}

// A blob on a grid, its outline walked along grid lines with a point every
// tenth of a cell: long runs of exactly collinear points, as a trail run in
// straight lines leaves.
std::vector<Vec2> GridBlob(int cells, int perCell, unsigned seed) {
    // A random wobbly radius per column gives a y-monotone blob of columns.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-2, 2);
    std::vector<int> top(cells), bottom(cells);
    int t = cells / 3, b = -cells / 3;
    for (int i = 0; i < cells; ++i) {
        t = std::clamp(t + step(rng), 2, cells);
        b = std::clamp(b + step(rng), -cells, -2);
        top[i] = t;
        bottom[i] = b;
    }
    std::vector<Vec2> v;
    auto to = [&](float x, float y) {
        const Vec2 from = v.empty() ? Vec2{0, static_cast<float>(bottom[0])} : v.back();
        const int steps =
            perCell * static_cast<int>(std::lround(std::abs(x - from.x) + std::abs(y - from.y)));
        if (steps == 0) return;
        std::vector<Vec2> run;
        Run(run, from, {x, y}, steps);
        v.insert(v.end(), run.begin() + (v.empty() ? 0 : 1), run.end());
        v.push_back({x, y});
    };
    v.push_back({0, static_cast<float>(bottom[0])});
    for (int i = 0; i < cells; ++i) {
        to(static_cast<float>(i), static_cast<float>(bottom[i]));
        to(static_cast<float>(i + 1), static_cast<float>(bottom[i]));
    }
    for (int i = cells - 1; i >= 0; --i) {
        to(static_cast<float>(i + 1), static_cast<float>(top[i]));
        to(static_cast<float>(i), static_cast<float>(top[i]));
    }
    to(0, static_cast<float>(bottom[0]));
    v.pop_back();  // back at the start
    return v;
}

// A rectangle with `perSide` evenly spaced points along every side.
std::vector<Vec2> DenseRectangle(int perSide) {
    std::vector<Vec2> v;
    Run(v, {0, 0}, {40, 0}, perSide);
    Run(v, {40, 0}, {40, 10}, perSide);
    Run(v, {40, 10}, {0, 10}, perSide);
    Run(v, {0, 10}, {0, 0}, perSide);
    return v;
}

struct Case {
    std::string name;
    std::string family;
    std::vector<Vec2> points;
};

// Polygons in the bench's text form: "NAME COUNT", then COUNT lines "X Y".
std::vector<Case> ReadPolygons(const std::string& path, const std::string& family) {
    std::vector<Case> cases;
    std::ifstream in(path);
    std::string name;
    std::size_t count = 0;
    while (in >> name >> count) {
        Case c{name, family, {}};
        c.points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            float x, y;
            in >> x >> y;
            c.points.emplace_back(x, y);
        }
        if (!in) break;
        cases.push_back(std::move(c));
    }
    return cases;
}

void WritePolygons(std::FILE* f, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::fprintf(f, "%s %zu\n", c.name.c_str(), c.points.size());
        // Nine significant digits give back the very same floats.
        for (const Vec2& p : c.points) std::fprintf(f, "%.9g %.9g\n", p.x, p.y);
    }
}

std::string g_shapes;  // --shapes=FILE

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int n : {1000, 10000, 100000}) {
        const std::string size = std::to_string(n / 1000) + "k";
        cases.push_back({"star-" + size, "made", Star(n, 17u + n)});
        cases.push_back({"noisy-circle-" + size, "made", NoisyCircle(n, 29u + n)});
    }
    cases.push_back({"touching-hole-1k", "touching", TouchingHole(600, 400)});
    cases.push_back({"flower-12x150", "touching", Flower(12, 150, 5)});
    cases.push_back({"touching-combs-60", "touching", TouchingCombs(60)});
    cases.push_back({"grid-blob-40", "collinear", GridBlob(40, 10, 3)});
    cases.push_back({"grid-blob-150", "collinear", GridBlob(150, 10, 4)});
    cases.push_back({"dense-rectangle-2k", "collinear", DenseRectangle(500)});
    for (Case& c : ReadPolygons(std::string(TURFSTACK_BENCH_DIR) + "/territories.txt", "territory")) {
        cases.push_back(std::move(c));
    }
    if (!g_shapes.empty()) {
        std::vector<Case> real = ReadPolygons(g_shapes, "real");
        if (real.empty()) std::fprintf(stderr, "no outlines in %s\n", g_shapes.c_str());
        for (Case& c : real) cases.push_back(std::move(c));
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

// earcut_times.py as a child process, asked for one timing at a time.
class Earcut {
public:
    bool Start(const std::filesystem::path& polygons) {
        const int cpu = sched_getcpu();
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            const std::string script = std::string(TURFSTACK_BENCH_DIR) + "/earcut_times.py";
            execl("/usr/bin/python3", "python3", script.c_str(), polygons.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        to_ = fdopen(toChild[1], "w");
        from_ = fdopen(fromChild[0], "r");
        char ready[16] = {};
        return to_ && from_ && std::fscanf(from_, "%15s", ready) == 1 && std::strcmp(ready, "ready") == 0;
    }
    ~Earcut() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // Fastest of `reps` runs on polygon `index`, in seconds; negative if the
    // child failed.
    double Time(std::size_t index, int reps, long& triangles) {
        std::fprintf(to_, "%zu %d\n", index, reps);
        std::fflush(to_);
        double seconds = -1;
        if (std::fscanf(from_, "%lf %ld", &seconds, &triangles) != 2) return -1;
        return seconds;
    }

private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

// Fastest of `reps` runs of ours.
double OurTime(const Case& c, int reps, std::size_t& triangles) {
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<int> tris = engine::Triangulate(c.points);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(tris.data());
        best = std::min(best, s);
        triangles = tris.size() / 3;
    }
    return best;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int CompareWithEarcut() {
    // Polygon 0 is a triangle: what a call of the binding costs.
    std::vector<Case> cases = {{"call", "", {{0, 0}, {1, 0}, {0, 1}}}};
    for (const Case& c : SharedCases()) cases.push_back(c);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("turfstack_polygons_" + std::to_string(getpid()) + ".txt");
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        WritePolygons(f, cases);
        std::fclose(f);
    }
    Earcut earcut;
    const bool started = earcut.Start(file);
    if (!started) {
        std::filesystem::remove(file);
        std::fprintf(stderr, "earcut_times.py did not start: is python3-mapbox-earcut installed?\n");
        return 1;
    }
    if (g_shapes.empty()) {
        std::printf("\n(no --shapes=FILE: real outlines left out; make bench passes them)\n");
    }

    std::printf("\n%-34s %-9s %7s %11s %11s %7s %15s %8s %8s %5s\n", "polygon", "family", "points", "ours us",
                "earcut us", "ratio", "rounds lo-hi", "our tris", "earcut", "cut");
    double worst = 0;
    std::string worstName;
    int failed = 0;
    for (std::size_t i = 1; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // A first round to warm up and to size the rounds: about 5 ms of
        // runs a side, and fewer rounds for the slowest polygons.
        std::size_t ours = 0;
        long theirs = 0;
        const double ourFirst = OurTime(c, 1, ours);
        const double theirFirst = earcut.Time(i, 1, theirs);
        if (theirFirst < 0) {
            std::fprintf(stderr, "earcut timing failed\n");
            return 1;
        }
        const double slower = std::max(ourFirst, theirFirst);
        const int reps = std::clamp(static_cast<int>(5e-3 / std::max(slower, 1e-7)), 1, 5000);
        const int rounds = slower > 0.2 ? 3 : slower > 0.02 ? 5 : 11;
        std::vector<double> ratios, oursTimes, theirTimes;
        for (int r = 0; r < rounds; ++r) {
            double us = 0, them = 0;
            long callTriangles = 0;
            if (r % 2 == 0) {
                us = OurTime(c, reps, ours);
                them = earcut.Time(i, reps, theirs);
            } else {
                them = earcut.Time(i, reps, theirs);
                us = OurTime(c, reps, ours);
            }
            const double call = earcut.Time(0, 200, callTriangles);
            if (them < 0 || call < 0) {
                std::fprintf(stderr, "earcut timing failed\n");
                return 1;
            }
            const double net = std::max(them - call, 1e-9);
            ratios.push_back(us / net);
            oursTimes.push_back(us);
            theirTimes.push_back(net);
        }
        const double ratio = Median(ratios);
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        char range[32];
        std::snprintf(range, sizeof range, "%.3f-%.3f", *lo, *hi);
        const bool counts = c.points.size() >= kGoalFrom;
        if (counts && ratio > worst) {
            worst = ratio;
            worstName = c.name;
        }
        if (counts && ratio > kGoal) ++failed;
        // Which way ours cut it: by the sweep, or (an outline the sweep
        // turns down) by ear clipping.
        std::vector<int> swept;
        const bool sweep = engine::MonotoneSweep().Run(c.points, swept);
        std::printf("%-34s %-9s %7zu %11.2f %11.2f %7.3f %15s %8zu %8ld %5s%s\n", c.name.c_str(),
                    c.family.c_str(), c.points.size(), Median(oursTimes) * 1e6, Median(theirTimes) * 1e6,
                    ratio, range, ours, theirs, sweep ? "sweep" : "ears", counts && ratio > kGoal ? "  over" : "");
        std::fflush(stdout);
    }
    std::filesystem::remove(file);
    std::printf("worst ratio: %.3f (%s)\n", worst, worstName.c_str());
    std::printf("goal, at most %.2fx earcut on every polygon of %zu points or more: %s\n", kGoal, kGoalFrom,
                failed == 0 ? "met" : (std::to_string(failed) + " over").c_str());
    return 0;
}

// Plays autopilot matches and writes the player's territory after captures,
// in the bench's text form, for territories.txt. From each match: the
// territory after the tenth capture that leaves it with 100 points or more,
// and the last one.
int RecordTerritories(const std::string& path, int matches) {
    using namespace Kestrelbay::Gameplay;
    auto loaded = LoadSceneSettings(std::string(TURFSTACK_ASSET_DIR) + "/scene.json");
    if (!std::holds_alternative<SceneSettings>(loaded)) {
        std::fprintf(stderr, "cannot load the scene file\n");
        return 1;
    }
    const SceneSettings settings = std::get<SceneSettings>(loaded);
    std::vector<Case> out;
    for (int seed = 1; seed <= matches; ++seed) {
        engine::EngineServices services;
        services.random = std::make_unique<engine::Random>(seed);
        auto eng = std::make_unique<engine::Engine>(std::move(services));
        eng->AddSystem(std::make_unique<engine::PhysicsWorld>());
        eng->AddSystem(std::make_unique<engine::UiSystem>());
        GameSceneOptions options;
        options.autopilot = true;
        RegisterGameScene(eng->scene(), settings, options);
        eng->scene().LoadSceneNow(kGameSceneName);
        std::vector<Vec2> last;
        std::size_t lastSize = 0;
        int captures = 0;
        for (int frame = 0; frame < 100 * 60; ++frame) {
            eng->RunFrame(1.0 / 60);
            auto* player = eng->scene().FindObjectOfType<PlayerMovement>();
            if (!player || !player->IsAlive()) {
                if (frame > 60) break;
                continue;
            }
            const std::vector<engine::Vec3>& area = player->AreaVertices();
            if (area.size() == lastSize) continue;
            lastSize = area.size();
            last.clear();
            for (const engine::Vec3& p : area) last.emplace_back(p.x, p.z);
            if (last.size() >= kGoalFrom && ++captures == 10) {
                out.push_back(
                    {"territory-seed" + std::to_string(seed) + "-capture" + std::to_string(captures),
                     "territory", last});
                last.clear();
            }
        }
        if (last.size() >= kGoalFrom) {
            out.push_back({"territory-seed" + std::to_string(seed) + "-last", "territory", last});
        }
        GameManager::gm.reset();
    }
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    WritePolygons(f, out);
    std::fclose(f);
    std::fprintf(stderr, "%zu territories written to %s\n", out.size(), path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own flags first; the rest are Google Benchmark's.
    std::string record, write;
    int matches = 8;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--shapes=", 0) == 0) {
            g_shapes = a.substr(9);
        } else if (a.rfind("--record-territories=", 0) == 0) {
            record = a.substr(21);
        } else if (a.rfind("--write-polygons=", 0) == 0) {
            write = a.substr(17);
        } else if (a.rfind("--matches=", 0) == 0) {
            matches = std::stoi(a.substr(10));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!record.empty()) return RecordTerritories(record, matches);
    if (!write.empty()) {
        // Every polygon of the comparison, in the bench's text form.
        std::FILE* f = std::fopen(write.c_str(), "w");
        if (!f) return 1;
        WritePolygons(f, SharedCases());
        std::fclose(f);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return CompareWithEarcut();
}
