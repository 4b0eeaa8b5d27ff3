#pragma once
// Inside the physics world. Private to engine/physics/*.cpp: this is the one
// header that names physics-library types, and no public header includes it.
//
// How the scene maps onto the library:
//   - a Rigidbody is a btRigidBody whose shape is a compound of the solid
//     colliders of its object and of its children without a body of their
//     own; a body with no solids (a runner) meets nothing in the library's
//     world, so it is kept out of it and stepped by the same operations
//     here (StepOwn);
//   - every other collider has a collision object of its own: static
//     colliders, and the triggers of a body, which follow the body after
//     each step (a trigger never pushes, so it need not be in the compound);
//   - a flat trigger mesh has a stand-in box of its bounds, so that the
//     broadphase finds it; the overlap itself is decided by FlatMeshShape.
// Physical contacts are only ever made between solids with at least one
// dynamic body among them (the broadphase filter), on layers that touch (the
// dispatcher and, per compound child, the child-pair callback). Trigger
// pairs come from contactTest on every body and every body trigger after
// the step; pairs with a flat region are decided inside the contact
// callback's filter, before the library would run its own narrow phase.
// Only bodies that something has happened to are searched again: the pairs
// of the others are kept from the step before (most bodies are reward
// blocks asleep on the floor).

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/flat_mesh_shape.h"
#include "engine/scene/game_object.h"

namespace engine {
class Collider;
class Rigidbody;
class GameObject;
class Transform;
class Mesh;
}  // namespace engine

namespace engine::physics_impl {

// Pairs closer than this count as overlapping.
inline constexpr float kTouchDistance = 1e-3f;
// A group of bodies near one another falls asleep together once every one
// of them has stayed below these speeds (units and radians a second) for
// kSleepAfter seconds. A thrown reward block lands, is put back on the
// floor within a few steps (kContactPushBack) and slides to a stop in a
// tenth of a second or so; it sleeps a few steps after that, at rest on the
// floor's surface. Bodies made overlapping are pushed apart faster than
// these speeds, so they do not fall asleep inside each other.
inline constexpr float kSleepLinearSpeed = 0.2f;
inline constexpr float kSleepAngularSpeed = 0.3f;
inline constexpr float kSleepAfter = 0.05f;
// Share of a contact's overlap undone in the next step. A body that has
// sunk into another (a block falling a few centimetres a step onto the
// floor) is moved back out directly rather than given a speed to come out
// with: it neither bounces off nor rises slowly for half a second.
inline constexpr float kContactPushBack = 0.8f;
// Friction of every surface; where two meet, the library takes the
// product (0.49). A block thrown onto the floor slides a short way and
// stops, instead of skating on (0.25, the library's own default, is ice).
inline constexpr float kFriction = 0.7f;
// Passes of the contact solver a step. What the game piles up is blocks
// on a flat floor, which settle within a few passes; more only cost time.
inline constexpr int kSolverIterations = 6;

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quat& q) {
    Quat n = glm::normalize(q);
    return btQuaternion(n.x, n.y, n.z, n.w);
}
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

struct WorldImpl;
struct BodyRec;
struct ColliderRec;
struct TransformWatch;
class TriggerCallback;

// User pointer of every collision object: a body (its compound of solids)
// or one collider.
struct Tag {
    BodyRec* body = nullptr;
    ColliderRec* col = nullptr;
};

enum class Role : std::uint8_t { None, StaticSolid, StaticTrigger, BodySolid, BodyTrigger };
enum class Kind : std::uint8_t { Other, Sphere, Box, Mesh };

struct Pose {
    Vec3 p{0};
    Quat r{1, 0, 0, 0};
    Vec3 s{1};
};

struct ColliderRec {
    Collider* c = nullptr;
    const Transform* transform = nullptr;  // of the collider's object
    WorldImpl* world = nullptr;
    std::uint64_t id = 0;
    Kind kind = Kind::Other;

    Role role = Role::None;
    bool flat = false;
    bool shapeDirty = true;
    bool inWorld = false;  // `object` is in the library's world
    bool inGrid = false;   // `object` is in the static trigger grid instead
    bool inList = false;   // `object` is on the list of body triggers instead
    btVector3 listLo, listHi;  // its box there, taken where its object was last placed
    int gridX0 = 0, gridZ0 = 0, gridX1 = -1, gridZ1 = -1;  // its cells there; an empty range: the big list
    std::uint64_t gridVisit = 0;  // the grid search that last reported it
    bool synced = false;   // `object` stands where the scene has it
    bool gone = false;     // its collider has left; the record waits to be packed away
    // Renewed (or added while renewed ones wait) since the list was last
    // sorted: it waits at the end to be put in its place by id.
    bool unsorted = false;
    // Placed, moved, reshaped, put on another layer or taken out since the
    // last trigger pass: its pairs of that pass no longer hold.
    bool changed = false;
    // Moves on whenever `changed` is set: a test against this collider kept
    // from an earlier pass holds while it stays.
    std::uint32_t changeCount = 0;
    int seenLayer = -1;

    std::unique_ptr<btCollisionShape> shape;  // null: nothing to collide with
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    std::unique_ptr<FlatMeshShape> flatShape;
    std::unique_ptr<btCollisionObject> object;  // all roles but BodySolid
    // A record taken again from the spares keeps the library object of its
    // last use here (one that was never in the library's world), made as
    // new when it is placed.
    std::unique_ptr<btCollisionObject> spareObject;
    bool objectJoinedWorld = false;  // `object` has been in the library's world
    // Likewise the sphere of its last use, one that was never a body's solid
    // (a body's shape may still name it until the body is rebuilt).
    std::unique_ptr<btSphereShape> spareSphere;
    bool shapeInBody = false;  // `shape` has been a body's solid
    Tag tag;

    BodyRec* body = nullptr;
    int child = -1;     // index in the body's compound (BodySolid)
    btTransform offset;  // the shape in its object's frame
    btTransform rel;     // the shape in its body's frame
    // A body trigger's turn in the world (its body's times its own in the
    // body), worked out from the body's turn `followFrom`: a runner keeps
    // its turn through most steps, and the product stays as it was.
    bool followKnown = false;
    btMatrix3x3 followFrom, followBasis;
    btTransform flatFrame;  // frame of the flat region in the world

    // What the shape was built from.
    Vec3 builtScale{1};
    Vec3 builtExtent{-1};  // half extents of a box, radius (in x) of a sphere
    const Mesh* builtMesh = nullptr;
    std::uint64_t builtVersion = 0;
    // Object pose last given to `object` (static roles) or the object's
    // pose relative to its body (body roles, colliders on children).
    Vec3 syncedPos{0};
    Quat syncedRot{1, 0, 0, 0};
    // The transform version and body map that the record was last brought
    // in line with: while both stay, the collider is left alone.
    std::uint64_t seenVersion = ~std::uint64_t{0};
    std::uint64_t seenBodyMap = ~std::uint64_t{0};
    // On the list of records the next refresh looks at.
    bool pending = false;
    std::size_t watchSlot = 0;  // its place in its transform's watch
    // A body trigger's objects of the library's world near it: those whose
    // broadphase boxes met the box (nearLo, nearHi) when the broadphase's
    // boxes were as they were at `nearStamp`.
    std::vector<btCollisionObject*> near;
    btVector3 nearLo, nearHi;
    std::uint64_t nearStamp = 0;
    // A body trigger's (a sphere's) last answer against each of `near` (same
    // place) that is a still collider: whether they touch, and while it
    // holds. A runner moves a little each step, and its answers against the
    // floor and the territories it is well inside or away from stay.
    struct NearMemo {
        const ColliderRec* other = nullptr;  // null: nothing kept
        std::uint64_t otherId = 0;
        std::uint32_t otherChanges = 0;
        float radius = 0;
        // A flat region: the sphere's centre in its frame, and how far the
        // centre may move at that height. A box: the centre's offset from
        // the box's centre, which holds while its height stays and it stays
        // over the box's inner face.
        btVector3 at;
        float keep2 = -1;
        bool touch = false;
        bool Holds(const ColliderRec& o, float r) const {
            return other == &o && otherId == o.id && otherChanges == o.changeCount && radius == r;
        }
        void Keep(const ColliderRec& o, float r, const btVector3& where, float keep, bool touches) {
            other = &o;
            otherId = o.id;
            otherChanges = o.changeCount;
            radius = r;
            at = where;
            keep2 = keep > 0 ? keep * keep : -1;
            touch = touches;
        }
    };
    std::vector<NearMemo> nearMemo;

    bool IsTrigger() const;
    int Layer() const;
    btTransform ShapeWorld() const;
    // Where the shape's centre is: ShapeWorld().getOrigin(), worked out alone.
    btVector3 ShapeOrigin() const;
};

struct BodyRec {
    // What the walks of every step look at comes first, side by side.
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::uint64_t id = 0;
    bool inWorld = false;  // takes part in the steps
    // It has no solids (a runner, a sinking block): nothing in the library's
    // world can meet it, so it stays out of it and the step moves it itself.
    bool own = false;
    // Asleep: it stands in the library's world as a fixed object until
    // something wakes it, out of the library's islands, solver and pair
    // updates (most bodies are reward blocks lying on the floor).
    bool parked = false;
    bool dirty = true;  // compound or kind must be rebuilt
    bool inert = false;  // a second body on the same object: left out
    bool dynamic = true;
    bool single = false;  // its one solid's shape is the body's shape, no compound
    // The two below may no longer hold: it was rebuilt, one of its solids
    // was put on another layer, or the layers that touch changed.
    bool layersStale = true;
    std::uint32_t layerBits = 0;  // layers of its solids
    std::uint32_t maskBits = 0;   // layers they touch
    // The body has moved, or one of its triggers has moved on it, since its
    // triggers were last brought to it.
    bool triggersBehind = true;
    // Awake going into the last step or coming out of it: moved by it.
    bool moved = false;
    // It or one of its colliders moved or changed, or a collider changed
    // near it, since the last trigger pass: its pairs are looked for again.
    // The pairs of every other body still hold and are kept.
    bool fresh = true;
    // The box of its solids, taken in a trigger pass that did not search it:
    // it holds until it is searched again.
    bool boxKnown = false;
    bool pending = false;  // on the list of bodies the next refresh looks at
    bool listedBehind = false;  // on the world's behindBodies
    bool synced = false;
    // The library's rotation matrix of `basisRot` (a body whose rotation is
    // frozen is given it back after every step; its rotation mostly stays).
    bool basisKnown = false;
    std::vector<ColliderRec*> solids;    // by id; compound child i is solids[i]
    std::vector<ColliderRec*> triggers;  // by id
    // The watch of its transform, while it is watched.
    TransformWatch* watch = nullptr;
    // The transform version at which the body was last found where its
    // object stands (or written there): while it stays, nothing moved it.
    std::uint64_t seenVersion = ~std::uint64_t{0};
    // The transform version at which the write-back last read `syncedRot`
    // from the transform.
    std::uint64_t rotationVersion = ~std::uint64_t{0};
    Vec3 syncedPos{0};
    Quat syncedRot{1, 0, 0, 0};
    Quat basisRot{1, 0, 0, 0};
    btMatrix3x3 basis;

    WorldImpl* world = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    int shapeless = 0;  // its colliders without a shape (on neither list)
    Tag tag;
    btVector3 boxLo, boxHi;
};

// The records on one transform. The transform tells it of every move (and of
// a new layer on its object), and it puts them on the lists of the next
// refresh: that looks at nothing else, as every other collider and body
// stands where it was brought last time.
struct TransformWatch final : TransformListener {
    WorldImpl* world = nullptr;
    Transform* transform = nullptr;
    std::vector<ColliderRec*> colliders;
    std::vector<BodyRec*> bodies;
    bool queued = false;  // on the world's list of moved transforms
    void TransformChanged(Transform& t) override;
};

// A pair found in this step, lower id first.
struct FoundPair {
    std::uint64_t lo, hi;
    ColliderRec* a;
    ColliderRec* b;
};

class Dispatcher;
class DynamicsWorld;
class OverlapFilter;

// The cells of the static trigger grid, (x, z) by whole numbers: a block of
// cells over the ground, each with its list of triggers, that grows to take
// in the cells of a new trigger (and starts afresh once empty).
class TriggerCells {
public:
    // Cells a side the block may grow to; a trigger beyond goes elsewhere.
    static constexpr int kMaxSide = 256;
    bool empty() const { return count_ == 0; }
    // Makes the block hold the cells (x0..x1, z0..z1); false (nothing done)
    // when it would grow past kMaxSide.
    bool Cover(int x0, int z0, int x1, int z1);
    // A cell the block holds.
    void Add(int x, int z, ColliderRec* r) {
        cells_[Index(x, z)].push_back(r);
        ++count_;
    }
    void Remove(int x, int z, ColliderRec* r);
    // Calls f(list) for the cells of the block among (x0..x1, z0..z1), by x
    // then z, until f returns true; says whether it did.
    template <class F>
    bool Visit(int x0, int z0, int x1, int z1, F&& f) {
        x0 = std::max(x0, x0_), z0 = std::max(z0, z0_);
        x1 = std::min(x1, x0_ + nx_ - 1), z1 = std::min(z1, z0_ + nz_ - 1);
        for (int x = x0; x <= x1; ++x) {
            const std::vector<ColliderRec*>* cell = &cells_[Index(x, z0)];
            for (int z = z0; z <= z1; ++z, ++cell)
                if (!cell->empty() && f(*cell)) return true;
        }
        return false;
    }

private:
    std::size_t Index(int x, int z) const {
        return static_cast<std::size_t>(x - x0_) * static_cast<std::size_t>(nz_) + static_cast<std::size_t>(z - z0_);
    }
    std::vector<std::vector<ColliderRec*>> cells_;  // nx_ * nz_, by x then z
    int x0_ = 0, z0_ = 0, nx_ = 0, nz_ = 0;
    std::size_t count_ = 0;  // entries in all cells
};

struct WorldImpl {
    WorldImpl();
    ~WorldImpl();

    // Components joining and leaving.
    BodyRec* AddBody(Rigidbody& rb);
    void RemoveBody(BodyRec* b);
    ColliderRec* AddCollider(Collider& c);
    void RemoveCollider(ColliderRec* r);
    // Gives a static trigger of the grid the creation number `id` in place:
    // it keeps its record, shape and cells but none of its overlaps, and
    // enters like a new collider. False (and nothing done) for any other
    // collider, which must leave and join again instead.
    bool RenewCollider(ColliderRec& r, std::uint64_t id);
    void BodySettingsChanged(BodyRec& b);

    void Refresh();
    void Step(float dt);

    // Transforms carrying records are watched: the refresh looks only at
    // the records of moved transforms, new or reshaped colliders and
    // territory meshes (edited in place), unless the map of bodies changed.
    void Watch(ColliderRec& r);
    void Unwatch(ColliderRec& r);
    void Watch(BodyRec& b);
    void Unwatch(BodyRec& b);
    void ColliderChanged(ColliderRec& r);
    TransformWatch& WatchOf(Transform& t);
    void DropWatchIfEmpty(TransformWatch& w);
    std::unordered_map<const Transform*, std::unique_ptr<TransformWatch>> watches;
    std::vector<TransformWatch*> movedWatches;
    std::vector<ColliderRec*> pendingRecs;
    std::vector<BodyRec*> pendingBodies;
    std::vector<ColliderRec*> meshRecs;
    std::uint64_t refreshedBodyMap = ~std::uint64_t{0};
    std::vector<ColliderRec*> refreshRecs, behindRecs, removedScratch;  // scratch

    bool LayersTouch(int a, int b) const {
        return a >= 0 && a < 32 && b >= 0 && b < 32 && ((matrix[a] >> b) & 1u) != 0;
    }
    std::uint32_t MaskOf(int layer) const { return layer >= 0 && layer < 32 ? matrix[layer] : 0u; }
    void AddPair(ColliderRec* a, ColliderRec* b);
    // AddPair for a body trigger and a still collider whose layers the
    // trigger callback found to touch: every test of AddPair holds.
    void AddMetPair(ColliderRec* a, ColliderRec* b) {
        if (a->id > b->id) std::swap(a, b);
        found.push_back({a->id, b->id, a, b});
    }
    // Whether the flat region of `flat` meets the (sphere or box) shape.
    bool FlatMeets(const ColliderRec& flat, const btTransform& shapeWorld, const btCollisionShape& shape,
                   float tolerance) const;
    static ColliderRec* Resolve(const btCollisionObjectWrapper* w, int index);

    void Query(const Vec3& center, float radius, std::uint32_t mask, bool first, std::vector<ColliderRec*>& out);

    // Static triggers of plain shapes (edge markers, trail spheres) are many,
    // made and dropped by the hundred, and only ever meet bodies and
    // queries: they stay out of the library's broadphase, in a uniform grid
    // over the ground plane that the trigger pass and the queries search
    // next to the broadphase.
    static constexpr float kTriggerCell = 1.f;
    static constexpr float kGridPad = 0.05f;  // searches reach this far past a box, more than any touch
    static bool Gridded(const ColliderRec& r);
    void GridInsert(ColliderRec& r);
    void GridRemove(ColliderRec& r);
    // Brings a gridded trigger's cells in line with its box, leaving them
    // alone when they stay the same.
    void GridMove(ColliderRec& r);
    // Calls f(record) once for each gridded trigger whose cells the box
    // (x, z) may touch, until f returns true.
    template <class F>
    void GridVisit(const btVector3& lo, const btVector3& hi, F&& f);
    TriggerCells gridCells;
    std::vector<ColliderRec*> gridBig;  // triggers too large (or too far out) for cells
    std::uint64_t gridStamp = 0;
    // Layers that have had a collider in the grid, a trigger in the
    // library's world, or any object there (they only grow): a search whose
    // layers touch none of them leaves that part out.
    std::uint32_t gridLayers = 0, libraryTriggerLayers = 0, libraryLayers = 0;
    // Also looks at the body triggers near `self`, whose box is (lo, hi);
    // `cb` is the trigger callback of `tag`.
    void GridPairs(btCollisionObject& self, const Tag& tag, btVector3 lo, btVector3 hi, TriggerCallback& cb);
    // A body trigger's pairs with the objects of the library's world.
    static constexpr float kNearReach = 1.f;  // how far past its box a body trigger's search reaches
    void LibraryPairs(ColliderRec& r, TriggerCallback& cb);
    std::vector<btCollisionObject*> nearScratch;
    std::vector<ColliderRec::NearMemo> memoScratch;
    // A body's triggers move with it every step: they stay out of the
    // library's broadphase, where each move would cost a tree update, on a
    // short list that the trigger pass and the queries search.
    std::vector<ColliderRec*> bodyTriggers;
    // Their boxes side by side, taken at the start of each trigger pass
    // (nothing moves during it) for the searches of that pass.
    struct ListBox {
        float lx, hx, lz, hz, ly, hy;
        ColliderRec* r;
    };
    std::vector<ListBox> listBoxes;
    void SetGravity(const Vec3& g);

    // Library objects, in the order they must be made (and the reverse of
    // the order they must go).
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> boxBox;  // BoxBoxAlgorithm's
    std::unique_ptr<OverlapFilter> filter;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<DynamicsWorld> world;
    std::unique_ptr<btSphereShape> querySphere;
    std::unique_ptr<btCollisionObject> queryObject;

    std::vector<std::unique_ptr<BodyRec>> bodies;         // by id
    std::vector<std::unique_ptr<ColliderRec>> colliders;  // by id
    std::size_t goneColliders = 0;                        // records in it whose colliders have left
    static constexpr std::size_t kPackAfter = 256;        // gone records that make a refresh pack the list
    bool collidersUnsorted = false;                       // some records wait to be put in order
    std::vector<std::unique_ptr<ColliderRec>> sortScratch;
    // Records packed away, kept for new colliders: trail spheres and edge
    // markers come and go by the thousand in a match.
    std::vector<std::unique_ptr<ColliderRec>> spareRecs;
    static constexpr std::size_t kSpareRecs = 256;
    void Spare(std::unique_ptr<ColliderRec>& rec);
    void PackColliders();
    std::vector<ColliderRec*> joining;  // placed in this refresh, to be added to the library's world
    void AddJoining();
    std::vector<std::pair<const GameObject*, BodyRec*>> bodyByObject;  // by object
    // The map before the last rebuild, and the objects whose entry that
    // rebuild added, dropped or changed.
    std::vector<std::pair<const GameObject*, BodyRec*>> lastBodyByObject;
    std::vector<const GameObject*> bodyMapChanges;
    // Whether `go` or an object above it is among those.
    bool UnderChangedBody(const GameObject& go) const;
    // Whether every object among those is in the map (and so alive), or
    // lost a body whose colliders went on the list as it left.
    bool ChangesInMap() const;
    bool InMap(const GameObject* go) const;  // (compared as an address only)
    std::vector<const GameObject*> removedBodyObjects;  // since the last refresh
    // Puts the colliders on `t` and below it on the list of this refresh.
    void PendUnder(const Transform& t);
    bool bodyMapDirty = true;
    // The bodies that may be left to build, to have their layers taken or
    // their triggers brought to them (dirty, layersStale or triggersBehind
    // set since the last refresh): listed with any of those, and the only
    // ones the refresh looks at for them.
    std::vector<BodyRec*> behindBodies, behindScratch;
    void Behind(BodyRec& b);
    // Those flags set through these, so that the body is listed with them.
    void MarkLayersStale(BodyRec& b) {
        b.layersStale = true;
        Behind(b);
    }
    void MarkTriggersBehind(BodyRec& b) {
        b.triggersBehind = true;
        Behind(b);
    }
    std::uint64_t bodyMapVersion = 0;  // moves on with every rebuild of the map

    std::array<std::uint32_t, 32> matrix;
    Vec3 gravity{0, -9.81f, 0};
    std::int64_t steps = 0;

    std::vector<FoundPair> found;
    std::vector<FoundPair> pairs;  // overlapping after the last step, sorted by ids
    // Scratch of each step, kept for its room.
    std::vector<FoundPair> entering;
    // Colliders changed since the last trigger pass (their `changed` set).
    std::vector<ColliderRec*> changedRecs;
    void MarkChanged(ColliderRec& r);
    // Every body is searched in the next pass (the layer matrix changed).
    bool allFresh = true;
    // Scratch of the trigger pass: boxes of the bodies not to be searched.
    struct StillBox {
        BodyRec* body;
        btVector3 lo, hi;
    };
    std::vector<StillBox> still;
    std::vector<BodyRec*> searched;  // the bodies that were fresh in the pass

private:
    struct PoseSlot {
        const GameObject* obj = nullptr;
        std::uint64_t stamp = 0;
        Pose pose;
    };
    Pose PoseOf(const GameObject& go);
    BodyRec* FindBody(const GameObject& go) const;
    void RebuildBodyMap();
    void UpdateCollider(ColliderRec& r);
    // Whether the collider may no longer stand where the scene has it (and
    // must be brought in line).
    bool ColliderBehind(ColliderRec& r);
    void BringInLine(ColliderRec& r);
    void Sync(ColliderRec& r);
    void BuildShape(ColliderRec& r, const Vec3& scale);
    bool ReshapeInPlace(ColliderRec& r, const Vec3& scale);
    void Place(ColliderRec& r, Role role, BodyRec* b, const Pose& pose);
    void Unplace(ColliderRec& r);
    void PlaceOwnObject(ColliderRec& r, const btTransform& world);
    // A collider of no body at its pose (at the origin if the pose is not finite).
    void PlaceStatic(ColliderRec& r, const Pose& pose);
    void MarkBodyDirty(BodyRec& b);
    void RebuildBody(BodyRec& b);
    void ApplySettings(BodyRec& b);
    void Teleport(BodyRec& b, const Pose& pose);
    void StepOwn(BodyRec& b, float dt);
    void Park(BodyRec& b);
    void Unpark(BodyRec& b);
    // Parks the bodies that fell asleep in the step, and wakes the parked
    // ones that an awake body has run into. `idle`: the library's world had
    // no body but parked ones in the step.
    void ParkAndWake(bool idle);
    // Before a step: wakes the parked bodies that an awake one may reach in
    // it, so that they take part in it as they would have asleep.
    void WakeReachable(float dt);
    std::vector<BodyRec*> parkedScratch;
    // The bodies of this step that are neither parked nor left out
    // (dynamic ones in the library's world or stepped here, and kinematic
    // ones stepped here), and any whose triggers wait to be brought to it,
    // by id: the only ones the step can move.
    std::vector<BodyRec*> stepping;
    std::vector<BodyRec*> wokenScratch;  // parked bodies woken by a contact
    struct Mover {
        BodyRec* body;
        btVector3 lo, hi;
    };
    std::vector<Mover> moverScratch;
    void FollowBody(BodyRec& b);
    void WriteBack();
    void CollectPairs();
    void Deliver(const std::vector<FoundPair>& entering);

    std::array<PoseSlot, 64> poseCache_{};
    std::uint64_t stamp_ = 1;
};

}  // namespace engine::physics_impl
