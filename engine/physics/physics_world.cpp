#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/geometry/mesh.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/fault.h"
#include "engine/scene/game_object.h"

namespace engine {
namespace physics_impl {

namespace {

const Tag* TagOf(const btCollisionObject* o) { return o ? static_cast<const Tag*>(o->getUserPointer()) : nullptr; }
const Tag* TagOf(const btBroadphaseProxy* p) {
    return p ? TagOf(static_cast<const btCollisionObject*>(p->m_clientObject)) : nullptr;
}
BodyRec* BodyOf(const Tag& t) { return t.body ? t.body : t.col->body; }

btTransform PoseTransform(const Vec3& p, const Quat& r) { return btTransform(ToBt(r), ToBt(p)); }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// A pose the library can take: a NaN or infinite one (a fault in the game)
// is not handed on; the body or collider stays where it was.
[[gnu::always_inline]] inline bool Finite(const Pose& p) {
    return Finite(p.p) && std::isfinite(p.r.x) && std::isfinite(p.r.y) && std::isfinite(p.r.z) &&
           std::isfinite(p.r.w) && glm::dot(p.r, p.r) > 1e-12f;
}

// Per compound child: colliders of one body may sit on objects of different
// layers.
bool ChildShapesTouch(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
    auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
    if (!a || !b) return true;
    return a->world->LayersTouch(a->Layer(), b->Layer());
}

// The pose of `go` in the unscaled frame of its ancestor `top`, from the
// local transforms in between (so it does not drift with the world pose).
void RelativePose(const GameObject& go, const GameObject& top, const Vec3& topScale, Vec3& p, Quat& q) {
    p = Vec3(0);
    q = Quat(1, 0, 0, 0);
    for (const Transform* t = &go.transform(); t && &t->gameObject() != &top; t = t->parent()) {
        p = t->localPosition() + t->localRotation() * (t->localScale() * p);
        q = t->localRotation() * q;
    }
    p *= topScale;
}

}  // namespace

// ---- library hooks ----

namespace {
// Whether the layers of two objects (a body's solids, or one collider) let
// any of them touch: the layer matrix is asked before any shape is.
// The layers of an object's colliders and the layers they touch.
void LayerBits(const Tag& t, std::uint32_t& layers, std::uint32_t& mask) {
    if (t.body) {
        layers = t.body->layerBits;
        mask = t.body->maskBits;
    } else {
        int l = t.col->Layer();
        layers = 1u << l;
        mask = t.col->world->MaskOf(l);
    }
}
bool TagsMayTouch(const Tag& ta, const Tag& tb) {
    std::uint32_t la, ma, lb, mb;
    LayerBits(ta, la, ma);
    LayerBits(tb, lb, mb);
    return (la & mb) != 0 && (lb & ma) != 0;
}
}  // namespace

class Dispatcher : public btCollisionDispatcher {
public:
    explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (!btCollisionDispatcher::needsCollision(a, b)) return false;
        const Tag *ta = TagOf(a), *tb = TagOf(b);
        return !ta || !tb || TagsMayTouch(*ta, *tb);
    }
};

// The library's world, but for the boxes it refreshes before each step:
// a body's box is brought up to date wherever its pose is set (the
// write-back after each step, a move by code, a moved child solid), so
// there is nothing left to refresh here.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    // Moves on whenever an object joins or leaves, or has its box set
    // again (which is how every move reaches the broadphase): while it
    // stays, the broadphase holds the same boxes, or smaller ones.
    std::uint64_t boxesChanged = 1;
    void updateSingleAabb(btCollisionObject* o) {
        Changed(o);
        btDiscreteDynamicsWorld::updateSingleAabb(o);
    }
    void addCollisionObject(btCollisionObject* o, int group = btBroadphaseProxy::StaticFilter,
                            int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) override {
        Changed(o);
        btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    }
    void removeCollisionObject(btCollisionObject* o) override {
        Removed(o);
        btDiscreteDynamicsWorld::removeCollisionObject(o);
    }
    void removeRigidBody(btRigidBody* b) override {
        Removed(b);
        btDiscreteDynamicsWorld::removeRigidBody(b);
    }

    // The objects whose boxes were set or that came since the last trigger
    // pass (boxesChanged stood at `changesSince` then; null: left since),
    // and those that left, so that a body trigger need not search the
    // broadphase again when none of them is near it. `changesLost`: too
    // many to keep, every trigger searches.
    std::vector<const btCollisionObject*> moved, left;
    std::uint64_t changesSince = 1;
    bool changesLost = false;
    static constexpr std::size_t kMaxChanges = 1024;
    void ChangesSeen() {
        moved.clear();
        left.clear();
        changesLost = false;
        changesSince = boxesChanged;
        movedBoxStamp = 0;
    }
    // The box around the moved objects' boxes as they are now (`any`: some
    // are there), or false when one of them has no box.
    bool MovedBox(btDbvtVolume& box, bool& any) {
        if (movedBoxStamp != boxesChanged) {
            movedBoxStamp = boxesChanged;
            movedBoxKnown = true;
            bool first = true;
            for (const btCollisionObject* o : moved) {
                if (!o) continue;
                const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
                if (!proxy || !proxy->leaf) {
                    movedBoxKnown = false;
                    break;
                }
                if (first)
                    movedBox = proxy->leaf->volume;
                else
                    Merge(movedBox, proxy->leaf->volume, movedBox);
                first = false;
            }
            movedAny = !first;
        }
        box = movedBox;
        any = movedAny;
        return movedBoxKnown;
    }

private:
    std::uint64_t movedBoxStamp = 0;
    bool movedBoxKnown = false, movedAny = false;
    btDbvtVolume movedBox;
    void Changed(const btCollisionObject* o) {
        ++boxesChanged;
        if (moved.size() < kMaxChanges)
            moved.push_back(o);
        else
            changesLost = true;
    }
    void Removed(const btCollisionObject* o) {
        ++boxesChanged;
        for (const btCollisionObject*& m : moved)
            if (m == o) m = nullptr;
        if (left.size() < kMaxChanges)
            left.push_back(o);
        else
            changesLost = true;
    }

public:
    void updateAabbs() override {}
    // Bodies carry no library damping (the designer's drag is applied
    // before the step), and nothing sweeps for continuous collision or
    // predicts contacts: the pose a body would reach without contacts is
    // needed by nobody. Its interpolation pose (which widens its box) is
    // where it stands, as the integration leaves it for every body it moves.
    void predictUnconstraintMotion(btScalar) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isStaticOrKinematicObject()) body->setInterpolationWorldTransform(body->getWorldTransform());
        }
    }
    // No body sweeps for continuous collision: nothing to predict contacts for.
    void createPredictiveContacts(btScalar) override {
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1.f);
    }
    // Nothing in the world can move in a step (every body there is parked
    // as a fixed object): islands, solver, integration and sleeping would
    // find nothing to work on.
    bool Idle() const {
        return m_nonStaticRigidBodies.size() == 0 && m_constraints.size() == 0 && m_actions.size() == 0 &&
               !m_internalPreTickCallback && !m_internalTickCallback;
    }
};

// Box against box. A box on, or falling onto, the top of a much larger
// fixed box (a reward block on the floor slab) touches it only where its
// corners are below the top face: those are its contacts, found without
// the general search between two boxes. Every other pair of boxes goes to
// the library's box-box detector.
class BoxBoxAlgorithm : public btActivatingCollisionAlgorithm {
public:
    BoxBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                    const btCollisionObjectWrapper* w1)
        : btActivatingCollisionAlgorithm(ci, w0, w1) {
        if (m_dispatcher->needsCollision(w0->getCollisionObject(), w1->getCollisionObject()))
            manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
    }
    ~BoxBoxAlgorithm() override {
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        if (!manifold_) return;
        out->setPersistentManifold(manifold_);
        if (!OnSlab(*w0, *w1, true, *out) && !OnSlab(*w1, *w0, false, *out)) {
            btDiscreteCollisionDetectorInterface::ClosestPointInput input;
            input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
            input.m_transformA = w0->getWorldTransform();
            input.m_transformB = w1->getWorldTransform();
            btBoxBoxDetector detector(static_cast<const btBoxShape*>(w0->getCollisionShape()),
                                      static_cast<const btBoxShape*>(w1->getCollisionShape()));
            detector.getClosestPoints(input, *out, info.m_debugDraw);
        }
        out->refreshContactPoints();
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray& out) override {
        if (manifold_) out.push_back(manifold_);
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxBoxAlgorithm));
            return new (mem) BoxBoxAlgorithm(ci, w0, w1);
        }
    };

private:
    // The contacts of `box` on the top face of the fixed `slab`, when that
    // face is all it can touch: its footprint within the face, each corner
    // below the face nearer to it than to any side. False otherwise.
    static bool OnSlab(const btCollisionObjectWrapper& slab, const btCollisionObjectWrapper& box, bool slabFirst,
                       btManifoldResult& out) {
        if (!slab.getCollisionObject()->isStaticObject()) return false;
        const btVector3 hs = static_cast<const btBoxShape*>(slab.getCollisionShape())->getHalfExtentsWithMargin();
        const btVector3 hb = static_cast<const btBoxShape*>(box.getCollisionShape())->getHalfExtentsWithMargin();
        if (hb.length2() * 4 > hs.x() * hs.x() || hb.length2() * 4 > hs.z() * hs.z()) return false;
        const btTransform rel = slab.getWorldTransform().inverseTimes(box.getWorldTransform());
        btVector3 corners[8];
        btScalar depth[8];
        int below = 0;
        for (int i = 0; i < 8; ++i) {
            const btVector3 c =
                rel(btVector3(i & 1 ? hb.x() : -hb.x(), i & 2 ? hb.y() : -hb.y(), i & 4 ? hb.z() : -hb.z()));
            const btScalar d = hs.y() - c.y();  // how far below the top face
            if (btFabs(c.x()) > hs.x() || btFabs(c.z()) > hs.z() || c.y() < 0) return false;
            if (d < 0) continue;
            if (d >= hs.x() - btFabs(c.x()) || d >= hs.z() - btFabs(c.z())) return false;
            corners[below] = c;
            depth[below] = d;
            ++below;
        }
        // The deepest four when more are under (a box sunk deep and tilted).
        while (below > 4) {
            int least = 0;
            for (int i = 1; i < below; ++i)
                if (depth[i] < depth[least]) least = i;
            --below;
            corners[least] = corners[below];
            depth[least] = depth[below];
        }
        const btTransform& t = slab.getWorldTransform();
        const btVector3 up = t.getBasis().getColumn(1);
        for (int i = 0; i < below; ++i) {
            const btVector3 corner = t(corners[i]);
            if (slabFirst)  // the normal on the box, from it to the slab
                out.addContactPoint(-up, corner, -depth[i]);
            else  // the normal on the slab; the point on its face
                out.addContactPoint(up, corner + up * depth[i], -depth[i]);
        }
        return true;
    }

    btPersistentManifold* manifold_ = nullptr;
};

// Pairs the library keeps and resolves: solids only, at least one of them
// on a dynamic body, never two of the same body.
class OverlapFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const Tag *t0 = TagOf(p0), *t1 = TagOf(p1);
        if (!t0 || !t1) return false;
        auto physical = [](const Tag& t) {
            return t.body ? !t.body->solids.empty() : t.col->role == Role::StaticSolid;
        };
        if (!physical(*t0) || !physical(*t1)) return false;
        auto moving = [](const Tag& t) { return t.body && t.body->dynamic && !t.body->parked; };
        if (!moving(*t0) && !moving(*t1)) return false;
        return !(t0->body && t0->body == t1->body);
    }
};

// The distance between two colliders' shapes when both are spheres, or a
// sphere and a box, the same measure the library's narrow phase gives (a
// box is its inner box rounded by its margin): most trigger pairs are of
// these kinds and need no collision algorithm made and thrown away.
bool ClosedFormDistance(const ColliderRec& a, const ColliderRec& b, btScalar& distance) {
    if (a.flat || b.flat || !a.shape || !b.shape) return false;
    if (a.role == Role::None || b.role == Role::None) return false;
    const bool aSphere = a.kind == Kind::Sphere, bSphere = b.kind == Kind::Sphere;
    if (aSphere && bSphere) {
        btVector3 diff = a.ShapeOrigin() - b.ShapeOrigin();
        distance = diff.length() - (static_cast<const btSphereShape&>(*a.shape).getRadius() +
                                    static_cast<const btSphereShape&>(*b.shape).getRadius());
        return true;
    }
    const ColliderRec* sphere = aSphere ? &a : bSphere ? &b : nullptr;
    const ColliderRec* box = a.kind == Kind::Box ? &a : b.kind == Kind::Box ? &b : nullptr;
    if (!sphere || !box) return false;
    const auto& boxShape = static_cast<const btBoxShape&>(*box->shape);
    const btVector3 centre = sphere->ShapeOrigin();
    const btVector3 p = box->role == Role::BodySolid ? box->ShapeWorld().invXform(centre)
                                                     : box->object->getWorldTransform().invXform(centre);
    const btVector3 core = boxShape.getHalfExtentsWithoutMargin();
    const btVector3 outside(std::max(std::abs(p.x()) - core.x(), btScalar(0)), std::max(std::abs(p.y()) - core.y(), btScalar(0)),
                            std::max(std::abs(p.z()) - core.z(), btScalar(0)));
    distance = outside.length() - boxShape.getMargin() - static_cast<const btSphereShape&>(*sphere->shape).getRadius();
    return true;
}

// Whether two boxes touch, by separating axes between their inner boxes:
// apart when along some axis the gap is more than both margins and the
// touch distance, touching when the inner boxes overlap on every axis. In
// between (the rounded edges may or may not meet) it cannot tell and says
// false.
bool BoxesTouch(const ColliderRec& a, const ColliderRec& b, bool& touch) {
    const auto& sa = static_cast<const btBoxShape&>(*a.shape);
    const auto& sb = static_cast<const btBoxShape&>(*b.shape);
    const btTransform ta = a.ShapeWorld(), tb = b.ShapeWorld();
    const btVector3 ea = sa.getHalfExtentsWithoutMargin(), eb = sb.getHalfExtentsWithoutMargin();
    const btScalar reach = sa.getMargin() + sb.getMargin() + kTouchDistance;
    const btVector3 A[3] = {ta.getBasis().getColumn(0), ta.getBasis().getColumn(1), ta.getBasis().getColumn(2)};
    const btVector3 B[3] = {tb.getBasis().getColumn(0), tb.getBasis().getColumn(1), tb.getBasis().getColumn(2)};
    const btVector3 t = tb.getOrigin() - ta.getOrigin();
    bool overlap = true;
    // False when the axis (of unit length) parts the boxes.
    auto within = [&](const btVector3& l) {
        const btScalar ra = ea.x() * std::abs(A[0].dot(l)) + ea.y() * std::abs(A[1].dot(l)) + ea.z() * std::abs(A[2].dot(l));
        const btScalar rb = eb.x() * std::abs(B[0].dot(l)) + eb.y() * std::abs(B[1].dot(l)) + eb.z() * std::abs(B[2].dot(l));
        const btScalar gap = std::abs(t.dot(l)) - ra - rb;
        if (gap > 0) overlap = false;
        return gap <= reach;
    };
    for (const btVector3& l : A)
        if (!within(l)) return touch = false, true;
    for (const btVector3& l : B)
        if (!within(l)) return touch = false, true;
    for (const btVector3& u : A)
        for (const btVector3& v : B) {
            btVector3 l = u.cross(v);
            const btScalar len = l.length();
            if (len < 1e-5f) continue;  // parallel edges: the faces' axes cover them
            if (!within(l / len)) return touch = false, true;
        }
    if (!overlap) return false;
    touch = true;
    return true;
}

// Whether two colliders touch (at most the touch distance apart), decided
// here for spheres and boxes; false when that needs the narrow phase.
bool QuickTouch(const ColliderRec& a, const ColliderRec& b, bool& touch) {
    if (btScalar d; ClosedFormDistance(a, b, d)) {
        touch = d <= kTouchDistance;
        return true;
    }
    if (a.flat || b.flat || !a.shape || !b.shape || a.role == Role::None || b.role == Role::None) return false;
    if (a.kind != Kind::Box || b.kind != Kind::Box) return false;
    return BoxesTouch(a, b, touch);
}

// Trigger pairs of one body (its compound of solids) or of one body trigger.
class TriggerCallback final : public btCollisionWorld::ContactResultCallback {
public:
    TriggerCallback(WorldImpl& w, const Tag& self) : w_(w), self_(self), selfBody_(BodyOf(self)) {
        m_closestDistanceThreshold = kTouchDistance;
        LayerBits(self, selfLayers_, selfMask_);
    }

    // TagsMayTouch(self, other), with self's side worked out once.
    bool MayTouch(const Tag& other) const {
        std::uint32_t layers, mask;
        LayerBits(other, layers, mask);
        return (selfLayers_ & mask) != 0 && (layers & selfMask_) != 0;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override { return Wants(TagOf(proxy)); }

    // Whether the narrow phase should measure self against `other`; pairs
    // with a flat region are measured here and answer no. `memo`: self is a
    // body trigger and this is its kept answer against `other`.
    bool Wants(const Tag* other, ColliderRec::NearMemo* memo = nullptr) const {
        if (!other) return false;
        if (selfBody_ && selfBody_ == BodyOf(*other)) return false;
        if (!MayTouch(*other)) return false;
        if (self_.col && self_.col->flat) {
            if (other->body)
                for (ColliderRec* s : other->body->solids) FlatPair(*self_.col, *s);
            else
                FlatPair(*self_.col, *other->col);
            return false;
        }
        if (other->col && other->col->flat) {
            if (self_.body)
                for (ColliderRec* s : self_.body->solids) FlatPair(*other->col, *s);
            else if (memo)
                FlatPairKept(*other->col, *self_.col, *memo);
            else
                FlatPair(*other->col, *self_.col);
            return false;
        }
        // A body's solids pair only with triggers.
        if (self_.body) return other->col && other->col->IsTrigger() && !ClosedForm(self_.body->solids, *other->col);
        if (other->col) return !(memo ? ClosedFormKept(*self_.col, *other->col, *memo) : ClosedForm(*self_.col, *other->col));
        return !ClosedForm(other->body->solids, *self_.col);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() > kTouchDistance) return 0;
        ColliderRec* a = WorldImpl::Resolve(w0, i0);
        ColliderRec* b = WorldImpl::Resolve(w1, i1);
        if (a && b) w_.AddPair(a, b);
        return 0;
    }

private:
    // Decides the pair here when it can, and says whether it did.
    bool ClosedForm(ColliderRec& a, ColliderRec& b) const {
        bool touch;
        if (!QuickTouch(a, b, touch)) return false;
        if (touch) w_.AddPair(&a, &b);
        return true;
    }
    // The same for every solid of a body, when every one can be.
    bool ClosedForm(const std::vector<ColliderRec*>& solids, ColliderRec& b) const {
        if (solids.size() == 1) return ClosedForm(*solids[0], b);
        bool touch;
        for (ColliderRec* s : solids)
            if (!QuickTouch(*s, b, touch)) return false;
        for (ColliderRec* s : solids) ClosedForm(*s, b);
        return true;
    }

    void FlatPair(const ColliderRec& flat, ColliderRec& other) const {
        if (other.flat || !other.shape) return;
        if (w_.FlatMeets(flat, other.ShapeWorld(), *other.shape, kTouchDistance))
            w_.AddPair(const_cast<ColliderRec*>(&flat), &other);
    }

    // ClosedForm(a, b) for a body trigger `a` and a still collider `b`, with
    // the answer kept: a sphere over the inner face of a box that is not
    // turned (the floor) touches it or not as its height says, wherever it
    // runs over it. The same sums as ClosedFormDistance's, left out where
    // they would give the same bits.
    bool ClosedFormKept(ColliderRec& a, ColliderRec& b, ColliderRec::NearMemo& m) const {
        // With no turn, the centre in the box's frame is this offset, bit for
        // bit, and the distance depends on its height alone while it stays
        // over the inner face.
        auto over = [&](const btVector3& v) {
            const btVector3& core = static_cast<const btBoxShape&>(*b.shape).getHalfExtentsWithoutMargin();
            return std::abs(v.x()) <= core.x() && std::abs(v.z()) <= core.z();
        };
        // Only answers for a box with no turn are kept, for the pairs below
        // (b stands as it was; a is the same sphere, placed on its body).
        if (m.other == &b && m.otherId == b.id && m.otherChanges == b.changeCount && a.kind == Kind::Sphere && a.shape &&
            m.radius == static_cast<const btSphereShape&>(*a.shape).getRadius()) {
            const btVector3 v = a.ShapeOrigin() - b.object->getWorldTransform().getOrigin();
            if (v.y() == m.at.y() && over(v)) {
                if (m.touch) w_.AddMetPair(&a, &b);
                return true;
            }
        }
        if (a.kind != Kind::Sphere || b.kind != Kind::Box || a.flat || b.flat || !a.shape || !b.shape ||
            a.role == Role::None || b.role == Role::None || b.role == Role::BodySolid)
            return ClosedForm(a, b);
        const btTransform& t = b.object->getWorldTransform();
        const float radius = static_cast<const btSphereShape&>(*a.shape).getRadius();
        btScalar d;
        ClosedFormDistance(a, b, d);
        const bool touch = d <= kTouchDistance;
        const btMatrix3x3& basis = t.getBasis();
        const btVector3 v = a.ShapeOrigin() - t.getOrigin();
        if (basis[0] == btVector3(1, 0, 0) && basis[1] == btVector3(0, 1, 0) && basis[2] == btVector3(0, 0, 1) && over(v))
            m.Keep(b, radius, v, 1, touch);
        else
            m.other = nullptr;
        if (touch) w_.AddPair(&a, &b);
        return true;
    }

    // FlatPair(flat, other) for a body trigger `other`, with the answer kept
    // while its sphere stays near where it was measured.
    void FlatPairKept(const ColliderRec& flat, ColliderRec& other, ColliderRec::NearMemo& m) const {
        if (other.flat || !other.shape) return;
        if (other.kind != Kind::Sphere) return FlatPair(flat, other);
        // FlatMeets' sums for a sphere.
        const btVector3 centre = (other.ShapeOrigin() - flat.flatFrame.getOrigin()) * flat.flatFrame.getBasis();
        const float radius = static_cast<const btSphereShape&>(*other.shape).getRadius();
        bool meets;
        if (m.Holds(flat, radius) && centre.y() == m.at.y() &&
            (centre.x() - m.at.x()) * (centre.x() - m.at.x()) + (centre.z() - m.at.z()) * (centre.z() - m.at.z()) <
                m.keep2) {
            meets = m.touch;
        } else {
            float keep;
            meets = flat.flatShape->OverlapsSphere(FromBt(centre), radius, kTouchDistance, keep);
            m.Keep(flat, radius, centre, keep, meets);
        }
        if (meets) w_.AddMetPair(const_cast<ColliderRec*>(&flat), &other);
    }

    WorldImpl& w_;
    const Tag& self_;
    BodyRec* const selfBody_;
    std::uint32_t selfLayers_ = 0, selfMask_ = 0;
};

// Sphere queries.
class QueryCallback : public btCollisionWorld::ContactResultCallback {
public:
    QueryCallback(WorldImpl& w, const btCollisionObject* self, const Vec3& center, float radius, std::uint32_t mask,
                  bool first, std::vector<ColliderRec*>& out)
        : w_(w), self_(self), center_(center), radius_(radius), mask_(mask), first_(first), out_(out) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return Wants(TagOf(proxy)); }

    bool done() const { return first_ && !out_.empty(); }

    bool Wants(const Tag* other) const {
        if (first_ && !out_.empty()) return false;
        if (!other) return false;
        if (other->body) return (other->body->layerBits & mask_) != 0;
        ColliderRec& r = *other->col;
        if (!InMask(r)) return false;
        if (r.flat) {
            btTransform t(btQuaternion::getIdentity(), ToBt(center_));
            btSphereShape sphere(radius_);
            if (w_.FlatMeets(r, t, sphere, 0.f)) out_.push_back(&r);
            return false;
        }
        return true;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() > 0) return 0;
        bool selfFirst = w0->getCollisionObject() == self_;
        ColliderRec* r = WorldImpl::Resolve(selfFirst ? w1 : w0, selfFirst ? i1 : i0);
        if (r && InMask(*r)) out_.push_back(r);
        return 0;
    }

private:
    bool InMask(const ColliderRec& r) const { return (mask_ >> r.Layer()) & 1u; }

    WorldImpl& w_;
    const btCollisionObject* self_;
    Vec3 center_;
    float radius_;
    std::uint32_t mask_;
    bool first_;
    std::vector<ColliderRec*>& out_;
};

// ---- records ----

bool ColliderRec::IsTrigger() const { return flat || c->isTrigger(); }
int ColliderRec::Layer() const { return c->gameObject().layer(); }

btTransform ColliderRec::ShapeWorld() const {
    if (role == Role::BodySolid) return body->body->getWorldTransform() * rel;
    return object->getWorldTransform();
}

btVector3 ColliderRec::ShapeOrigin() const {
    if (role == Role::BodySolid) return body->body->getWorldTransform()(rel.getOrigin());
    return object->getWorldTransform().getOrigin();
}

// ---- the world ----

WorldImpl::WorldImpl() {
    matrix.fill(0xFFFFFFFFu);
    // Bullet's default pools hold 4096 contact manifolds and 4096 collision
    // algorithms (some 4 MB, zeroed up front: a third of a short run's start).
    // A match keeps about a hundred of each; past the pools Bullet takes
    // them from the heap, with the same results.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 256;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<Dispatcher>(config.get());
    boxBox = std::make_unique<BoxBoxAlgorithm::CreateFunc>();
    dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, boxBox.get());
    filter = std::make_unique<OverlapFilter>();
    broadphase = std::make_unique<btDbvtBroadphase>();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(ToBt(gravity));
    // No body sweeps for continuous collision, and a body's interpolation
    // pose is where it stands: a box set again need not be widened to take
    // in that pose too (the same box, measured twice).
    world->getDispatchInfo().m_useContinuous = false;
    // The library keeps this one setting for the whole program.
    gDeactivationTime = kSleepAfter;
    btContactSolverInfo& solving = world->getSolverInfo();
    solving.m_numIterations = kSolverIterations;
    // Every overlap, however shallow, is undone by moving the bodies apart
    // (the split impulse), never by a speed added to them.
    solving.m_splitImpulse = true;
    solving.m_splitImpulsePenetrationThreshold = BT_LARGE_FLOAT;
    solving.m_erp2 = kContactPushBack;
    // Static objects and triggers are moved by us, and we update their
    // boxes when we do; the library need only refresh the bodies'.
    world->setForceUpdateAllAabbs(false);
    querySphere = std::make_unique<btSphereShape>(1.f);
    queryObject = std::make_unique<btCollisionObject>();
    queryObject->setCollisionShape(querySphere.get());
    gCompoundChildShapePairCallback = &ChildShapesTouch;
}

WorldImpl::~WorldImpl() {
    // Components that outlive the world forget it.
    for (auto& [t, w] : watches) w->transform->SetListener(nullptr);
    watches.clear();
    for (auto& r : colliders) {
        if (r->gone) continue;
        if (r->object && r->inWorld) world->removeCollisionObject(r->object.get());
        r->c->world_ = nullptr;
        r->c->rec_ = nullptr;
    }
    for (auto& b : bodies) {
        if (b->inWorld && !b->own) world->removeRigidBody(b->body.get());
        b->rb->world_ = nullptr;
        b->rb->rec_ = nullptr;
    }
    bodies.clear();
    colliders.clear();
    world.reset();
}

BodyRec* WorldImpl::AddBody(Rigidbody& rb) {
    auto rec = std::make_unique<BodyRec>();
    BodyRec& b = *rec;
    b.rb = &rb;
    b.world = this;
    b.id = rb.creationIndex();
    b.tag.body = &b;
    b.empty = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(rb.mass(), nullptr, b.empty.get(), btVector3(0, 0, 0));
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b.tag);
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    const Transform& t = rb.transform();
    b.body->setWorldTransform(PoseTransform(t.position(), t.rotation()));
    b.body->setLinearVelocity(ToBt(rb.velocity_));
    b.body->setAngularVelocity(ToBt(rb.angularVelocity_));
    auto at = std::lower_bound(bodies.begin(), bodies.end(), b.id, [](auto& x, std::uint64_t id) { return x->id < id; });
    bodies.insert(at, std::move(rec));
    bodyMapDirty = true;
    Behind(b);  // to be built
    ApplySettings(b);
    return &b;
}

void WorldImpl::RemoveBody(BodyRec* b) {
    // Its colliders are the only ones whose body this changes: looked at in
    // the next refresh. Those it holds as solids and triggers are on its
    // lists; only one without a shape on it sends this through them all.
    if (b->shapeless == 0) {
        removedScratch.assign(b->solids.begin(), b->solids.end());
        removedScratch.insert(removedScratch.end(), b->triggers.begin(), b->triggers.end());
        for (ColliderRec* r : removedScratch) {
            Unplace(*r);
            ColliderChanged(*r);
        }
    } else {
        for (auto& r : colliders)
            if (r->body == b) {
                Unplace(*r);
                ColliderChanged(*r);
            }
    }
    if (b->listedBehind) std::erase(behindBodies, b);
    removedBodyObjects.push_back(&b->rb->gameObject());
    if (b->inWorld && !b->own) world->removeRigidBody(b->body.get());
    b->inWorld = false;
    Rigidbody& rb = *b->rb;
    rb.velocity_ = FromBt(b->body->getLinearVelocity());
    rb.angularVelocity_ = FromBt(b->body->getAngularVelocity());
    std::erase_if(bodies, [b](auto& x) { return x.get() == b; });
    bodyMapDirty = true;
}

ColliderRec* WorldImpl::AddCollider(Collider& c) {
    std::unique_ptr<ColliderRec> rec;
    if (spareRecs.empty()) {
        rec = std::make_unique<ColliderRec>();
    } else {
        rec = std::move(spareRecs.back());
        spareRecs.pop_back();
    }
    ColliderRec& r = *rec;
    r.c = &c;
    r.transform = &c.transform();
    r.world = this;
    r.id = c.creationIndex();
    switch (c.shapeKind()) {
        case Collider::ShapeKind::Sphere: r.kind = Kind::Sphere; break;
        case Collider::ShapeKind::Box: r.kind = Kind::Box; break;
        case Collider::ShapeKind::Mesh: r.kind = Kind::Mesh; break;
        case Collider::ShapeKind::Other: r.kind = Kind::Other; break;
    }
    r.tag.col = &r;
    r.offset.setIdentity();
    r.rel.setIdentity();
    r.flatFrame.setIdentity();
    // A new collider is almost always the youngest: it goes at the end
    // without a search through the records. While renewed ones wait to be
    // sorted it waits with them.
    if (collidersUnsorted) {
        r.unsorted = true;
        colliders.push_back(std::move(rec));
        return &r;
    }
    if (colliders.empty() || colliders.back()->id < r.id) {
        colliders.push_back(std::move(rec));
        return &r;
    }
    auto at = std::lower_bound(colliders.begin(), colliders.end(), r.id, [](auto& x, std::uint64_t id) { return x->id < id; });
    colliders.insert(at, std::move(rec));
    return &r;
}

void WorldImpl::RemoveCollider(ColliderRec* r) {
    Unplace(*r);
    const std::uint64_t id = r->id;
    std::erase_if(pairs, [id](const FoundPair& p) { return p.lo == id || p.hi == id; });
    // A territory's hundreds of edge markers go at once: the record stays,
    // marked, and the list is packed once before it is next walked.
    r->gone = true;
    r->c = nullptr;
    ++goneColliders;
}

bool WorldImpl::RenewCollider(ColliderRec& r, std::uint64_t id) {
    if (r.gone || r.body || r.role != Role::StaticTrigger || !r.inGrid) return false;
    const std::uint64_t old = r.id;
    std::erase_if(pairs, [old](const FoundPair& p) { return p.lo == old || p.hi == old; });
    r.id = id;
    r.shapeDirty = true;  // built again, as a new collider's would be
    ColliderChanged(r);
    r.unsorted = true;
    collidersUnsorted = true;
    MarkChanged(r);
    return true;
}

// A gone record (out of every list and of the library's world by now) made
// again as new, kept for the next collider, or dropped when enough are kept.
// Its library object and sphere go along for the next one's use when
// nothing of the library's can still name them.
void WorldImpl::Spare(std::unique_ptr<ColliderRec>& rec) {
    if (spareRecs.size() >= kSpareRecs) {
        rec.reset();
        return;
    }
    std::unique_ptr<btCollisionObject> object;
    if (!rec->objectJoinedWorld) object = std::move(rec->object);
    std::unique_ptr<btSphereShape> sphere;
    if (rec->shape && !rec->shapeInBody && rec->shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
        sphere.reset(static_cast<btSphereShape*>(rec->shape.release()));
    // Made again in its place as make_unique makes a new one (all zero
    // first).
    ColliderRec* r = rec.get();
    r->~ColliderRec();
    new (r) ColliderRec();
    r->spareObject = std::move(object);
    r->spareSphere = std::move(sphere);
    spareRecs.push_back(std::move(rec));
}

void WorldImpl::PackColliders() {
    if (goneColliders == 0 && !collidersUnsorted) return;
    if (goneColliders != 0) std::erase_if(changedRecs, [](ColliderRec* r) { return r->gone; });
    if (!collidersUnsorted) {
        std::size_t keep = 0;
        for (std::size_t i = 0; i < colliders.size(); ++i) {
            if (colliders[i]->gone) {
                Spare(colliders[i]);
                continue;
            }
            if (keep != i) colliders[keep] = std::move(colliders[i]);
            ++keep;
        }
        colliders.resize(keep);
        goneColliders = 0;
        return;
    }
    // The records in order stay where they are, packed; the renewed ones
    // and those added after them (younger than all the rest, but for a
    // collider switched on again) go to the end, sorted, and are merged in.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < colliders.size(); ++i) {
        std::unique_ptr<ColliderRec>& x = colliders[i];
        if (x->gone) {
            Spare(x);
            continue;
        }
        if (x->unsorted) {
            x->unsorted = false;
            sortScratch.push_back(std::move(x));
            continue;
        }
        if (keep != i) colliders[keep] = std::move(x);
        ++keep;
    }
    colliders.resize(keep);
    auto byId = [](const std::unique_ptr<ColliderRec>& a, const std::unique_ptr<ColliderRec>& b) { return a->id < b->id; };
    if (!std::is_sorted(sortScratch.begin(), sortScratch.end(), byId))
        std::sort(sortScratch.begin(), sortScratch.end(), byId);
    for (auto& x : sortScratch) colliders.push_back(std::move(x));
    sortScratch.clear();
    if (keep > 0 && keep < colliders.size() && colliders[keep]->id < colliders[keep - 1]->id)
        std::inplace_merge(colliders.begin(), colliders.begin() + static_cast<std::ptrdiff_t>(keep), colliders.end(), byId);
    goneColliders = 0;
    collidersUnsorted = false;
}

void WorldImpl::MarkChanged(ColliderRec& r) {
    if (r.body) r.body->fresh = true;
    if (r.changed) return;
    r.changed = true;
    ++r.changeCount;
    changedRecs.push_back(&r);
}

void WorldImpl::BodySettingsChanged(BodyRec& b) {
    if (b.parked) Unpark(b);
    if (b.dynamic == b.rb->isKinematic())
        MarkBodyDirty(b);  // becomes or stops being kinematic
    else
        ApplySettings(b);
}

void WorldImpl::SetGravity(const Vec3& g) {
    gravity = g;
    world->setGravity(ToBt(g));
    for (auto& b : bodies) {
        if (b->parked) Unpark(*b);
        ApplySettings(*b);
    }
}

Pose WorldImpl::PoseOf(const GameObject& go) {
    auto key = reinterpret_cast<std::uintptr_t>(&go);
    PoseSlot& s = poseCache_[((key >> 4) ^ (key >> 10)) & (poseCache_.size() - 1)];
    if (s.obj != &go || s.stamp != stamp_) {
        const Transform& t = go.transform();
        s.obj = &go;
        s.stamp = stamp_;
        s.pose.p = t.position();
        s.pose.r = t.rotation();
        s.pose.s = t.lossyScale();
    }
    return s.pose;
}

void WorldImpl::RebuildBodyMap() {
    bodyMapDirty = false;
    ++bodyMapVersion;
    lastBodyByObject.swap(bodyByObject);
    bodyByObject.clear();
    for (auto& b : bodies) {
        const GameObject* go = &b->rb->gameObject();
        bool taken = std::any_of(bodyByObject.begin(), bodyByObject.end(), [go](auto& e) { return e.first == go; });
        if (taken) {
            if (!b->inert) {
                MarkBodyDirty(*b);
                b->inert = true;
            }
            continue;
        }
        if (b->inert) {
            b->inert = false;
            b->dirty = true;
            b->synced = false;
            Behind(*b);
        }
        bodyByObject.emplace_back(go, b.get());
    }
    std::sort(bodyByObject.begin(), bodyByObject.end());
    // The objects that gained, lost or changed their body (compared as
    // addresses only: a body that left may have taken its object along).
    bodyMapChanges.clear();
    auto was = lastBodyByObject.begin(), is = bodyByObject.begin();
    while (was != lastBodyByObject.end() || is != bodyByObject.end()) {
        if (is == bodyByObject.end() || (was != lastBodyByObject.end() && was->first < is->first)) {
            bodyMapChanges.push_back((was++)->first);
        } else if (was == lastBodyByObject.end() || is->first < was->first) {
            bodyMapChanges.push_back((is++)->first);
        } else {
            if (was->second != is->second) bodyMapChanges.push_back(is->first);
            ++was;
            ++is;
        }
    }
}

bool WorldImpl::InMap(const GameObject* go) const {
    auto it = std::lower_bound(bodyByObject.begin(), bodyByObject.end(), go,
                               [](auto& e, const GameObject* x) { return e.first < x; });
    return it != bodyByObject.end() && it->first == go;
}

bool WorldImpl::ChangesInMap() const {
    for (const GameObject* go : bodyMapChanges)
        if (!InMap(go) && std::find(removedBodyObjects.begin(), removedBodyObjects.end(), go) == removedBodyObjects.end())
            return false;
    return true;
}

void WorldImpl::PendUnder(const Transform& t) {
    if (auto it = watches.find(&t); it != watches.end())
        for (ColliderRec* r : it->second->colliders)
            if (!r->pending) {
                r->pending = true;
                refreshRecs.push_back(r);
            }
    for (const Transform* child : t.children()) PendUnder(*child);
}

bool WorldImpl::UnderChangedBody(const GameObject& go) const {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (std::find(bodyMapChanges.begin(), bodyMapChanges.end(), &t->gameObject()) != bodyMapChanges.end()) return true;
    return false;
}

BodyRec* WorldImpl::FindBody(const GameObject& go) const {
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        const GameObject* g = &t->gameObject();
        auto it = std::lower_bound(bodyByObject.begin(), bodyByObject.end(), g,
                                   [](auto& e, const GameObject* x) { return e.first < x; });
        if (it != bodyByObject.end() && it->first == g) return it->second;
    }
    return nullptr;
}

void WorldImpl::Behind(BodyRec& b) {
    if (b.listedBehind) return;
    b.listedBehind = true;
    behindBodies.push_back(&b);
}

void WorldImpl::MarkBodyDirty(BodyRec& b) {
    b.dirty = true;
    Behind(b);
    b.parked = false;  // rebuilt awake
    if (b.inWorld) {
        if (!b.own) world->removeRigidBody(b.body.get());
        b.inWorld = false;
    }
}

void WorldImpl::ApplySettings(BodyRec& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    const std::uint32_t k = rb.constraints();
    using namespace RigidbodyConstraints;
    btVector3 linear(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1);
    btVector3 angular(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1);
    if (b.dynamic) {
        btVector3 inertia(0, 0, 0);
        if (!b.solids.empty() && b.compound)
            b.body->getCollisionShape()->calculateLocalInertia(rb.mass(), inertia);
        else
            inertia.setValue(0.1f * rb.mass(), 0.1f * rb.mass(), 0.1f * rb.mass());  // a ball of radius 0.5
        body.setMassProps(rb.mass(), inertia);
        body.setGravity(rb.useGravity() ? ToBt(gravity) : btVector3(0, 0, 0));
    }
    body.setLinearFactor(linear);
    body.setAngularFactor(angular);
    // A body that cannot turn (a runner) has no spin for the library's
    // gyroscopic term to correct: it would come to zero, at a cost every step.
    if ((k & FreezeRotation) == FreezeRotation)
        body.setFlags(body.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    else
        body.setFlags(body.getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    body.setLinearVelocity(body.getLinearVelocity() * linear);
    body.setAngularVelocity(body.getAngularVelocity() * angular);
    body.updateInertiaTensor();
}

void WorldImpl::RebuildBody(BodyRec& b) {
    b.parked = false;
    if (b.inWorld) {
        if (!b.own) world->removeRigidBody(b.body.get());
        b.inWorld = false;
    }
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.solids.size()));
    for (std::size_t i = 0; i < b.solids.size(); ++i) {
        compound->addChildShape(b.solids[i]->rel, b.solids[i]->shape.get());
        b.solids[i]->child = static_cast<int>(i);
    }
    btRigidBody& body = *b.body;
    // A body of one solid centred on it (a reward block) takes that shape
    // itself: the library then meets it without a compound's extra pass.
    b.single = b.solids.size() == 1 && b.solids[0]->rel == btTransform::getIdentity();
    body.setCollisionShape(b.solids.empty() ? static_cast<btCollisionShape*>(b.empty.get())
                           : b.single       ? b.solids[0]->shape.get()
                                            : compound.get());
    b.compound = std::move(compound);

    b.dynamic = !b.rb->isKinematic();
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (!b.dynamic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setGravity(btVector3(0, 0, 0));
    }
    body.setCollisionFlags(flags & ~btCollisionObject::CF_STATIC_OBJECT);
    ApplySettings(b);
    body.setDamping(0, 0);
    // A body that has come to rest (a reward block on the floor) sleeps
    // until something moves it: a push, a new velocity, a move of its
    // object, or a body running into it.
    body.setSleepingThresholds(kSleepLinearSpeed, kSleepAngularSpeed);
    body.setFriction(kFriction);
    b.own = b.solids.empty();
    if (!b.own) world->addRigidBody(&body);
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0);
    b.inWorld = true;
    b.dirty = false;
    b.layersStale = true;
    b.triggersBehind = true;
    b.fresh = true;
}

void WorldImpl::Teleport(BodyRec& b, const Pose& pose) {
    if (!Finite(pose)) return;
    btTransform t = PoseTransform(pose.p, pose.r);
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    // Moved without turning (a block sinking): its inertia in the world stays.
    if (!b.synced || pose.r != b.syncedRot) b.body->updateInertiaTensor();
    b.body->activate(true);
    if (b.inWorld && !b.solids.empty()) world->updateSingleAabb(b.body.get());
    b.syncedPos = pose.p;
    b.syncedRot = pose.r;
    b.synced = true;
    MarkTriggersBehind(b);
    b.fresh = true;
}

// What the library's step does to a body alone in its island, in its order,
// with the library's own operations: the same bits, without the cost of its
// islands, solver set-up and bookkeeping for bodies that meet nothing.
void WorldImpl::StepOwn(BodyRec& b, float dt) {
    btRigidBody& body = *b.body;
    if (!b.dynamic) {
        // A kinematic body has the velocity of its moves, and nothing here
        // moves it in a step: it sleeps once it has been left alone a while.
        if (body.getActivationState() != ISLAND_SLEEPING) {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        }
        body.updateDeactivation(dt);
        if (body.wantsSleeping()) body.setActivationState(ISLAND_SLEEPING);
        else if (body.getActivationState() != DISABLE_DEACTIVATION) body.setActivationState(ACTIVE_TAG);
        body.clearForces();
        return;
    }
    if (body.isActive()) body.applyGravity();
    // Its island falls asleep when it has wanted to for a step.
    const int state = body.getActivationState();
    if (state != ACTIVE_TAG && state != DISABLE_DEACTIVATION) body.setActivationState(ISLAND_SLEEPING);
    if (body.isActive()) {
        // The solver: no contacts, only the forces of the step.
        const btVector3 none(0, 0, 0);
        const btVector3 push = body.getTotalForce() * body.getInvMass() * dt;
        btVector3 turn = body.getTotalTorque() * body.getInvInertiaTensorWorld() * dt;
        if (body.getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
            turn += body.computeGyroscopicImpulseImplicit_Body(dt);
        body.setLinearVelocity((body.getLinearVelocity() + none) + push);
        body.setAngularVelocity((body.getAngularVelocity() + none) + turn);
        // The new pose. A body that cannot turn keeps its rotation as it is
        // (the write-back puts it back exactly anyway) and its inertia.
        if (b.rb->freezeRotation()) {
            btTransform& t = body.getWorldTransform();
            t.setOrigin(t.getOrigin() + body.getLinearVelocity() * dt);
            body.setInterpolationWorldTransform(t);
        } else {
            btTransform next;
            body.predictIntegratedTransform(dt, next);
            body.proceedToTransform(next);
        }
    } else {
        body.setInterpolationWorldTransform(body.getWorldTransform());
    }
    body.updateDeactivation(dt);
    if (body.wantsSleeping()) {
        if (body.getActivationState() == ACTIVE_TAG) body.setActivationState(WANTS_DEACTIVATION);
        if (body.getActivationState() == ISLAND_SLEEPING) {
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.setLinearVelocity(btVector3(0, 0, 0));
        }
    } else if (body.getActivationState() != DISABLE_DEACTIVATION) {
        body.setActivationState(ACTIVE_TAG);
    }
    body.clearForces();
}

void WorldImpl::Park(BodyRec& b) {
    btRigidBody& body = *b.body;
    world->removeRigidBody(&body);
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    b.parked = true;
    world->addRigidBody(&body);
    body.forceActivationState(ISLAND_SLEEPING);
}

void WorldImpl::Unpark(BodyRec& b) {
    btRigidBody& body = *b.body;
    world->removeRigidBody(&body);
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    b.parked = false;
    ApplySettings(b);
    world->addRigidBody(&body);
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0);
}

void WorldImpl::ParkAndWake(bool idle) {
    // A parked body run into by an awake one wakes, as its island would.
    btDispatcher& d = *world->getDispatcher();
    bool woke = false;
    for (int i = 0; i < d.getNumManifolds(); ++i) {
        const btPersistentManifold& m = *d.getManifoldByIndexInternal(i);
        if (m.getNumContacts() == 0) continue;
        for (const btCollisionObject* o : {m.getBody0(), m.getBody1()}) {
            const Tag* t = TagOf(o);
            if (t && t->body && t->body->parked) {
                t->body->body->activate(true);
                wokenScratch.push_back(t->body);
                woke = true;
            }
        }
    }
    // After an idle step every body of the library's world is still parked
    // and asleep, as it was going in: none to park, none woken but by a
    // contact.
    if (idle && !woke) return;
    // The bodies not parked are those that stepped; a parked one can only
    // have been woken by a contact above. Both lists are by id: they are
    // taken together in that order, as a walk of all bodies would.
    if (woke) {
        std::sort(wokenScratch.begin(), wokenScratch.end(), [](const BodyRec* x, const BodyRec* y) { return x->id < y->id; });
        wokenScratch.erase(std::unique(wokenScratch.begin(), wokenScratch.end()), wokenScratch.end());
    }
    auto visit = [this](BodyRec& b) {
        if (b.inert || !b.inWorld || b.own || !b.dynamic) return;
        if (b.parked) {
            if (b.body->isActive()) Unpark(b);
        } else if (b.body->getActivationState() == ISLAND_SLEEPING) {
            Park(b);
        }
    };
    std::size_t w = 0;
    for (BodyRec* b : stepping) {
        for (; w < wokenScratch.size() && wokenScratch[w]->id < b->id; ++w) visit(*wokenScratch[w]);
        visit(*b);
    }
    for (; w < wokenScratch.size(); ++w) visit(*wokenScratch[w]);
    wokenScratch.clear();
}

void WorldImpl::WakeReachable(float dt) {
    // Every body of the library's world parked: none awake to reach another.
    if (world->Idle()) return;
    parkedScratch.clear();
    moverScratch.clear();
    std::uint32_t moverLayers = 0, moverMask = 0;
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (b.inert || !b.inWorld || b.own || b.solids.empty()) continue;
        if (b.parked) {
            parkedScratch.push_back(&b);
        } else if (b.body->isActive()) {
            const btBroadphaseProxy* p = b.body->getBroadphaseHandle();
            if (!p) continue;
            // As far as it may go in the step, and a touch further.
            const btVector3 touch(kTouchDistance, kTouchDistance, kTouchDistance);
            const btVector3 reach = b.body->getLinearVelocity().absolute() * dt + touch;
            moverScratch.push_back({&b, p->m_aabbMin - reach, p->m_aabbMax + reach});
            moverLayers |= b.layerBits;
            moverMask |= b.maskBits;
        }
    }
    if (moverScratch.empty()) return;
    for (BodyRec* p : parkedScratch) {
        if (!(p->layerBits & moverMask) || !(p->maskBits & moverLayers)) continue;
        const btBroadphaseProxy* h = p->body->getBroadphaseHandle();
        if (!h) continue;
        for (const Mover& m : moverScratch) {
            if (!TagsMayTouch(m.body->tag, p->tag)) continue;
            if (!TestAabbAgainstAabb2(m.lo, m.hi, h->m_aabbMin, h->m_aabbMax)) continue;
            p->body->activate(true);
            Unpark(*p);
            break;
        }
    }
}

void WorldImpl::PlaceOwnObject(ColliderRec& r, const btTransform& t) {
    MarkChanged(r);
    r.object->setWorldTransform(t);
    r.object->setInterpolationWorldTransform(t);
    // Only a flat region is measured in its own frame (a shape turns flat
    // only when built again, and is placed after that).
    if (r.flat) r.flatFrame = t * r.offset.inverse();
    if (r.inWorld) world->updateSingleAabb(r.object.get());
    if (r.inList) {
        if (r.kind == Kind::Sphere) {
            // The sphere's own box, as its getAabb gives it, without the calls.
            const btScalar radius = static_cast<const btSphereShape*>(r.shape.get())->getRadius();
            const btVector3 extent(radius, radius, radius);
            r.listLo = t.getOrigin() - extent;
            r.listHi = t.getOrigin() + extent;
        } else {
            r.shape->getAabb(t, r.listLo, r.listHi);
        }
    }
    if (r.inGrid) GridMove(r);
}

namespace {
Vec3 BoxHalfExtents(const BoxCollider& box, const Vec3& absScale) {
    Vec3 he = glm::max(box.size() * absScale * 0.5f, Vec3(1e-5f));
    if (!std::isfinite(he.x) || !std::isfinite(he.y) || !std::isfinite(he.z)) he = Vec3(1e-5f);
    return he;
}
}  // namespace

// A sphere or box whose new shape would be the one it has (an edge marker
// laid at another point of the outline): only its offset is set again.
// False when the shape must be built.
bool WorldImpl::ReshapeInPlace(ColliderRec& r, const Vec3& scale) {
    if (!r.shape || r.flat) return false;
    const Vec3 as = glm::abs(scale);
    Vec3 center;
    if (r.kind == Kind::Sphere) {
        auto* s = static_cast<SphereCollider*>(r.c);
        float radius = s->radius() * std::max({as.x, as.y, as.z});
        if (!std::isfinite(radius)) radius = 0.f;
        if (Vec3(radius, 0, 0) != r.builtExtent) return false;
        center = s->center();
    } else if (r.kind == Kind::Box) {
        auto* bx = static_cast<BoxCollider*>(r.c);
        if (BoxHalfExtents(*bx, as) != r.builtExtent) return false;
        center = bx->center();
    } else {
        return false;
    }
    r.offset.setIdentity();
    r.offset.setOrigin(ToBt(center * scale));
    r.builtScale = scale;
    r.shapeDirty = false;
    return true;
}

void WorldImpl::BuildShape(ColliderRec& r, const Vec3& scale) {
    r.shape.reset();
    r.meshData.reset();
    r.flat = false;
    r.offset.setIdentity();
    r.builtScale = scale;
    r.shapeDirty = false;
    r.builtMesh = nullptr;
    const Vec3 as = glm::abs(scale);

    if (r.kind == Kind::Sphere) {
        auto* s = static_cast<SphereCollider*>(r.c);
        float radius = s->radius() * std::max({as.x, as.y, as.z});
        if (!std::isfinite(radius)) radius = 0.f;
        if (r.spareSphere) {
            btSphereShape* sphere = r.spareSphere.release();
            sphere->~btSphereShape();
            r.shape.reset(new (sphere) btSphereShape(radius));
        } else {
            r.shape = std::make_unique<btSphereShape>(radius);
        }
        r.builtExtent = Vec3(radius, 0, 0);
        r.offset.setOrigin(ToBt(s->center() * scale));
    } else if (r.kind == Kind::Box) {
        auto* bx = static_cast<BoxCollider*>(r.c);
        const Vec3 he = BoxHalfExtents(*bx, as);
        r.builtExtent = he;
        auto box = std::make_unique<btBoxShape>(ToBt(he));
        // The library rounds a box's edges by its margin; keep that small
        // next to the box so that small markers keep their corners.
        box->setMargin(std::min(0.04f, 0.1f * std::min({he.x, he.y, he.z})));
        r.shape = std::move(box);
        r.offset.setOrigin(ToBt(bx->center() * scale));
    } else if (r.kind == Kind::Mesh) {
        auto* mc = static_cast<MeshCollider*>(r.c);
        const Mesh* mesh = mc->mesh().get();
        r.builtMesh = mesh;
        r.builtVersion = mesh ? mesh->version() : 0;
        if (!mesh || mesh->triangleCount() == 0) return;
        const Bounds& bounds = mesh->bounds();
        if (r.c->isTrigger() && (bounds.max.y - bounds.min.y) * as.y <= FlatMeshShape::kFlatSpread) {
            if (!r.flatShape) r.flatShape = std::make_unique<FlatMeshShape>();
            r.flatShape->Build(mesh->vertices(), mesh->triangles(), scale, mesh->outlineIsVertexLoop());
            if (r.flatShape->empty()) return;
            r.flat = true;
            const FlatMeshShape& f = *r.flatShape;
            Vec2 mid = 0.5f * (f.min() + f.max()), half = 0.5f * (f.max() - f.min());
            // Stand-in box for the broadphase, a little larger than the region.
            const float pad = 2 * kTouchDistance;
            auto box = std::make_unique<btBoxShape>(btVector3(half.x + pad, f.halfThickness() + pad, half.y + pad));
            box->setMargin(0);
            r.shape = std::move(box);
            r.offset.setOrigin(btVector3(mid.x, f.height(), mid.y));
        } else {
            const auto& v = mesh->vertices();
            const auto& tri = mesh->triangles();
            r.meshVertices.resize(v.size() * 3);
            for (std::size_t i = 0; i < v.size(); ++i) {
                r.meshVertices[3 * i] = v[i].x * scale.x;
                r.meshVertices[3 * i + 1] = v[i].y * scale.y;
                r.meshVertices[3 * i + 2] = v[i].z * scale.z;
            }
            // Triangles with a NaN or infinite corner are left out.
            r.meshIndices.clear();
            for (std::size_t t = 0; t + 2 < tri.size(); t += 3)
                if (Finite(v[tri[t]] * scale) && Finite(v[tri[t + 1]] * scale) && Finite(v[tri[t + 2]] * scale))
                    r.meshIndices.insert(r.meshIndices.end(), {tri[t], tri[t + 1], tri[t + 2]});
            if (r.meshIndices.empty()) return;
            r.meshData = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(r.meshIndices.size() / 3), r.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
                static_cast<int>(v.size()), r.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
            r.shape = std::make_unique<btBvhTriangleMeshShape>(r.meshData.get(), true);
        }
    }
    if (r.shape) r.shape->setUserPointer(&r);
}

void WorldImpl::PlaceStatic(ColliderRec& r, const Pose& pose) {
    const Pose at = Finite(pose) ? pose : Pose{};
    PlaceOwnObject(r, PoseTransform(at.p, at.r) * r.offset);
    r.syncedPos = at.p;
    r.syncedRot = at.r;
    r.synced = true;
}

void WorldImpl::Unplace(ColliderRec& r) {
    MarkChanged(r);
    GridRemove(r);
    if (r.object && r.inWorld) world->removeCollisionObject(r.object.get());
    r.inWorld = false;
    if (r.inList) {
        std::erase(bodyTriggers, &r);
        r.inList = false;
    }
    if (r.body) {
        if (r.role == Role::BodySolid) {
            std::erase(r.body->solids, &r);
            MarkBodyDirty(*r.body);
        } else {
            if (r.role == Role::None) --r.body->shapeless;
            std::erase(r.body->triggers, &r);
        }
    }
    r.role = Role::None;
    r.body = nullptr;
    r.child = -1;
    r.synced = false;
    r.seenVersion = ~std::uint64_t{0};
}

void WorldImpl::Place(ColliderRec& r, Role role, BodyRec* b, const Pose& pose) {
    r.role = role;
    r.body = b;
    MarkChanged(r);
    if (role == Role::None) {
        if (b) ++b->shapeless;
        return;
    }
    auto insertById = [&r](std::vector<ColliderRec*>& list) {
        auto at = std::lower_bound(list.begin(), list.end(), r.id, [](ColliderRec* x, std::uint64_t id) { return x->id < id; });
        list.insert(at, &r);
    };
    if (b) {
        const GameObject& go = r.c->gameObject();
        const GameObject& top = b->rb->gameObject();
        if (&go == &top) {
            r.syncedPos = Vec3(0);
            r.syncedRot = Quat(1, 0, 0, 0);
        } else {
            RelativePose(go, top, PoseOf(top).s, r.syncedPos, r.syncedRot);
        }
        r.rel = PoseTransform(r.syncedPos, r.syncedRot) * r.offset;
        r.followKnown = false;
        r.synced = true;
    }
    if (role == Role::BodySolid) {
        r.shapeInBody = true;
        insertById(b->solids);
        MarkBodyDirty(*b);
        return;
    }
    if (!r.object && r.spareObject) {
        btCollisionObject* o = r.spareObject.get();
        o->~btCollisionObject();
        new (o) btCollisionObject();
        r.object = std::move(r.spareObject);
    }
    if (!r.object) r.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *r.object;
    o.setCollisionShape(r.shape.get());
    o.setUserPointer(&r.tag);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (role != Role::StaticSolid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    o.setFriction(kFriction);
    o.setActivationState(ISLAND_SLEEPING);
    if (b) {
        insertById(b->triggers);
        r.inList = true;
        bodyTriggers.push_back(&r);
        PlaceOwnObject(r, b->body->getWorldTransform() * r.rel);
        return;
    } else {
        PlaceStatic(r, pose);
    }
    if (Gridded(r)) {
        GridInsert(r);
        return;
    }
    // Added to the library's world at the end of the refresh, all together.
    joining.push_back(&r);
}

// ---- the static trigger grid ----

bool WorldImpl::Gridded(const ColliderRec& r) {
    return r.role == Role::StaticTrigger && !r.flat && r.object && r.shape && (r.kind == Kind::Sphere || r.kind == Kind::Box);
}

namespace {
constexpr int kGridSpan = 64;  // cells a side, at most, before a trigger goes on the big list
// The cell of a coordinate, or false when it is too far out to have one.
bool CellOf(btScalar v, int& cell) {
    const btScalar c = v / WorldImpl::kTriggerCell;
    if (!(c > -1e9f && c < 1e9f)) return false;
    cell = static_cast<int>(c);
    if (static_cast<btScalar>(cell) > c) --cell;  // rounded down
    return true;
}
}  // namespace

namespace {
// The cells of a gridded trigger's box; false when it goes on the big list.
bool GridCellsOf(const ColliderRec& r, int& x0, int& z0, int& x1, int& z1) {
    btVector3 lo, hi;
    r.shape->getAabb(r.object->getWorldTransform(), lo, hi);
    return CellOf(lo.x(), x0) && CellOf(lo.z(), z0) && CellOf(hi.x(), x1) && CellOf(hi.z(), z1) &&
           x1 - x0 < kGridSpan && z1 - z0 < kGridSpan;
}
}  // namespace

void WorldImpl::GridMove(ColliderRec& r) {
    int x0, z0, x1, z1;
    if (GridCellsOf(r, x0, z0, x1, z1) && r.gridX1 >= r.gridX0 && x0 == r.gridX0 && z0 == r.gridZ0 &&
        x1 == r.gridX1 && z1 == r.gridZ1)
        return;
    GridRemove(r);
    GridInsert(r);
}

bool TriggerCells::Cover(int x0, int z0, int x1, int z1) {
    if (count_ == 0) nx_ = nz_ = 0;  // empty: start afresh where the trigger is
    if (nx_ > 0 && x0 >= x0_ && z0 >= z0_ && x1 < x0_ + nx_ && z1 < z0_ + nz_) return true;
    // Grown with room to spare around the new cells, so that the triggers
    // laid next to them (a trail, an outline) mostly fit.
    constexpr std::int64_t kRoom = 16;
    std::int64_t lx = x0 - kRoom, lz = z0 - kRoom, hx = std::int64_t{x1} + kRoom, hz = std::int64_t{z1} + kRoom;
    if (nx_ > 0) {
        lx = std::min<std::int64_t>(lx, x0_);
        lz = std::min<std::int64_t>(lz, z0_);
        hx = std::max<std::int64_t>(hx, std::int64_t{x0_} + nx_ - 1);
        hz = std::max<std::int64_t>(hz, std::int64_t{z0_} + nz_ - 1);
    }
    if (hx - lx + 1 > kMaxSide || hz - lz + 1 > kMaxSide) {
        // Without the room, when that fits.
        if (nx_ > 0 || std::int64_t{x1} - x0 + 1 > kMaxSide || std::int64_t{z1} - z0 + 1 > kMaxSide) return false;
        lx = x0, lz = z0, hx = x1, hz = z1;
    }
    std::vector<std::vector<ColliderRec*>> grown(static_cast<std::size_t>((hx - lx + 1) * (hz - lz + 1)));
    const int gx0 = static_cast<int>(lx), gz0 = static_cast<int>(lz), gnz = static_cast<int>(hz - lz + 1);
    for (int x = 0; x < nx_; ++x)
        for (int z = 0; z < nz_; ++z)
            grown[static_cast<std::size_t>(x0_ + x - gx0) * gnz + static_cast<std::size_t>(z0_ + z - gz0)] =
                std::move(cells_[static_cast<std::size_t>(x) * nz_ + z]);
    cells_ = std::move(grown);
    x0_ = gx0;
    z0_ = gz0;
    nx_ = static_cast<int>(hx - lx + 1);
    nz_ = gnz;
    return true;
}

void TriggerCells::Remove(int x, int z, ColliderRec* r) {
    if (x < x0_ || z < z0_ || x >= x0_ + nx_ || z >= z0_ + nz_) return;
    std::vector<ColliderRec*>& list = cells_[Index(x, z)];
    auto it = std::find(list.begin(), list.end(), r);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
    --count_;
}

void WorldImpl::GridInsert(ColliderRec& r) {
    int x0, z0, x1, z1;
    r.inGrid = true;
    gridLayers |= 1u << r.Layer();
    if (GridCellsOf(r, x0, z0, x1, z1) && gridCells.Cover(x0, z0, x1, z1)) {
        r.gridX0 = x0;
        r.gridZ0 = z0;
        r.gridX1 = x1;
        r.gridZ1 = z1;
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z) gridCells.Add(x, z, &r);
    } else {
        r.gridX0 = r.gridZ0 = 0;
        r.gridX1 = r.gridZ1 = -1;
        gridBig.push_back(&r);
    }
}

void WorldImpl::GridRemove(ColliderRec& r) {
    if (!r.inGrid) return;
    r.inGrid = false;
    if (r.gridX1 < r.gridX0) {
        auto it = std::find(gridBig.begin(), gridBig.end(), &r);
        if (it == gridBig.end()) return;
        *it = gridBig.back();
        gridBig.pop_back();
        return;
    }
    for (int x = r.gridX0; x <= r.gridX1; ++x)
        for (int z = r.gridZ0; z <= r.gridZ1; ++z) gridCells.Remove(x, z, &r);
}

template <class F>
void WorldImpl::GridVisit(const btVector3& lo, const btVector3& hi, F&& f) {
    const std::uint64_t stamp = ++gridStamp;
    auto visit = [&](ColliderRec* r) {
        if (r->gridVisit == stamp) return false;
        r->gridVisit = stamp;
        return f(*r);
    };
    for (ColliderRec* r : gridBig)
        if (visit(r)) return;
    if (gridCells.empty()) return;
    // A side too far out (or not a number) reaches the end of the cells.
    int x0, z0, x1, z1;
    if (!CellOf(lo.x(), x0)) x0 = std::numeric_limits<int>::min();
    if (!CellOf(lo.z(), z0)) z0 = std::numeric_limits<int>::min();
    if (!CellOf(hi.x(), x1)) x1 = std::numeric_limits<int>::max();
    if (!CellOf(hi.z(), z1)) z1 = std::numeric_limits<int>::max();
    gridCells.Visit(x0, z0, x1, z1, [&](const std::vector<ColliderRec*>& list) {
        for (ColliderRec* r : list)
            if (visit(r)) return true;
        return false;
    });
}

// The library's broadphase tree grows one level for each object added next
// to the one before, so a territory's edge markers, made in order along its
// outline, would give a tree as deep as their number. Added in bit-reversed
// order, neighbours in the list go in far apart and the tree stays shallow.
void WorldImpl::AddJoining() {
    const std::size_t k = joining.size();
    if (k == 0) return;
    int bits = 0;
    while ((std::size_t{1} << bits) < k) ++bits;
    for (std::size_t i = 0; i < (std::size_t{1} << bits); ++i) {
        std::size_t j = 0;
        for (int b = 0; b < bits; ++b) j |= ((i >> b) & 1u) << (bits - 1 - b);
        if (j >= k) continue;
        ColliderRec& r = *joining[j];
        world->addCollisionObject(r.object.get());
        r.inWorld = true;
        r.objectJoinedWorld = true;
        libraryLayers |= 1u << r.Layer();
        if (r.IsTrigger()) libraryTriggerLayers |= 1u << r.Layer();
    }
    joining.clear();
}

void WorldImpl::UpdateCollider(ColliderRec& r) {
    if (ColliderBehind(r)) BringInLine(r);
}

bool WorldImpl::ColliderBehind(ColliderRec& r) {
    // Most colliders stand still (trail spheres, blocks, markers): nothing
    // to do while neither their shape, their transform nor the bodies have
    // changed.
    const std::uint64_t version = r.transform->version();
    if (const int layer = r.Layer(); layer != r.seenLayer) {
        r.seenLayer = layer;
        MarkChanged(r);
        if (r.body) MarkLayersStale(*r.body);
        if (r.inGrid) gridLayers |= 1u << layer;
        if (r.inWorld) {
            libraryLayers |= 1u << layer;
            if (r.IsTrigger()) libraryTriggerLayers |= 1u << layer;
        }
    }
    const Mesh* mesh = r.kind == Kind::Mesh ? static_cast<const MeshCollider*>(r.c)->mesh().get() : nullptr;
    if (!r.shapeDirty && version == r.seenVersion &&
        (r.kind != Kind::Mesh || (mesh == r.builtMesh && (!mesh || mesh->version() == r.builtVersion)))) {
        if (bodyMapVersion == r.seenBodyMap) return false;
        // Bodies came or went (a reward block): a collider that stood still
        // and still belongs to the body it had is in line as it is. It does
        // unless it or an object above it gained, lost or changed its body
        // since the map it was last brought in line with.
        const bool same = r.seenBodyMap + 1 == bodyMapVersion ? !UnderChangedBody(r.c->gameObject())
                                                              : FindBody(r.c->gameObject()) == r.body;
        if (same) {
            r.seenBodyMap = bodyMapVersion;
            return false;
        }
    }
    return true;
}

void WorldImpl::BringInLine(ColliderRec& r) {
    const std::uint64_t version = r.transform->version();
    Sync(r);
    // Sync leaves the transform clean, so any later move shows in its
    // version.
    r.seenVersion = version;
    r.seenBodyMap = bodyMapVersion;
}

void WorldImpl::Sync(ColliderRec& r) {
    const GameObject& go = r.c->gameObject();
    const Pose pose = PoseOf(go);
    // While the map of bodies stays as it was at the last look, a collider
    // on its body's own object still belongs to that body.
    BodyRec* b = r.body && r.seenBodyMap == bodyMapVersion && &r.body->rb->gameObject() == &go ? r.body : FindBody(go);

    bool rebuild = r.shapeDirty || pose.s != r.builtScale;
    if (r.kind == Kind::Mesh) {
        const Mesh* m = static_cast<const MeshCollider*>(r.c)->mesh().get();
        if (m != r.builtMesh || (m && m->version() != r.builtVersion)) rebuild = true;
    }
    // A static trigger of the grid that keeps its shape (an edge marker
    // laid again) is moved in place rather than taken out and put back.
    const bool inPlace = rebuild && !b && r.role == Role::StaticTrigger && r.inGrid && r.IsTrigger() &&
                         ReshapeInPlace(r, pose.s);
    if (rebuild && !inPlace) {
        Unplace(r);
        BuildShape(r, pose.s);
    }
    Role want = Role::None;
    if (r.shape) {
        bool trigger = r.IsTrigger();
        want = b ? (trigger ? Role::BodyTrigger : Role::BodySolid) : (trigger ? Role::StaticTrigger : Role::StaticSolid);
    }
    if (inPlace) {
        PlaceStatic(r, pose);
        return;
    }
    if (want != r.role || b != r.body) {
        Unplace(r);
        Place(r, want, b, pose);
        return;
    }
    if (r.role == Role::None) return;

    if (!b) {
        if ((pose.p != r.syncedPos || pose.r != r.syncedRot) && Finite(pose)) {
            PlaceOwnObject(r, PoseTransform(pose.p, pose.r) * r.offset);
            r.syncedPos = pose.p;
            r.syncedRot = pose.r;
        }
        return;
    }
    // A collider on a child of its body's object: follow the child.
    const GameObject& top = b->rb->gameObject();
    if (&go == &top) return;
    Vec3 p;
    Quat q;
    RelativePose(go, top, PoseOf(top).s, p, q);
    if (p == r.syncedPos && q == r.syncedRot) return;
    r.syncedPos = p;
    r.syncedRot = q;
    r.rel = PoseTransform(p, q) * r.offset;
    r.followKnown = false;
    if (r.role == Role::BodyTrigger) MarkTriggersBehind(*b);
    if (r.role == Role::BodySolid) b->fresh = true;
    if (r.role == Role::BodySolid && !b->dirty && b->single) {
        MarkBodyDirty(*b);  // no longer centred: it needs its compound
    } else if (r.role == Role::BodySolid && !b->dirty && r.child >= 0) {
        b->compound->updateChildTransform(r.child, r.rel, true);
        if (b->inWorld) world->updateSingleAabb(b->body.get());
    }
}

namespace {
bool SameBits(const btMatrix3x3& a, const btMatrix3x3& b) {
    for (int i = 0; i < 3; ++i)
        if (std::memcmp(&a[i], &b[i], 3 * sizeof(btScalar)) != 0) return false;
    return true;
}
}  // namespace

void WorldImpl::FollowBody(BodyRec& b) {
    b.triggersBehind = false;
    if (b.triggers.empty()) return;  // a reward block
    const btTransform& t = b.body->getWorldTransform();
    for (ColliderRec* r : b.triggers) {
        // t * rel, with the turn taken from the last time when the body's
        // turn is the same, bit for bit.
        if (!r->followKnown || !SameBits(t.getBasis(), r->followFrom)) {
            r->followFrom = t.getBasis();
            r->followBasis = t.getBasis() * r->rel.getBasis();
            r->followKnown = true;
        }
        PlaceOwnObject(*r, btTransform(r->followBasis, t(r->rel.getOrigin())));
    }
}

void TransformWatch::TransformChanged(Transform&) {
    if (queued) return;
    queued = true;
    world->movedWatches.push_back(this);
}

TransformWatch& WorldImpl::WatchOf(Transform& t) {
    auto& slot = watches[&t];
    if (!slot) {
        slot = std::make_unique<TransformWatch>();
        slot->world = this;
        slot->transform = &t;
        t.SetListener(slot.get());
    }
    return *slot;
}

void WorldImpl::DropWatchIfEmpty(TransformWatch& w) {
    if (!w.colliders.empty() || !w.bodies.empty()) return;
    if (w.queued) std::erase(movedWatches, &w);
    w.transform->SetListener(nullptr);
    watches.erase(w.transform);
}

void WorldImpl::Watch(ColliderRec& r) {
    TransformWatch& w = WatchOf(const_cast<Transform&>(*r.transform));
    r.watchSlot = w.colliders.size();
    w.colliders.push_back(&r);
    if (r.kind == Kind::Mesh) meshRecs.push_back(&r);
    ColliderChanged(r);
}

void WorldImpl::Unwatch(ColliderRec& r) {
    auto it = watches.find(r.transform);
    if (it == watches.end()) return;
    TransformWatch& w = *it->second;
    // A territory's markers go by the hundred: the last takes the place of
    // the one leaving.
    ColliderRec* last = w.colliders.back();
    w.colliders[r.watchSlot] = last;
    last->watchSlot = r.watchSlot;
    w.colliders.pop_back();
    if (r.kind == Kind::Mesh) std::erase(meshRecs, &r);
    DropWatchIfEmpty(w);
}

void WorldImpl::Watch(BodyRec& b) {
    TransformWatch& w = WatchOf(b.rb->transform());
    w.bodies.push_back(&b);
    b.watch = &w;
}

void WorldImpl::Unwatch(BodyRec& b) {
    auto it = watches.find(&b.rb->transform());
    if (it == watches.end()) return;
    TransformWatch& w = *it->second;
    std::erase(w.bodies, &b);
    b.watch = nullptr;
    if (b.pending) std::erase(pendingBodies, &b);
    b.pending = false;
    DropWatchIfEmpty(w);
}

void WorldImpl::ColliderChanged(ColliderRec& r) {
    if (r.pending) return;
    r.pending = true;
    pendingRecs.push_back(&r);
}

void WorldImpl::Refresh() {
    ++stamp_;
    if (bodyMapDirty) RebuildBodyMap();
    for (TransformWatch* w : movedWatches) {
        w->queued = false;
        for (ColliderRec* r : w->colliders) ColliderChanged(*r);
        for (BodyRec* b : w->bodies)
            if (!b->pending) {
                b->pending = true;
                pendingBodies.push_back(b);
            }
    }
    movedWatches.clear();
    // A new map of bodies may give any collider another body: all of them
    // are looked at, in the order of the records, as on every other
    // refresh only those that may have changed are.
    bool all = refreshedBodyMap != bodyMapVersion;
    const bool placeAll = all;
    // A new map that only gave bodies to objects it still holds (reward
    // blocks joining; alive, as their bodies are) and took away only bodies
    // whose colliders went on the list as they left: only the colliders on
    // the first objects and below them may have another body besides, and
    // their watches find them. Every other one stays in line, as the walk
    // of all of them would find.
    const bool few = all && refreshedBodyMap + 1 == bodyMapVersion && ChangesInMap();
    if (few) all = false;
    removedBodyObjects.clear();
    refreshedBodyMap = bodyMapVersion;
    auto byId = [](const auto* x, const auto* y) { return x->id < y->id; };
    // Bodies whose objects code has moved jump there, velocity kept.
    auto place = [&](BodyRec& b) {
        if (b.inert) return;
        const std::uint64_t version = b.rb->transform().version();
        if (b.synced && version == b.seenVersion) return;
        const Pose pose = PoseOf(b.rb->gameObject());
        if (!b.synced || pose.p != b.syncedPos || pose.r != b.syncedRot) Teleport(b, pose);
        b.seenVersion = version;
    };
    if (placeAll) {
        for (auto& bp : bodies) place(*bp);
    } else {
        std::sort(pendingBodies.begin(), pendingBodies.end(), byId);
        for (BodyRec* b : pendingBodies) place(*b);
    }
    for (BodyRec* b : pendingBodies) b->pending = false;
    pendingBodies.clear();

    // Records leaving are packed away below: off the list first.
    std::erase_if(pendingRecs, [](ColliderRec* r) { return r->gone; });
    // Trail spheres go a few at a time: the records are packed once a
    // quarter of them have gone (the walks below pass over gone ones).
    if (goneColliders >= std::max(kPackAfter, colliders.size() / 4)) PackColliders();
    refreshRecs.swap(pendingRecs);
    if (all) {
        // Whether a collider is behind depends on nothing the others'
        // placing changes: those that are are found first, and placed in
        // the order of their records.
        behindRecs.clear();
        for (auto& r : colliders)
            if (!r->gone && ColliderBehind(*r)) behindRecs.push_back(r.get());
        if (collidersUnsorted) std::sort(behindRecs.begin(), behindRecs.end(), byId);
        for (ColliderRec* r : behindRecs) BringInLine(*r);
    } else {
        // A mesh may be edited in place: those few are looked at every time,
        // and those whose mesh, transform, layer and body all stay as they
        // were brought in line with are left alone here, as they would be
        // there.
        if (few)
            for (const GameObject* go : bodyMapChanges)
                if (InMap(go)) PendUnder(go->transform());  // the others may be gone
        for (ColliderRec* r : meshRecs) {
            if (r->pending) continue;
            if (const Mesh* mesh = static_cast<const MeshCollider*>(r->c)->mesh().get();
                !r->shapeDirty && mesh == r->builtMesh && (!mesh || mesh->version() == r->builtVersion) &&
                r->transform->version() == r->seenVersion && r->seenBodyMap == bodyMapVersion &&
                r->Layer() == r->seenLayer)
                continue;
            r->pending = true;
            refreshRecs.push_back(r);
        }
        std::sort(refreshRecs.begin(), refreshRecs.end(), byId);
        for (ColliderRec* r : refreshRecs) UpdateCollider(*r);
    }
    for (ColliderRec* r : refreshRecs) r->pending = false;
    refreshRecs.clear();
    AddJoining();
    // Most refreshes find every body built, its layers known and its
    // triggers on it: only those listed may be behind, taken in the order
    // of the bodies.
    if (behindBodies.empty()) return;
    if (behindBodies.size() > 1) std::sort(behindBodies.begin(), behindBodies.end(), byId);
    behindScratch.swap(behindBodies);
    for (BodyRec* bp : behindScratch) {
        BodyRec& b = *bp;
        b.listedBehind = false;
        if (b.inert) continue;
        if (b.dirty) RebuildBody(b);
        if (b.layersStale) {
            b.layersStale = false;
            b.layerBits = b.maskBits = 0;
            for (ColliderRec* s : b.solids) {
                int l = s->Layer();
                b.layerBits |= 1u << l;
                b.maskBits |= MaskOf(l);
            }
            libraryLayers |= b.layerBits;
        }
        // Triggers stay where the last step left them unless something moved.
        if (b.triggersBehind) FollowBody(b);
    }
    behindScratch.clear();
}

void WorldImpl::WriteBack() {
    // A body off the list of the step (parked, left out, kinematic) did
    // not move, and the refresh before the step brought its triggers to it.
    for (BodyRec* bp : stepping) {
        BodyRec& b = *bp;
        b.moved = b.moved || (!b.inert && b.inWorld && b.dynamic && b.body->isActive());
        // Asleep through the step: it has not moved, so its object already
        // stands where the last write put it. Leaving the transform alone
        // also leaves its colliders alone next step.
        if (!b.moved) {
            if (b.triggersBehind) FollowBody(b);
            continue;
        }
        b.fresh = true;
        Rigidbody& rb = *b.rb;
        btTransform& t = b.body->getWorldTransform();
        Transform& tr = rb.transform();
        const std::uint64_t before = tr.version();
        // This write moves only what it brings in line below (the body and
        // the colliders it keeps): while nothing else has asked the next
        // refresh to look at the transform, the write need not either.
        TransformWatch* const watch = b.watch;
        const bool quiet = watch && !watch->queued && b.synced && watch->bodies.size() == 1 && tr.listener() == watch;
        if (quiet) tr.SetListener(nullptr);
        tr.SetPosition(FromBt(t.getOrigin()));
        if (rb.freezeRotation()) {
            // Keep the rotation exactly as it was: rounding in the
            // integration would make it creep.
            if (!b.basisKnown || std::memcmp(&b.basisRot, &b.syncedRot, sizeof(Quat)) != 0) {
                b.basis.setRotation(ToBt(b.syncedRot));
                b.basisRot = b.syncedRot;
                b.basisKnown = true;
            }
            t.setBasis(b.basis);
        } else {
            tr.SetRotation(FromBt(t.getRotation()));
        }
        if (quiet) tr.SetListener(watch);
        b.syncedPos = tr.position();
        // A body that cannot turn left its rotation alone: when nothing else
        // has touched the transform since the last write read the rotation,
        // it is still the one read then.
        if (!rb.freezeRotation() || before != b.rotationVersion) b.syncedRot = tr.rotation();
        // Its object now stands where the body is: the next refresh need
        // not compare them.
        if (b.synced) b.seenVersion = tr.version();
        b.rotationVersion = tr.version();
        if (!b.solids.empty()) world->updateSingleAabb(b.body.get());
        // The colliders on the body's own object ride along with this
        // write: those in line before it are in line after it. (The pose
        // has just been read, so any later move still shows.)
        if (const std::uint64_t after = tr.version(); after != before) {
            auto keep = [&](ColliderRec* r) {
                if (r->transform == &tr && r->seenVersion == before) r->seenVersion = after;
            };
            for (ColliderRec* r : b.solids) keep(r);
            for (ColliderRec* r : b.triggers) keep(r);
            // Any other collider on the transform is left behind by the
            // write: the refresh looks at them all.
            if (quiet)
                for (ColliderRec* r : watch->colliders)
                    if (r->seenVersion != after) {
                        watch->TransformChanged(tr);
                        break;
                    }
        }
        FollowBody(b);
    }
    ++stamp_;
}

void WorldImpl::AddPair(ColliderRec* a, ColliderRec* b) {
    if (a == b) return;
    if (a->body && a->body == b->body) return;
    if (!a->body && !b->body) return;
    if (!a->IsTrigger() && !b->IsTrigger()) return;
    if (!LayersTouch(a->Layer(), b->Layer())) return;
    if (a->id > b->id) std::swap(a, b);
    found.push_back({a->id, b->id, a, b});
}

ColliderRec* WorldImpl::Resolve(const btCollisionObjectWrapper* w, int index) {
    if (auto* r = static_cast<ColliderRec*>(w->getCollisionShape()->getUserPointer())) return r;
    const Tag* tag = TagOf(w->getCollisionObject());
    if (!tag) return nullptr;
    if (tag->col) return tag->col;
    const auto& solids = tag->body->solids;
    if (index >= 0 && index < static_cast<int>(solids.size())) return solids[index];
    return nullptr;
}

bool WorldImpl::FlatMeets(const ColliderRec& flat, const btTransform& shapeWorld, const btCollisionShape& shape,
                          float tolerance) const {
    switch (shape.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            // A sphere needs only its centre in the region's frame: the
            // origin of flatFrame.inverseTimes(shapeWorld), worked out alone.
            const btVector3 centre = (shapeWorld.getOrigin() - flat.flatFrame.getOrigin()) * flat.flatFrame.getBasis();
            return flat.flatShape->OverlapsSphere(FromBt(centre), static_cast<const btSphereShape&>(shape).getRadius(),
                                                 tolerance);
        }
        case BOX_SHAPE_PROXYTYPE: {
            const btTransform local = flat.flatFrame.inverseTimes(shapeWorld);
            return flat.flatShape->OverlapsBox(FromBt(local.getOrigin()), FromBt(local.getRotation()),
                                              FromBt(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin()),
                                              tolerance);
        }
        default:
            return false;
    }
}

namespace {
// Whether two boxes meet (touching counts), as TestAabbAgainstAabb2 says,
// looking at the ground axes first and stopping at the first that parts
// them: most boxes asked about lie apart on the ground.
inline bool BoxesMeet(const btVector3& lo1, const btVector3& hi1, const btVector3& lo2, const btVector3& hi2) {
    if (lo1.x() > hi2.x() || hi1.x() < lo2.x()) return false;
    if (lo1.z() > hi2.z() || hi1.z() < lo2.z()) return false;
    return !(lo1.y() > hi2.y() || hi1.y() < lo2.y());
}
}  // namespace

// The gridded triggers near `self`, measured as the broadphase's finds are.
void WorldImpl::GridPairs(btCollisionObject& self, const Tag& tag, btVector3 lo, btVector3 hi, TriggerCallback& cb) {
    if (gridCells.empty() && gridBig.empty() && bodyTriggers.empty()) return;
    const btVector3 pad(kGridPad, kGridPad, kGridPad);
    lo -= pad;
    hi += pad;
    // BoxesMeet(lo, hi, r->listLo, r->listHi) for each body trigger r.
    for (const ListBox& b : listBoxes) {
        if (lo.x() > b.hx || hi.x() < b.lx || lo.z() > b.hz || hi.z() < b.lz || lo.y() > b.hy || hi.y() < b.ly) continue;
        ColliderRec* r = b.r;
        if (&r->tag != &tag && cb.Wants(&r->tag)) world->contactPairTest(&self, r->object.get(), cb);
    }
    if (gridCells.empty() && gridBig.empty()) return;
    if (!((tag.col ? MaskOf(tag.col->Layer()) : tag.body->maskBits) & gridLayers)) return;
    GridVisit(lo, hi, [&](ColliderRec& r) {
        if (&r.tag == &tag || !cb.MayTouch(r.tag)) return false;
        if (bool touch; tag.col && QuickTouch(*tag.col, r, touch)) {
            if (touch) AddPair(tag.col, &r);
            return false;
        }
        if (cb.Wants(&r.tag)) world->contactPairTest(&self, r.object.get(), cb);
        return false;
    });
}

namespace {
// What the library's contactTest does with each object its broadphase finds
// (the same result, built the same way), for objects found here instead.
struct ContactResult : public btManifoldResult {
    btCollisionWorld::ContactResultCallback& cb;
    ContactResult(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                  btCollisionWorld::ContactResultCallback& callback)
        : btManifoldResult(w0, w1), cb(callback) {}
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointInWorld, btScalar depth) override {
        const bool swapped = m_manifoldPtr->getBody0() != m_body0Wrap->getCollisionObject();
        const btVector3 pointA = pointInWorld + normalOnB * depth;
        const btCollisionObjectWrapper* w0 = swapped ? m_body1Wrap : m_body0Wrap;
        const btCollisionObjectWrapper* w1 = swapped ? m_body0Wrap : m_body1Wrap;
        btManifoldPoint pt(w0->getCollisionObject()->getWorldTransform().invXform(pointA),
                           w1->getCollisionObject()->getWorldTransform().invXform(pointInWorld), normalOnB, depth);
        pt.m_positionWorldOnA = pointA;
        pt.m_positionWorldOnB = pointInWorld;
        pt.m_partId0 = swapped ? m_partId1 : m_partId0;
        pt.m_partId1 = swapped ? m_partId0 : m_partId1;
        pt.m_index0 = swapped ? m_index1 : m_index0;
        pt.m_index1 = swapped ? m_index0 : m_index1;
        cb.addSingleResult(pt, w0, pt.m_partId0, pt.m_index0, w1, pt.m_partId1, pt.m_index1);
    }
};

struct CollectObjects : public btBroadphaseAabbCallback {
    std::vector<btCollisionObject*>& out;
    explicit CollectObjects(std::vector<btCollisionObject*>& o) : out(o) {}
    bool process(const btBroadphaseProxy* proxy) override {
        out.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};
}  // namespace

// A body trigger against the objects of the library's world: the objects
// whose broadphase boxes meet its box, as the library's contactTest finds
// them. The broadphase is searched with a larger box, and what it finds is
// kept: while the trigger stays inside that box and no object outside
// those kept has come into it (none has moved, grown or come there, nor
// has one of those kept left the world), every object the trigger's box
// meets is among those kept, and each is tested as the broadphase would.
void WorldImpl::LibraryPairs(ColliderRec& r, TriggerCallback& cb) {
    btCollisionObject& self = *r.object;
    const btVector3 &lo = r.listLo, &hi = r.listHi;
    // The objects kept still hold when nothing has changed since, or when
    // every box changed since the last pass (when they were kept or found)
    // is of an object among them or not near.
    auto stillNear = [&] {
        if (r.nearStamp == world->boxesChanged) return true;
        if (r.nearStamp != world->changesSince || world->changesLost) return false;
        const btDbvtVolume reach = btDbvtVolume::FromMM(r.nearLo, r.nearHi);
        auto kept = [&](const btCollisionObject* o) { return std::find(r.near.begin(), r.near.end(), o) != r.near.end(); };
        for (const btCollisionObject* o : world->left)
            if (kept(o)) return false;
        btDbvtVolume movedBox;
        bool any;
        if (!world->MovedBox(movedBox, any)) return false;
        if (any && Intersect(movedBox, reach))
            for (const btCollisionObject* o : world->moved)
                if (o && Intersect(static_cast<const btDbvtProxy*>(o->getBroadphaseHandle())->leaf->volume, reach) &&
                    !kept(o))
                    return false;
        r.nearStamp = world->boxesChanged;
        return true;
    };
    if (!(r.nearLo.x() <= lo.x() && r.nearLo.y() <= lo.y() && r.nearLo.z() <= lo.z() && hi.x() <= r.nearHi.x() &&
          hi.y() <= r.nearHi.y() && hi.z() <= r.nearHi.z()) ||
        !stillNear()) {
        const btVector3 reach(kNearReach, kNearReach, kNearReach);
        r.nearLo = lo - reach;
        r.nearHi = hi + reach;
        nearScratch.swap(r.near);
        memoScratch.swap(r.nearMemo);
        r.near.clear();
        CollectObjects collect(r.near);
        broadphase->aabbTest(r.nearLo, r.nearHi, collect);
        r.nearStamp = world->boxesChanged;
        // The answers kept for objects still near stay with them.
        r.nearMemo.assign(r.near.size(), ColliderRec::NearMemo{});
        for (std::size_t i = 0; i < nearScratch.size(); ++i)
            if (memoScratch[i].other)
                if (auto at = std::find(r.near.begin(), r.near.end(), nearScratch[i]); at != r.near.end())
                    r.nearMemo[static_cast<std::size_t>(at - r.near.begin())] = memoScratch[i];
        nearScratch.clear();
        memoScratch.clear();
    }
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    for (std::size_t i = 0; i < r.near.size(); ++i) {
        btCollisionObject* o = r.near[i];
        if (o == &self) continue;
        const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
        if (!Intersect(proxy->leaf->volume, box) || !cb.Wants(TagOf(o), &r.nearMemo[i])) continue;
        btCollisionObjectWrapper w0(nullptr, self.getCollisionShape(), &self, self.getWorldTransform(), -1, -1);
        btCollisionObjectWrapper w1(nullptr, o->getCollisionShape(), o, o->getWorldTransform(), -1, -1);
        btCollisionAlgorithm* algorithm = dispatcher->findAlgorithm(&w0, &w1, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        if (!algorithm) continue;
        ContactResult result(&w0, &w1, cb);
        algorithm->processCollision(&w0, &w1, world->getDispatchInfo(), &result);
        algorithm->~btCollisionAlgorithm();
        dispatcher->freeCollisionAlgorithm(algorithm);
    }
}

void WorldImpl::CollectPairs() {
    found.clear();
    listBoxes.clear();
    for (ColliderRec* r : bodyTriggers)
        listBoxes.push_back({r->listLo.x(), r->listHi.x(), r->listLo.z(), r->listHi.z(), r->listLo.y(), r->listHi.y(), r});
    // A still body near a collider that was placed, moved or reshaped is
    // searched again: the collider may have come to meet it. A capture
    // places hundreds of edge markers at once, so the still bodies' boxes
    // are taken once.
    if (!allFresh) {
        still.clear();
        const bool anyStatic =
            std::any_of(changedRecs.begin(), changedRecs.end(), [](const ColliderRec* r) { return !r->body; });
        if (anyStatic)
            for (auto& bp : bodies) {
                BodyRec& b = *bp;
                if (b.fresh || b.inert || !b.inWorld) continue;
                // A body that has not been searched since its box was
                // taken has not moved since.
                if (!b.solids.empty()) {
                    if (!b.boxKnown) {
                        b.body->getCollisionShape()->getAabb(b.body->getWorldTransform(), b.boxLo, b.boxHi);
                        b.boxKnown = true;
                    }
                    still.push_back({&b, b.boxLo, b.boxHi});
                }
                for (ColliderRec* t : b.triggers)
                    if (t->inList) still.push_back({&b, t->listLo, t->listHi});
            }
        const btVector3 pad(kGridPad, kGridPad, kGridPad);
        for (ColliderRec* r : changedRecs) {
            if (still.empty()) break;
            if (r->body || !r->object || !r->shape || (!r->inWorld && !r->inGrid)) continue;
            btVector3 lo, hi;
            r->shape->getAabb(r->object->getWorldTransform(), lo, hi);
            lo -= pad;
            hi += pad;
            for (const StillBox& box : still)
                if (BoxesMeet(lo, hi, box.lo, box.hi)) box.body->fresh = true;
        }
    }
    searched.clear();
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!(b.fresh || allFresh)) continue;
        searched.push_back(&b);
        if (b.inert || !b.inWorld) continue;
        // Solids pair only with triggers.
        if (!b.solids.empty()) {
            TriggerCallback cb(*this, b.tag);
            if (b.maskBits & libraryTriggerLayers) world->contactTest(b.body.get(), cb);
            if (!gridCells.empty() || !gridBig.empty() || !bodyTriggers.empty()) {
                // The box the broadphase holds for it, set where it was last
                // placed (a little larger than its shapes' box: a larger
                // search finds the same pairs).
                if (const btBroadphaseProxy* proxy = b.body->getBroadphaseHandle()) {
                    GridPairs(*b.body, b.tag, proxy->m_aabbMin, proxy->m_aabbMax, cb);
                } else {
                    btVector3 lo, hi;
                    b.body->getCollisionShape()->getAabb(b.body->getWorldTransform(), lo, hi);
                    GridPairs(*b.body, b.tag, lo, hi, cb);
                }
            }
        }
        for (ColliderRec* r : b.triggers) {
            if (!r->inList) continue;
            TriggerCallback cb(*this, r->tag);
            if (MaskOf(r->Layer()) & libraryLayers) LibraryPairs(*r, cb);
            // Its box was taken when it was last placed, where it stands.
            GridPairs(*r->object, r->tag, r->listLo, r->listHi, cb);
        }
    }
    // The pairs of the last pass between colliders that have not changed,
    // on bodies that were not searched, still hold.
    if (!allFresh)
        for (const FoundPair& p : pairs) {
            if (p.a->changed || p.b->changed) continue;
            if ((p.a->body && p.a->body->fresh) || (p.b->body && p.b->body->fresh)) continue;
            found.push_back(p);
        }
    for (ColliderRec* r : changedRecs) r->changed = false;
    changedRecs.clear();
    world->ChangesSeen();
    // Only those searched (or to be) can be fresh.
    for (BodyRec* b : searched) {
        b->boxKnown = false;
        b->fresh = false;
    }
    allFresh = false;
    std::sort(found.begin(), found.end(), [](const FoundPair& x, const FoundPair& y) {
        return x.lo < y.lo || (x.lo == y.lo && x.hi < y.hi);
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const FoundPair& x, const FoundPair& y) { return x.lo == y.lo && x.hi == y.hi; }),
                found.end());
}

void WorldImpl::Step(float dt) {
    ++steps;
    Refresh();
    if (dt > 0) {
        WakeReachable(dt);
        // Only bodies awake going into the step or coming out of it move in
        // it: a body knocked awake moves in the step that wakes it.
        stepping.resize(bodies.size());
        std::size_t listed = 0;
        for (auto& bp : bodies) {
            BodyRec& b = *bp;
            b.moved = false;
            if (b.inert || !b.inWorld || !b.dynamic) {
                if ((b.own && b.inWorld && !b.inert) || b.triggersBehind) stepping[listed++] = &b;
                continue;
            }
            // Woken since the last step (pushed, given a velocity, moved by code).
            if (b.parked && b.body->isActive()) Unpark(b);
            b.moved = b.body->isActive();
            // Still parked: it lies at rest (put to sleep with no speed, and
            // anything that gives it one wakes it), and drag leaves no speed
            // as it is.
            if (b.parked) {
                if (b.triggersBehind) stepping[listed++] = &b;
                continue;
            }
            stepping[listed++] = &b;
            const float drag = b.rb->drag(), angularDrag = b.rb->angularDrag();
            if (drag > 0) b.body->setLinearVelocity(b.body->getLinearVelocity() / (1 + drag * dt));
            if (angularDrag > 0) b.body->setAngularVelocity(b.body->getAngularVelocity() / (1 + angularDrag * dt));
        }
        stepping.resize(listed);
        // Every body of the library's world asleep and parked (most steps
        // between two deaths' reward bursts): its step would move nothing.
        // Its broadphase and pair pass keep state from step to step, so
        // they run as the step would run them; the rest has nothing to do.
        const bool idle = world->Idle();
        if (idle) {
            world->getDispatchInfo().m_timeStep = dt;
            world->getDispatchInfo().m_stepCount = 0;
            world->performDiscreteCollisionDetection();
        } else {
            world->stepSimulation(dt, 0, dt);
        }
        for (BodyRec* b : stepping)
            if (b->own && b->inWorld && !b->inert) StepOwn(*b, dt);
        WriteBack();
        ParkAndWake(idle);
    }
    CollectPairs();

    // Entries: overlapping now and not after the previous step.
    entering.clear();
    std::size_t k = 0;
    auto before = [](const FoundPair& x, const FoundPair& y) { return x.lo < y.lo || (x.lo == y.lo && x.hi < y.hi); };
    for (const FoundPair& f : found) {
        while (k < pairs.size() && before(pairs[k], f)) ++k;
        if (k == pairs.size() || pairs[k].lo != f.lo || pairs[k].hi != f.hi) entering.push_back(f);
    }
    pairs.swap(found);
    if (!entering.empty()) {
        // Game code runs from here on and may step the world again.
        std::vector<FoundPair> now;
        now.swap(entering);
        Deliver(now);
        if (entering.capacity() < now.capacity()) {
            now.clear();
            entering.swap(now);
        }
    }
}

void WorldImpl::Deliver(const std::vector<FoundPair>& entering) {
    // From here on game code runs: keep references only, and check them
    // before every call.
    struct Entry {
        Ref<Collider> a, b;
    };
    std::vector<Entry> entries;
    entries.reserve(entering.size());
    for (const FoundPair& f : entering) entries.push_back({Ref<Collider>(f.a->c), Ref<Collider>(f.b->c)});

    auto live = [](const Ref<Collider>& r) {
        Collider* c = r.get();
        return c && !c->destroyMarked() && !c->gameObject().destroyMarked() && c->isActiveAndEnabled() &&
               c->registered();
    };
    std::vector<Ref<Behaviour>> targets;
    auto side = [&](const Ref<Collider>& self, const Ref<Collider>& other) {
        if (!live(self) || !live(other)) return;
        targets.clear();
        GameObject& own = self->gameObject();
        for (Behaviour* b : own.GetComponents<Behaviour>()) targets.emplace_back(b);
        if (Rigidbody* body = self->attachedRigidbody(); body && &body->gameObject() != &own)
            for (Behaviour* b : body->gameObject().GetComponents<Behaviour>()) targets.emplace_back(b);
        for (const Ref<Behaviour>& t : targets) {
            if (!live(self) || !live(other)) return;
            Behaviour* b = t.get();
            if (!b || b->destroyMarked() || b->gameObject().destroyMarked() || !b->isActiveAndEnabled()) continue;
            Collider& with = *other.get();
            GuardedCall(b, "OnTriggerEnter", [b, &with] { b->OnTriggerEnter(with); });
        }
    };
    for (const Entry& e : entries) {
        side(e.a, e.b);
        side(e.b, e.a);
    }
}

void WorldImpl::Query(const Vec3& center, float radius, std::uint32_t mask, bool first, std::vector<ColliderRec*>& out) {
    if (!(radius >= 0) || !std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z)) return;
    Refresh();
    querySphere->setUnscaledRadius(radius);
    queryObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    QueryCallback cb(*this, queryObject.get(), center, radius, mask, first, out);
    world->contactTest(queryObject.get(), cb);
    const btVector3 reach(radius + kGridPad, radius + kGridPad, radius + kGridPad);
    for (ColliderRec* r : bodyTriggers) {
        if (cb.done()) return;
        if (TestAabbAgainstAabb2(ToBt(center) - reach, ToBt(center) + reach, r->listLo, r->listHi) && cb.Wants(&r->tag))
            world->contactPairTest(queryObject.get(), r->object.get(), cb);
    }
    if (cb.done() || (gridCells.empty() && gridBig.empty())) return;
    GridVisit(ToBt(center) - reach, ToBt(center) + reach, [&](ColliderRec& r) {
        if (cb.Wants(&r.tag)) world->contactPairTest(queryObject.get(), r.object.get(), cb);
        return cb.done();
    });
}

}  // namespace physics_impl

// ---- PhysicsWorld ----

using physics_impl::WorldImpl;

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Current() {
    Engine* e = Engine::TryCurrent();
    return e ? e->GetSystem<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    auto& m = impl_->matrix;
    impl_->allFresh = true;
    for (auto& b : impl_->bodies) impl_->MarkLayersStale(*b);
    if (collide) {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    } else {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    }
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const { return impl_->LayersTouch(a, b); }
std::uint32_t PhysicsWorld::LayerCollisionMask(int layer) const { return impl_->MaskOf(layer); }
Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }
void PhysicsWorld::SetGravity(const Vec3& g) { impl_->SetGravity(g); }

bool PhysicsWorld::CheckSphere(const Vec3& center, float radius, std::uint32_t layerMask) {
    std::vector<physics_impl::ColliderRec*> hits;
    impl_->Query(center, radius, layerMask, true, hits);
    return !hits.empty();
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius, std::uint32_t layerMask) {
    std::vector<physics_impl::ColliderRec*> hits;
    impl_->Query(center, radius, layerMask, false, hits);
    std::sort(hits.begin(), hits.end(), [](auto* x, auto* y) { return x->id < y->id; });
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    std::vector<Collider*> out;
    out.reserve(hits.size());
    for (auto* r : hits) out.push_back(r->c);
    return out;
}

void PhysicsWorld::SyncTransforms() { impl_->Refresh(); }
std::int64_t PhysicsWorld::stepCount() const { return impl_->steps; }
std::size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size() - impl_->goneColliders; }
std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }

// ---- Physics:: ----

namespace Physics {

void SetLayerCollision(int a, int b, bool collide) {
    if (auto* w = PhysicsWorld::Current()) w->SetLayerCollision(a, b, collide);
}
bool GetLayerCollision(int a, int b) {
    auto* w = PhysicsWorld::Current();
    return w ? w->GetLayerCollision(a, b) : (a >= 0 && a < 32 && b >= 0 && b < 32);
}
Vec3 gravity() {
    auto* w = PhysicsWorld::Current();
    return w ? w->gravity() : Vec3(0, -9.81f, 0);
}
void SetGravity(const Vec3& g) {
    if (auto* w = PhysicsWorld::Current()) w->SetGravity(g);
}
bool CheckSphere(const Vec3& center, float radius, std::uint32_t layerMask) {
    auto* w = PhysicsWorld::Current();
    return w && w->CheckSphere(center, radius, layerMask);
}
std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, std::uint32_t layerMask) {
    auto* w = PhysicsWorld::Current();
    return w ? w->OverlapSphere(center, radius, layerMask) : std::vector<Collider*>{};
}
void SyncTransforms() {
    if (auto* w = PhysicsWorld::Current()) w->SyncTransforms();
}

}  // namespace Physics

}  // namespace engine
