/*
 * Keeps a body's settings on the component and its motion in one of two places: the library body
 * while the world holds a record for it (rec_), the component's own fields otherwise. Join obtains
 * that record and Leave gives it up, and the velocity and pose accessors test rec_ to pick the
 * place. Mass, gravity, kinematic and constraint setters store the value first, then tell the
 * world through SettingsChanged.
 */
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"

namespace engine {

using physics_impl::FromBt;
using physics_impl::ToBt;

namespace {
Vec3 Masked(const Vec3& v, std::uint32_t k) {
    using namespace RigidbodyConstraints;
    return Vec3(k & FreezePositionX ? 0.f : v.x, k & FreezePositionY ? 0.f : v.y, k & FreezePositionZ ? 0.f : v.z);
}
// Rotation bits sit above the position bits, so one constraints word serves both helpers: with
// FreezeRotationY (16), (1, 2, 3) becomes (1, 0, 3).
Vec3 MaskedAngular(const Vec3& w, std::uint32_t k) {
    using namespace RigidbodyConstraints;
    return Vec3(k & FreezeRotationX ? 0.f : w.x, k & FreezeRotationY ? 0.f : w.y, k & FreezeRotationZ ? 0.f : w.z);
}
// Wakes the body. A runner pushed every step is awake with no time towards
// sleep counted already: waking it again would change nothing.
void Wake(const btRigidBody& body) {
    if (body.getActivationState() == ACTIVE_TAG && body.getDeactivationTime() == 0) return;
    body.activate(true);
}
}  // namespace

Rigidbody::~Rigidbody() { Leave(); }

// While enabled, the body is drawn between its poses around the last fixed
// step (engine/scene/interpolation.h).
void Rigidbody::OnEnable() {
    Join();
    if (Engine* e = Engine::TryCurrent()) e->interpolation().Track(*this);
}
void Rigidbody::OnDisable() {
    Leave();
    if (Engine* e = Engine::TryCurrent()) e->interpolation().Untrack(*this);
}
void Rigidbody::OnDestroy() {
    Leave();
    if (Engine* e = Engine::TryCurrent()) e->interpolation().Untrack(*this);
}

void Rigidbody::Join() {
    // A repeated call keeps the record already held.
    if (rec_) return;
    PhysicsWorld* w = PhysicsWorld::Current();
    if (!w) return;
    world_ = w;
    rec_ = w->impl().AddBody(*this);
    w->impl().Watch(*rec_);
}

void Rigidbody::Leave() {
    if (!rec_) return;
    // Unwatch needs the record, so it runs before RemoveBody takes it away.
    world_->impl().Unwatch(*rec_);
    world_->impl().RemoveBody(rec_);
    rec_ = nullptr;
    world_ = nullptr;
}

void Rigidbody::SettingsChanged() {
    if (rec_) world_->impl().BodySettingsChanged(*rec_);
}

Vec3 Rigidbody::velocity() const {
    if (isKinematic_) return Vec3(0);
    return rec_ ? FromBt(rec_->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(const Vec3& v) {
    // One NaN or infinite component rejects the whole vector, as it would spread into the body's
    // pose.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return;
    Vec3 m = Masked(v, constraints_);
    if (rec_) {
        // Setting zero does not wake a sleeping body.
        if (m != Vec3(0)) Wake(*rec_->body);
        rec_->body->setLinearVelocity(ToBt(m));
    }
    else
        velocity_ = m;
}

Vec3 Rigidbody::angularVelocity() const {
    if (isKinematic_) return Vec3(0);
    return rec_ ? FromBt(rec_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) return;
    Vec3 m = MaskedAngular(w, constraints_);
    if (rec_) {
        if (m != Vec3(0)) Wake(*rec_->body);
        rec_->body->setAngularVelocity(ToBt(m));
    }
    else
        angularVelocity_ = m;
}

void Rigidbody::AddForce(const Vec3& v, ForceMode mode) {
    if (isKinematic_) return;
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return;
    switch (mode) {
        case ForceMode::VelocityChange:
            // Going through SetVelocity masks frozen axes and also works without a world, where
            // the stored velocity changes.
            SetVelocity(velocity() + v);
            break;
        case ForceMode::Impulse:
            // SetMass keeps mass_ at 1e-6 or more, so this never divides by zero.
            SetVelocity(velocity() + v / mass_);
            break;
        case ForceMode::Force:
            // The library holds the force until a step uses it; without a record the push is
            // dropped.
            if (rec_) Wake(*rec_->body), rec_->body->applyCentralForce(ToBt(v));
            break;
        case ForceMode::Acceleration:
            // The library divides by mass again: 10 on a 2 kg body is a force of 20, and still
            // gains 10 * dt.
            if (rec_) Wake(*rec_->body), rec_->body->applyCentralForce(ToBt(v * mass_));
            break;
    }
}

bool Rigidbody::IsSleeping() const { return rec_ && rec_->inWorld && !rec_->body->isActive(); }

void Rigidbody::SetMass(float kg) {
    // Tested first because std::clamp would let NaN through.
    if (std::isnan(kg)) return;
    mass_ = std::clamp(kg, 1e-6f, 1e9f);
    SettingsChanged();
}

void Rigidbody::SetUseGravity(bool on) {
    if (useGravity_ == on) return;
    useGravity_ = on;
    SettingsChanged();
}

void Rigidbody::SetIsKinematic(bool on) {
    if (isKinematic_ == on) return;
    isKinematic_ = on;
    if (on) {
        velocity_ = Vec3(0);
        angularVelocity_ = Vec3(0);
    }
    SettingsChanged();
}

// NaN fails d > 0, so it becomes 0 like a negative value.
void Rigidbody::SetDrag(float d) { drag_ = d > 0 ? d : 0.f; }
void Rigidbody::SetAngularDrag(float d) { angularDrag_ = d > 0 ? d : 0.f; }

void Rigidbody::SetConstraints(std::uint32_t bits) {
    // Unknown bits go before the comparison, so they cannot count as a change.
    bits &= RigidbodyConstraints::FreezeAll;
    if (constraints_ == bits) return;
    constraints_ = bits;
    velocity_ = Masked(velocity_, bits);
    angularVelocity_ = MaskedAngular(angularVelocity_, bits);
    SettingsChanged();
}

void Rigidbody::SetFreezeRotation(bool on) {
    // Position bits survive: from 18 (position Y, rotation Y), on gives 58 and off gives 2.
    SetConstraints(on ? constraints_ | RigidbodyConstraints::FreezeRotation
                      : constraints_ & ~RigidbodyConstraints::FreezeRotation);
}

Vec3 Rigidbody::position() const {
    // After code moves the object, this still gives the old pose until the world syncs.
    return rec_ ? FromBt(rec_->body->getWorldTransform().getOrigin()) : transform().position();
}

Quat Rigidbody::rotation() const {
    return rec_ ? FromBt(rec_->body->getWorldTransform().getRotation()) : transform().rotation();
}

}  // namespace engine
