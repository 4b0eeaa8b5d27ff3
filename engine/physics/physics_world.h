#pragma once
// The physics world: rigid bodies, colliders, the layer matrix, trigger
// entries and overlap queries.
//
// The game adds one world to the engine before it builds its scenes:
//   engine.AddSystem(std::make_unique<PhysicsWorld>());
// Colliders and rigid bodies join the world of the current engine when they
// are switched on (OnEnable) and leave it when switched off or destroyed. A
// component switched on while there is no world takes no part in physics
// and is otherwise harmless.
//
// One fixed step (FixedStep, run by Engine::RunFrame after the behaviours'
// FixedUpdate):
//   1. shape changes are applied and objects moved by code are carried over
//      to their bodies and static colliders;
//   2. drag, then one simulation step of exactly dt (gravity (0, -9.81, 0));
//   3. body poses are written back to their transforms;
//   4. trigger entries: every collider pair that overlaps now (within 1e-3)
//      and did not at the end of the previous step gets OnTriggerEnter,
//      after the whole step, pairs in the order of their colliders'
//      creation. For a pair (A, B), the behaviours of A's object and, if
//      different, of the object that carries A's body get
//      OnTriggerEnter(B), then B's side gets OnTriggerEnter(A). A behaviour
//      is called only while it is enabled, its object active and not
//      marked for destruction, and only while both colliders still are;
//      behaviours may create, destroy, switch off or move anything from
//      inside the call.
//
// Queries see the world as it is at the moment of the call: pending shape
// changes and objects moved by code are applied first.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/engine.h"

namespace engine {

class Collider;

namespace physics_impl {
struct WorldImpl;
}

class PhysicsWorld : public FrameSystem {
public:
    static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world of the current engine, or nullptr.
    static PhysicsWorld* Current();

    void FixedStep(float dt) override;

    // Layer matrix, symmetric; every pair of layers touches by default.
    // Layers outside 0-31 are ignored (and never touch).
    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;
    // The layers that `layer` touches, one bit each.
    std::uint32_t LayerCollisionMask(int layer) const;

    Vec3 gravity() const;
    void SetGravity(const Vec3& g);

    // Whether any collider on a layer in `layerMask` (bit i for layer i)
    // overlaps the sphere; trigger colliders count.
    bool CheckSphere(const Vec3& center, float radius, std::uint32_t layerMask = kAllLayers);
    // Every such collider, each once, in creation order. The pointers are
    // good until the end of the frame (destruction happens there).
    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, std::uint32_t layerMask = kAllLayers);

    // Applies pending shape changes and carries transforms moved by code over
    // to the bodies and colliders now (queries and steps do it themselves).
    void SyncTransforms();

    // Fixed steps taken so far.
    std::int64_t stepCount() const;
    // Colliders and bodies that have joined.
    std::size_t colliderCount() const;
    std::size_t bodyCount() const;

    physics_impl::WorldImpl& impl() { return *impl_; }

private:
    std::unique_ptr<physics_impl::WorldImpl> impl_;
};

// Shorthands for game code, reaching the current engine's world. Without a
// world the queries find nothing and the settings are dropped.
namespace Physics {
inline constexpr std::uint32_t kAllLayers = PhysicsWorld::kAllLayers;
// Bit mask of one layer, for the queries.
constexpr std::uint32_t LayerBit(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }

void SetLayerCollision(int a, int b, bool collide);
bool GetLayerCollision(int a, int b);
Vec3 gravity();
void SetGravity(const Vec3& g);
bool CheckSphere(const Vec3& center, float radius, std::uint32_t layerMask = kAllLayers);
std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, std::uint32_t layerMask = kAllLayers);
void SyncTransforms();
}  // namespace Physics

}  // namespace engine
