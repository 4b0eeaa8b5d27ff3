#pragma once
// Colliders: the shapes that the physics world knows.
//
// A collider belongs to the body of the nearest Rigidbody on its object or
// above it (attachedRigidbody()); without one it is static. Its layer is its
// object's layer (0-31), read afresh every step, and the world's layer matrix
// decides which layers touch (Physics::SetLayerCollision).
//
// Solid colliders push each other. A trigger pushes nothing: when a pair of
// colliders with at least one trigger and at least one moving (dynamic or
// kinematic) body begins to overlap in a fixed step, OnTriggerEnter(other)
// goes to the behaviours of each collider's object and, if different, of
// the object that carries its body (see physics_world.h). Two static
// colliders never pair, nor do two colliders of the same body.
//
// Sizes are in the object's local space and scaled by its world scale: a
// sphere by the largest scale component, a box and a mesh per axis.
// Shape changes (radius, size, centre, mesh, trigger switch) take effect at
// the next step or query. Switching a collider off (SetEnabled(false),
// deactivating or destroying its object) ends all of its overlaps at once;
// switched on again it enters again.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class Mesh;
class Rigidbody;
class PhysicsWorld;
namespace physics_impl {
struct ColliderRec;
struct WorldImpl;
}

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);

    // The enabled Rigidbody on this object or the nearest one above it;
    // nullptr for a static collider.
    Rigidbody* attachedRigidbody() const;

    // Layer of the object, 0-31.
    int layer() const;

    // True while the collider takes part in a physics world.
    bool registered() const { return rec_ != nullptr; }

    // Takes the collider out of the physics world and puts it back as though
    // it had just been made: it gets the next creation number, keeps none of
    // its overlaps (whatever touches it enters it again at the next step) and
    // its shape is built afresh. Cheaper than destroying it and adding a new
    // one when a shape is laid out again and again (a territory's edge
    // markers).
    void Renew();

    // Which of the shapes below this is, known without a type test (a
    // territory makes hundreds of box colliders at once).
    enum class ShapeKind : std::uint8_t { Other, Sphere, Box, Mesh };
    ShapeKind shapeKind() const { return shapeKind_; }

protected:
    Collider() = default;
    explicit Collider(ShapeKind kind) : shapeKind_(kind) {}
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Tells the world that the shape must be built again.
    void ShapeChanged();

private:
    friend struct physics_impl::WorldImpl;
    void Join();
    void Leave();

    PhysicsWorld* world_ = nullptr;
    physics_impl::ColliderRec* rec_ = nullptr;
    bool isTrigger_ = false;
    ShapeKind shapeKind_ = ShapeKind::Other;
};

class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(ShapeKind::Sphere) {}
    Vec3 center() const { return center_; }
    void SetCenter(const Vec3& c);
    // Not below 0; NaN counts as 0. Default 0.5.
    float radius() const { return radius_; }
    void SetRadius(float r);

private:
    Vec3 center_{0};
    float radius_ = 0.5f;
};

class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(ShapeKind::Box) {}
    Vec3 center() const { return center_; }
    void SetCenter(const Vec3& c);
    // Full edge lengths; negative components count as their size, NaN as 0.
    // Default (1, 1, 1).
    Vec3 size() const { return size_; }
    void SetSize(const Vec3& s);

private:
    Vec3 center_{0};
    Vec3 size_{1};
};

// A triangle mesh, in the object's local space. The collider rebuilds its
// shape when it is given another mesh or when the mesh's version() moves on.
//
// A flat trigger mesh (all vertices within 1e-3 of one height in local
// space, the ground territories) is not handed to the physics library: it
// becomes a planar region (flat_mesh_shape.h) that is rebuilt in well under a
// millisecond and overlaps spheres and boxes. Other meshes become a
// triangle-mesh shape of the physics library, whose rebuild costs several
// milliseconds at 10k triangles. Such a mesh is a surface: a shape wholly
// inside a closed mesh, clear of its faces, does not touch it; and two mesh
// colliders never touch each other (so a mesh collider on a moving body
// meets spheres and boxes only). A flat trigger mesh pairs with spheres and
// boxes only.
class MeshCollider : public Collider {
public:
    MeshCollider() : Collider(ShapeKind::Mesh) {}
    const std::shared_ptr<const Mesh>& mesh() const { return mesh_; }
    void SetMesh(std::shared_ptr<const Mesh> mesh);

    // True when the mesh is used as a flat planar region (see above).
    bool flatRegion() const;

private:
    std::shared_ptr<const Mesh> mesh_;
};

}  // namespace engine
