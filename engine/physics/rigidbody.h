#pragma once
// Rigid bodies: objects that the physics world moves.
//
// A Rigidbody on an object makes the colliders of that object (and of its
// children that have no body of their own) one simulated body. The body's
// pose is the object's world position and rotation; its shape is the
// union of those colliders (trigger colliders ride along but never push).
//
// Each fixed step the world (see physics_world.h):
//   1. moves the body to its object when code has moved the object since
//      the last step (clamping to the arena, a tween): a teleport, velocity
//      kept;
//   2. applies the designer's drag, v <- v / (1 + drag * dt);
//   3. steps the simulation (gravity, contacts);
//   4. writes the body's pose back to the object's transform.
// A kinematic body is not simulated: it jumps to where its transform is
// (it has no velocity of its own) and dynamic bodies are pushed out of it.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class PhysicsWorld;
namespace physics_impl {
struct BodyRec;
struct WorldImpl;
}

enum class ForceMode {
    Force,           // mass-dependent, spread over the next step: dv = F / m * dt
    Acceleration,    // mass-independent, spread over the next step: dv = a * dt
    Impulse,         // mass-dependent, at once: dv = J / m
    VelocityChange,  // mass-independent, at once: dv = given
};

// Axes that the simulation may not move or turn the body along (world axes).
// Code can still place the object anywhere through its transform.
namespace RigidbodyConstraints {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t FreezePositionX = 1u << 0;
inline constexpr std::uint32_t FreezePositionY = 1u << 1;
inline constexpr std::uint32_t FreezePositionZ = 1u << 2;
inline constexpr std::uint32_t FreezeRotationX = 1u << 3;
inline constexpr std::uint32_t FreezeRotationY = 1u << 4;
inline constexpr std::uint32_t FreezeRotationZ = 1u << 5;
inline constexpr std::uint32_t FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
inline constexpr std::uint32_t FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
inline constexpr std::uint32_t FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidbodyConstraints

class Rigidbody : public Component {
public:
    Rigidbody() = default;
    ~Rigidbody() override;

    // Linear velocity in world units per second. Components along frozen
    // position axes are dropped. A kinematic body reports zero.
    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    // Angular velocity in radians per second about the world axes.
    Vec3 angularVelocity() const;
    void SetAngularVelocity(const Vec3& w);

    // Impulse and VelocityChange change the velocity at once (velocity()
    // shows it straight away); Force and Acceleration act during the next
    // step. Ignored by kinematic bodies.
    void AddForce(const Vec3& v, ForceMode mode = ForceMode::Force);
    // A body that has rested for a while sleeps: it costs the physics step
    // nothing until it is pushed, given a velocity, moved by code, or hit.
    bool IsSleeping() const;

    // Kilograms; kept within 1e-6 .. 1e9 (a value outside is clamped, NaN
    // is ignored). Default 1.
    float mass() const { return mass_; }
    void SetMass(float kg);

    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);

    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);

    // Designer damping per second, applied by the world before each step as
    // v <- v / (1 + drag * dt). With a constant velocity change p pushed
    // every step the speed after each step settles at p / (drag * dt).
    // Negative or NaN values count as 0. Default 0.
    float drag() const { return drag_; }
    void SetDrag(float d);
    // The same for the angular velocity. Default 0.05.
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);

    // RigidbodyConstraints bits.
    std::uint32_t constraints() const { return constraints_; }
    void SetConstraints(std::uint32_t bits);
    bool freezeRotation() const {
        return (constraints_ & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation;
    }
    void SetFreezeRotation(bool on);

    // The body's world pose as the simulation has it (after the last step,
    // or the object's pose when the body is not in a world).
    Vec3 position() const;
    Quat rotation() const;

    // True while the body takes part in a physics world.
    bool simulated() const { return rec_ != nullptr; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend struct physics_impl::WorldImpl;
    void Join();
    void Leave();
    void SettingsChanged();

    PhysicsWorld* world_ = nullptr;
    physics_impl::BodyRec* rec_ = nullptr;

    // Kept while the body is not in a world, and handed to it on joining.
    Vec3 velocity_{0};
    Vec3 angularVelocity_{0};

    float mass_ = 1.f;
    float drag_ = 0.f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    std::uint32_t constraints_ = RigidbodyConstraints::None;
};

}  // namespace engine
