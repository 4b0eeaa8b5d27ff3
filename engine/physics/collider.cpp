/*
 * Keeps a collider's record in the physics world in step with its component. Enabling joins the
 * current world; disabling, destroying or destruction leaves it. Setters store a cleaned value
 * first, then mark the record's shape dirty, which does nothing while unregistered. The record and
 * world pointers are set and cleared together.
 */
#include "engine/physics/collider.h"

#include <cmath>

#include "engine/geometry/mesh.h"
#include "engine/physics/flat_mesh_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/game_object.h"

namespace engine {

Collider::~Collider() { Leave(); }

void Collider::OnEnable() { Join(); }
void Collider::OnDisable() { Leave(); }
void Collider::OnDestroy() { Leave(); }

void Collider::Join() {
    if (rec_) return;
    PhysicsWorld* w = PhysicsWorld::Current();
    if (!w) return;
    world_ = w;
    rec_ = w->impl().AddCollider(*this);
    w->impl().Watch(*rec_);
}

// Several teardown paths end here, so a repeat call stops at the null record. It leaves the world
// it joined, which need not be the current one.
void Collider::Leave() {
    if (!rec_) return;
    world_->impl().Unwatch(*rec_);
    world_->impl().RemoveCollider(rec_);
    rec_ = nullptr;
    world_ = nullptr;
}

void Collider::Renew() {
    // Drawn first, because the in-place renewal below passes the new number on.
    TakeNextCreationIndex();
    // An edge marker keeps its record in the world, renewed there.
    if (rec_ && !destroyMarked() && world_ == PhysicsWorld::Current() &&
        world_->impl().RenewCollider(*rec_, creationIndex()))
        return;
    Leave();
    if (isActiveAndEnabled() && !destroyMarked()) Join();
}

void Collider::ShapeChanged() {
    if (!rec_) return;
    rec_->shapeDirty = true;
    world_->impl().ColliderChanged(*rec_);
}

void Collider::SetIsTrigger(bool on) {
    if (isTrigger_ == on) return;
    isTrigger_ = on;
    ShapeChanged();
}

int Collider::layer() const { return gameObject().layer(); }

Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent()) {
        // A disabled body is skipped and the search goes on upwards.
        for (Rigidbody* rb : t->gameObject().GetComponents<Rigidbody>())
            if (rb->enabled()) return rb;
    }
    return nullptr;
}

namespace {
float Finite(float v) { return std::isfinite(v) ? v : 0.f; }
Vec3 Finite(const Vec3& v) { return Vec3(Finite(v.x), Finite(v.y), Finite(v.z)); }
}  // namespace

void SphereCollider::SetCenter(const Vec3& c) {
    center_ = Finite(c);
    ShapeChanged();
}

void SphereCollider::SetRadius(float r) {
    // NaN fails the first test and infinity the second; both give 0.
    radius_ = r > 0 && std::isfinite(r) ? r : 0.f;
    ShapeChanged();
}

void BoxCollider::SetCenter(const Vec3& c) {
    center_ = Finite(c);
    ShapeChanged();
}

void BoxCollider::SetSize(const Vec3& s) {
    // For example, (-2, NaN, 3) becomes (2, 0, 3).
    size_ = glm::abs(Finite(s));
    ShapeChanged();
}

void MeshCollider::SetMesh(std::shared_ptr<const Mesh> mesh) {
    mesh_ = std::move(mesh);
    ShapeChanged();
}

bool MeshCollider::flatRegion() const {
    if (!isTrigger() || !mesh_ || mesh_->triangleCount() == 0) return false;
    const Bounds& b = mesh_->bounds();
    // The height is measured after world scaling: 0.02 at y scale -0.5 counts as 0.01. Without
    // abs, a mirrored object would always pass.
    return (b.max.y - b.min.y) * std::abs(transform().lossyScale().y) <= FlatMeshShape::kFlatSpread;
}

}  // namespace engine
