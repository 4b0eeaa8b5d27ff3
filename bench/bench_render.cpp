// The renderer's own work on a busy match frame: ten runners with trails and
// columns, four hundred blocks, ten territories of two thousand points. The
// GPU is left out (a device that only counts), so this is the CPU cost of
// gathering, batching and packing one frame, and the draw calls and buffer
// uploads it asks for.

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/geometry/extruder.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/models.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"

namespace {

using namespace engine;

// Both benchmarks build the same match and then time Render() calls made directly on the renderer.
// The constructor fills the scene and steps it forward, so the timed loops start from a scene
// already in motion, with trails laid. The moving case steps the match with the clock stopped
// before each timed render, while the still case renders the same state over and over. The stub
// device accepts whatever the renderer sends and draws nothing, and the figures reported come from
// the renderer's own stats.
struct CountingDevice : GpuDevice {
    bool LoadShaders(const std::vector<ShaderSource>&, std::string&) override { return true; }
    void BeginFrame(const FrameParams&) override {}
    GpuId CreateMesh() override { return ++next; }
    void UploadMesh(GpuId, std::span<const GpuVertex>, std::span<const std::uint32_t>) override {}
    void DestroyMesh(GpuId) override {}
    void UploadInstances(std::span<const GpuInstance>) override {}
    void DrawMesh(GpuId, std::uint32_t, const DrawState&, std::uint32_t, std::uint32_t) override {}
    void UploadSprites(SpriteLayer, std::span<const SpriteVertex>, std::span<const std::uint32_t>) override {}
    void DrawSprites(SpriteLayer, const DrawState&, GpuId, std::uint32_t, std::uint32_t) override {}
    GpuId CreateTexture() override { return ++next; }
    void UploadTexture(GpuId, int, int, int, std::span<const std::uint8_t>) override {}
    void DestroyTexture(GpuId) override {}
    bool ReadPixels(int, int, std::vector<std::uint8_t>&) override { return false; }
    // Meshes and textures draw ids from this one counter, so no two share an id; the first is 1,
    // and 0 is never handed out.
    GpuId next = 0;
};

struct BusyMatch {
    Engine eng;
    // Not owned: the engine takes the renderer through the unique_ptr in the constructor, so this
    // pointer is good only as long as eng lives.
    Renderer* renderer;
    std::vector<GameObject*> runners;

    BusyMatch() {
        Screen::SetSize(720, 1280);
        renderer = &eng.AddSystem(std::make_unique<Renderer>(std::make_unique<CountingDevice>()));
        Scene& s = eng.scene();
        auto& cam = s.CreateGameObject("Main Camera");
        cam.transform().SetPosition({0, 11, -7.5f});
        cam.transform().SetRotation(math::Euler(56, 0, 0));
        cam.AddComponent<Camera>();
        for (int r = 0; r < 10; ++r) {
            // Ten steps of 0.63 rad make 6.3, just over a full turn, so the runners stand almost
            // evenly round a circle of radius 12.
            const Vec3 at(std::sin(r * 0.63f) * 12, 0, std::cos(r * 0.63f) * 12);
            std::vector<Vec2> outline;
            for (int i = 0; i < 2000; ++i) {
                const float a = 2 * math::kPi * i / 2000.f;
                // The points carry the runner's start position themselves, so the territory object
                // needs no move of its own. The x radius swings between 2.7 and 3.3, seven times a
                // turn.
                outline.emplace_back(at.x + std::sin(a) * (3 + 0.3f * std::sin(7 * a)), at.z + std::cos(a) * 3);
            }
            models::AttachMesh(s.CreateGameObject("Territory"),
                               std::make_shared<Mesh>(BuildPrism(outline, 0.06f, Color::White())),
                               Material::Create("Diffuse"));
            GameObject& runner = s.Instantiate(models::RunnerPrefab(), at);
            runner.AddComponent<TrailRenderer>().time = 10;  // about 200 points each once it is long
            runner.AddComponent<ParticleSystem>().count = 8;
            runners.push_back(&runner);
        }
        const Prefab block = models::BlockPrefab();
        for (int i = 0; i < 400; ++i) {
            GameObject& b = s.Instantiate(block, &runners[i % 10]->transform());
            // Forty blocks to a runner: i % 10 picks the runner and the integer i / 10 the height.
            // Block 399 goes to runner 9 at 0.6 + 0.12 * 39 = 5.28. Being children, the blocks
            // follow when Step moves the runner.
            b.transform().SetLocalPosition({0, 0.6f + 0.12f * (i / 10), -0.4f});
        }
        // Five seconds of game time, in which each runner is moved 9 along x and 6 along z.
        for (int f = 0; f < 300; ++f) Step(1.0 / 60);
        eng.SetRenderEnabled(true);
    }
    // The shift is a fixed amount per call, whatever dt is, and comes before RunFrame so that the
    // frame works with the new positions.
    void Step(double dt) {
        for (GameObject* r : runners) r->transform().SetPosition(r->transform().position() + Vec3(0.03f, 0, 0.02f));
        eng.RunFrame(dt);
    }
};

void Report(benchmark::State& state, const RenderStats& s) {
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["buffer_uploads"] = s.bufferUploads;
    state.counters["uploaded_KiB"] = static_cast<double>(s.uploadedBytes) / 1024.0;
    state.counters["instances"] = s.instances;
}

// Everything moving: the ten trails are rebuilt and uploaded every frame.
void BM_RenderBusyFrameMoving(benchmark::State& state) {
    BusyMatch m;
    // The constructor left rendering on; with it off, the untimed Step leaves the drawing to the
    // timed Render() call.
    m.eng.SetRenderEnabled(false);
    for (auto _ : state) {
        state.PauseTiming();
        m.Step(1.0 / 60);
        state.ResumeTiming();
        m.renderer->Render();
    }
    Report(state, m.renderer->stats());
}
BENCHMARK(BM_RenderBusyFrameMoving)->Unit(benchmark::kMicrosecond);

// Nothing moving: gathering and batching alone.
void BM_RenderBusyFrameStill(benchmark::State& state) {
    BusyMatch m;
    // An untimed render first, so that work needed only once for this state stays out of the loop.
    m.renderer->Render();
    for (auto _ : state) m.renderer->Render();
    Report(state, m.renderer->stats());
}
BENCHMARK(BM_RenderBusyFrameStill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
