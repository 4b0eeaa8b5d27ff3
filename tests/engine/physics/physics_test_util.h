#pragma once
// Shared set-up for the physics tests: an engine with a physics world, a
// behaviour that logs trigger entries, and the test meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "engine/physics/physics.h"
#include "engine/scene/engine.h"

namespace physics_test {

using namespace engine;

struct Hit {
    std::int64_t step;
    std::string self;   // object of the behaviour that was called
    std::string other;  // object of the collider it was given
    friend bool operator==(const Hit&, const Hit&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Hit& h) {
    return os << "{step " << h.step << ": " << h.self << " <- " << h.other << "}";
}

// Logs every OnTriggerEnter; `onEnter` runs after logging.
class TriggerLog : public Behaviour {
public:
    std::vector<Hit>* hits = nullptr;
    PhysicsWorld* world = nullptr;
    std::function<void(TriggerLog&, Collider&)> onEnter;
    std::function<void(TriggerLog&)> onFixedUpdate;

    void OnTriggerEnter(Collider& other) override {
        if (hits) hits->push_back({world ? world->stepCount() : -1, name(), other.name()});
        if (onEnter) onEnter(*this, other);
    }

protected:
    void FixedUpdate() override {
        if (onFixedUpdate) onFixedUpdate(*this);
    }
};

// The start territory: p_i = (3 sin(8 i), y, 3 cos(8 i)), i = 0..44, as a
// fan from the first point.
inline std::shared_ptr<Mesh> StartTerritoryMesh(float y = 0) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    std::vector<int> t;
    for (int i = 0; i < 45; ++i) {
        float a = 8.f * i * math::kDeg2Rad;
        v.push_back({3 * std::sin(a), y, 3 * std::cos(a)});
    }
    for (int i = 1; i + 1 < 45; ++i) t.insert(t.end(), {0, i, i + 1});
    m->Set(std::move(v), std::move(t));
    return m;
}

// A closed cube surface of edge `size` around the origin.
inline std::shared_ptr<Mesh> CubeMesh(float size) {
    auto m = std::make_shared<Mesh>();
    float h = size / 2;
    std::vector<Vec3> v;
    for (int k = 0; k < 8; ++k) v.push_back({k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h});
    std::vector<int> t = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    m->Set(std::move(v), std::move(t));
    return m;
}

// Planar distance from p to the start territory (0 inside).
inline float StartTerritoryDistance(Vec2 p) {
    Vec2 pts[45];
    for (int i = 0; i < 45; ++i) {
        float a = 8.f * i * math::kDeg2Rad;
        pts[i] = {3 * std::sin(a), 3 * std::cos(a)};
    }
    bool inside = true;
    float best = 1e9f;
    for (int i = 0; i < 45; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % 45], ab = b - a;
        // The outline runs clockwise seen from above: inside is to the right.
        if (ab.x * (p.y - a.y) - ab.y * (p.x - a.x) > 0) inside = false;
        float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.f, 1.f);
        best = std::min(best, glm::length(a + ab * t - p));
    }
    return inside ? 0.f : best;
}

// An engine with a physics world and helpers to fill its scene.
struct PhysicsRig {
    Engine engine;
    Scene& scene = engine.scene();
    PhysicsWorld& world = engine.AddSystem(std::make_unique<PhysicsWorld>());
    std::vector<Hit> hits;

    // Frames of 0.02 s: exactly one fixed step each.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) engine.RunFrame(0.02);
    }

    GameObject& Make(const std::string& name, Vec3 pos = Vec3(0), int layer = 0, Transform* parent = nullptr) {
        GameObject& go = scene.CreateGameObject(name, parent);
        go.transform().SetPosition(pos);
        go.SetLayer(layer);
        return go;
    }
    TriggerLog& Log(GameObject& go) {
        auto& l = go.AddComponent<TriggerLog>();
        l.hits = &hits;
        l.world = &world;
        return l;
    }
    SphereCollider& Sphere(GameObject& go, float r, bool trigger = false, Vec3 center = Vec3(0)) {
        auto& s = go.AddComponent<SphereCollider>();
        s.SetRadius(r);
        s.SetCenter(center);
        s.SetIsTrigger(trigger);
        return s;
    }
    BoxCollider& Box(GameObject& go, Vec3 size, bool trigger = false, Vec3 center = Vec3(0)) {
        auto& b = go.AddComponent<BoxCollider>();
        b.SetSize(size);
        b.SetCenter(center);
        b.SetIsTrigger(trigger);
        return b;
    }
    MeshCollider& MeshShape(GameObject& go, std::shared_ptr<const Mesh> mesh, bool trigger = true) {
        auto& m = go.AddComponent<MeshCollider>();
        m.SetIsTrigger(trigger);
        m.SetMesh(std::move(mesh));
        return m;
    }
    // A runner: a dynamic body without gravity, rotation frozen, with a
    // sphere collider and a trigger log.
    Rigidbody& Runner(GameObject& go, float r = 0.5f, bool trigger = false) {
        auto& rb = go.AddComponent<Rigidbody>();
        rb.SetUseGravity(false);
        rb.SetFreezeRotation(true);
        Sphere(go, r, trigger);
        Log(go);
        return rb;
    }
};

class PhysicsTest : public ::testing::Test, public PhysicsRig {};

}  // namespace physics_test
