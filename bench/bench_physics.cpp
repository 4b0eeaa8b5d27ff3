// Physics on a busy arena, and the territory collider rebuild of a capture.
//
//   BM_WorldStep          one fixed step: 10 runners (sphere r 0.5, pushed
//                         every step), 300 trail spheres (static triggers,
//                         r 0.1, layer 8), 10 flat territories of 2k
//                         triangles (triggers, layer 10). Goal: 0.5 ms.
//   BM_TerritoryRebuild   a flat trigger mesh collider given a new mesh of
//                         1k / 10k triangles, rebuilt. Goal: 1.5 ms at 10k.
//   BM_SolidMeshRebuild   the same mesh as a solid (the physics library's
//                         triangle-mesh tree), for comparison.
//   BM_CheckSphere        a spawn-point test on the busy arena (territory
//                         layer only); every query first brings the world
//                         up to date with the scene.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/geometry/mesh.h"
#include "engine/physics/physics.h"
#include "engine/scene/engine.h"

namespace {

using namespace engine;

constexpr float kDt = 0.02f;

// A wavy round territory of `triangles` wedges around its centre: long thin
// triangles, as ear clipping makes them.
std::shared_ptr<Mesh> Territory(int triangles, float radius, float phase) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v{{0, 0, 0}};
    std::vector<int> t;
    for (int i = 0; i < triangles; ++i) {
        float a = 2 * math::kPi * i / triangles;
        float r = radius * (1 + 0.15f * std::sin(5 * a + phase));
        v.push_back({r * std::sin(a), 0, r * std::cos(a)});
    }
    for (int i = 0; i < triangles; ++i) t.insert(t.end(), {0, 1 + i, 1 + (i + 1) % triangles});
    m->Set(std::move(v), std::move(t));
    return m;
}

class Counter : public Behaviour {
public:
    static inline long entries = 0;
    void OnTriggerEnter(Collider&) override { ++entries; }
};

struct Arena {
    Engine engine;
    PhysicsWorld& world = engine.AddSystem(std::make_unique<PhysicsWorld>());
    std::vector<Rigidbody*> runners;
    std::vector<float> headings;
    long steps = 0;

    Arena() {
        Scene& scene = engine.scene();
        for (int k = 0; k < 10; ++k) {
            float a = 2 * math::kPi * k / 10;
            GameObject& area = scene.CreateGameObject("area");
            area.SetLayer(10);
            area.transform().SetPosition({12 * std::sin(a), 0, 12 * std::cos(a)});
            auto& mc = area.AddComponent<MeshCollider>();
            mc.SetIsTrigger(true);
            mc.SetMesh(Territory(2000, 4, static_cast<float>(k)));
            area.AddComponent<Counter>();
        }
        GameObject& holder = scene.CreateGameObject("trail");
        holder.SetLayer(8);
        for (int i = 0; i < 300; ++i) {
            // Trails wind between the territories.
            float a = 0.07f * i, r = 6 + 10 * (i % 100) / 100.f;
            auto& s = holder.AddComponent<SphereCollider>();
            s.SetIsTrigger(true);
            s.SetRadius(0.1f);
            s.SetCenter({r * std::sin(a), 0.3f, r * std::cos(a)});
        }
        for (int k = 0; k < 10; ++k) {
            float a = 2 * math::kPi * (k + 0.5f) / 10;
            GameObject& go = scene.CreateGameObject("runner");
            go.transform().SetPosition({9 * std::sin(a), 0.3f, 9 * std::cos(a)});
            auto& rb = go.AddComponent<Rigidbody>();
            rb.SetUseGravity(false);
            rb.SetFreezeRotation(true);
            rb.SetDrag(2);
            go.AddComponent<SphereCollider>().SetRadius(0.5f);
            go.AddComponent<Counter>();
            runners.push_back(&rb);
            headings.push_back(a);
        }
        for (int i = 0; i < 100; ++i) Step();  // up to speed
    }

    void Step() {
        ++steps;
        for (std::size_t k = 0; k < runners.size(); ++k) {
            // Steer in slow circles, run at about 2.5 units a second, and
            // stay on the arena (clamped by code, as the game does).
            headings[k] += (k % 2 ? 1.f : -1.f) * 0.02f;
            Rigidbody& rb = *runners[k];
            rb.AddForce(Vec3(std::sin(headings[k]), 0, std::cos(headings[k])) * 0.1f, ForceMode::VelocityChange);
            Transform& t = rb.transform();
            Vec3 p = t.position();
            if (glm::length(math::XZ(p)) > 20) t.SetPosition(Vec3(p.x * 0.5f, p.y, p.z * 0.5f));
        }
        world.FixedStep(kDt);
    }
};

void BM_WorldStep(benchmark::State& state) {
    Arena arena;
    Counter::entries = 0;
    for (auto _ : state) arena.Step();
    state.counters["entries/step"] =
        benchmark::Counter(static_cast<double>(Counter::entries) / static_cast<double>(state.iterations()));
    state.counters["colliders"] = static_cast<double>(arena.world.colliderCount());
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMicrosecond);

void BM_CheckSphere(benchmark::State& state) {
    Arena arena;
    int k = 0, busy = 0;
    for (auto _ : state) {
        float a = 0.37f * ++k, r = 18.f * static_cast<float>(k % 97) / 97.f;
        busy += arena.world.CheckSphere({r * std::sin(a), 0, r * std::cos(a)}, 1.f, Physics::LayerBit(10));
    }
    state.counters["busy share"] = static_cast<double>(busy) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckSphere)->Unit(benchmark::kMicrosecond);

void Rebuild(benchmark::State& state, bool trigger) {
    Engine engine;
    PhysicsWorld& world = engine.AddSystem(std::make_unique<PhysicsWorld>());
    const int n = static_cast<int>(state.range(0));
    // Two meshes taken in turn, as a capture hands over a new one.
    std::shared_ptr<Mesh> meshes[2] = {Territory(n, 20, 0), Territory(n, 20, 1)};
    GameObject& area = engine.scene().CreateGameObject("area");
    area.SetLayer(10);
    auto& mc = area.AddComponent<MeshCollider>();
    mc.SetIsTrigger(trigger);
    int k = 0;
    for (auto _ : state) {
        mc.SetMesh(meshes[k ^= 1]);
        world.SyncTransforms();
    }
    if (!world.CheckSphere({0, 0, 19}, 0.1f)) state.SkipWithError("the rebuilt collider is not there");
    state.counters["triangles"] = n;
}

void BM_TerritoryRebuild(benchmark::State& state) { Rebuild(state, true); }
BENCHMARK(BM_TerritoryRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SolidMeshRebuild(benchmark::State& state) { Rebuild(state, false); }
BENCHMARK(BM_SolidMeshRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
