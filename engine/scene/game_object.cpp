#include "engine/scene/game_object.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/scene/fault.h"
#include "engine/scene/scene.h"
#include "engine/time/task.h"

namespace engine {

// ---- Transform ----

// Two rules keep the walks short. While a transform is dirty, everything
// below it is dirty too, with neither its position nor its turn and scale
// columns worked out (those need the whole matrix above). While its world
// rotation is out of date, so is every world rotation below it.
//
// A move comes only through SetLocalPosition, which has moved the version on
// and told the listener already.
void Transform::MarkMoved() {
    if (dirty_) {
        // Nothing below has a position to lose, and a move turns nothing.
        positionFresh_ = false;
        return;
    }
    dirty_ = true;
    linearFresh_ = true;
    positionFresh_ = false;
    MarkChildrenScaled();
}

void Transform::MarkChildrenScaled() {
    // The children are dirty with no position and no turn and scale columns
    // of their own worked out since the last walk: nothing to mark.
    if (!childPoseRead_) return;
    childPoseRead_ = false;  // before the walk: a listener may read a child
    for (Transform* c : children_) c->MarkScaled();
}

void Transform::MarkScaled() {
    if (dirty_ && !positionFresh_ && !linearFresh_) return;
    const bool wasDirty = dirty_;
    dirty_ = true;
    positionFresh_ = false;
    linearFresh_ = false;
    Bump();
    if (!wasDirty) MarkChildrenScaled();
}

// A turn's own version move and word to the listener come from its caller
// (SetLocalRotation, SetParent, the walk below): one each per turn.
void Transform::MarkTurned() {
    if (dirty_ && !positionFresh_ && !linearFresh_ && !rotationFresh_) return;  // nothing kept to lose
    const bool walk = !dirty_ || rotationFresh_;
    dirty_ = true;
    positionFresh_ = false;
    linearFresh_ = false;
    rotationFresh_ = false;
    // Nothing worked out below since the last walk that turned them: every
    // child is dirty with nothing of its own kept.
    if (!walk || !childRead_) return;
    childRead_ = childPoseRead_ = false;  // before the walk, as above
    for (Transform* c : children_) {
        if (c->dirty_ && !c->positionFresh_ && !c->linearFresh_ && !c->rotationFresh_) continue;
        c->Bump();
        c->MarkTurned();
    }
}

void Transform::Refresh() const {
    // Translation x rotation x scale, put together directly (the same
    // numbers as multiplying the three out): the rotation's columns
    // scaled, the position in the last column. Under a parent each column
    // is the parent's matrix times the local one, as in the whole product;
    // the parts still standing are left as they are.
    if (parent_) {
        parent_->childRead_ = parent_->childPoseRead_ = true;
        const Mat4& p = parent_->localToWorldMatrix();
        if (!linearFresh_) {
            const glm::mat3 r = glm::mat3_cast(localRotation_);
            const Vec4 c0(r[0] * localScale_.x, 0), c1(r[1] * localScale_.y, 0), c2(r[2] * localScale_.z, 0);
            world_[0] = p[0] * c0[0] + p[1] * c0[1] + p[2] * c0[2] + p[3] * c0[3];
            world_[1] = p[0] * c1[0] + p[1] * c1[1] + p[2] * c1[2] + p[3] * c1[3];
            world_[2] = p[0] * c2[0] + p[1] * c2[1] + p[2] * c2[2] + p[3] * c2[3];
            worldScale_ = parent_->lossyScale() * localScale_;
        }
        if (!positionFresh_)
            world_[3] = p[0] * localPosition_.x + p[1] * localPosition_.y + p[2] * localPosition_.z + p[3] * 1.f;
        if (!rotationFresh_) worldRotation_ = parent_->rotation() * localRotation_;
    } else {
        if (!linearFresh_) {
            const glm::mat3 r = glm::mat3_cast(localRotation_);
            world_[0] = Vec4(r[0] * localScale_.x, 0);
            world_[1] = Vec4(r[1] * localScale_.y, 0);
            world_[2] = Vec4(r[2] * localScale_.z, 0);
            worldScale_ = localScale_;
        }
        world_[3] = Vec4(localPosition_, 1);
        worldRotation_ = localRotation_;
    }
    dirty_ = false;
    rotationFresh_ = true;
    positionFresh_ = false;
    linearFresh_ = false;
    inverseFresh_ = false;
}

const Mat4& Transform::worldToLocalMatrix() const {
    const Mat4& world = localToWorldMatrix();  // refreshes first when dirty
    if (!inverseFresh_) {
        worldInverse_ = glm::inverse(world);
        inverseFresh_ = true;
    }
    return worldInverse_;
}

// Most transforms under a parent are asked for their position alone (a
// trail's emitter, a block in its pile): a moved one works out just the last
// column of Refresh's product, with the same sums in the same order, and
// the rest of its matrix waits until something asks for it.
Vec3 Transform::WorkOutPosition() const {
    // Under a parent, dirty, position not yet worked out (see position()).
    parent_->childRead_ = parent_->childPoseRead_ = true;
    const Mat4& p = parent_->localToWorldMatrix();
    world_[3] = p[0] * localPosition_.x + p[1] * localPosition_.y + p[2] * localPosition_.z + p[3] * 1.f;
    positionFresh_ = true;
    return Vec3(world_[3]);
}

void Transform::SetPositionUnderParent(const Vec3& world) {
    SetLocalPosition(parent_->InverseTransformPoint(world));
}

// Asked for far more often than the whole matrix (a runner's heading every
// step), the world rotation of a moved transform is worked out alone, by the
// same product as in Refresh.
Quat Transform::WorkOutRotation() const {
    if (!parent_) {
        // Marked as worked out too, so that a turn of this one reaches the
        // children whose rotations were worked out from it.
        if (!rotationFresh_) {
            worldRotation_ = localRotation_;
            rotationFresh_ = true;
        }
        return localRotation_;
    }
    if (!rotationFresh_) {
        parent_->childRead_ = true;
        worldRotation_ = parent_->rotation() * localRotation_;
        rotationFresh_ = true;
    }
    return worldRotation_;
}

void Transform::SetRotationUnderParent(const Quat& world) {
    const Quat above = parent_->rotation();
    SetLocalRotation(glm::normalize(glm::inverse(above) * world));
    // Almost always asked for next (a runner's heading right after its
    // turn): worked out here, from the parent's rotation already at hand.
    worldRotation_ = above * localRotation_;
    rotationFresh_ = true;
    parent_->childRead_ = true;
}

Vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    if (dirty_ && !linearFresh_) Refresh();
    return worldScale_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const { return Vec3(localToWorldMatrix() * Vec4(local, 1)); }

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    return Vec3(worldToLocalMatrix() * Vec4(world, 1));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a loop
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
        parent_->childRead_ = parent_->childPoseRead_ = true;
    }
    // Children may be clean while this is: mark the whole subtree.
    dirty_ = false;
    rotationFresh_ = true;
    Bump();
    MarkTurned();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        SetLocalScale(Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z));
    }
    gameObject_->RefreshActive(parent_ ? parent_->gameObject_->activeInHierarchy_ : true);
    // Under a parent on its way out, it goes with the parent at the end of
    // the frame rather than being left behind at the scene root.
    if (parent_ && parent_->gameObject_->destroyMarked_ && !gameObject_->destroyMarked_)
        gameObject_->scene().Destroy(*gameObject_);
}

Transform* Transform::Find(const std::string& childName) const {
    for (Transform* c : children_)
        if (c->gameObject_->name() == childName) return c;
    return nullptr;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == &other) return true;
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// ---- GameObject ----

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
    layer_ = std::clamp(layer, 0, 31);
    if (transform_.listener_) transform_.listener_->TransformChanged(transform_);
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    RefreshActive(transform_.parent_ ? transform_.parent_->gameObject_->activeInHierarchy_ : true);
}

void GameObject::RefreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // Index loops: lifecycle calls may add components.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.destroyMarked_ || c.lifecycleDeferred_) continue;
        if (now) {
            scene_->DeliverAwakeEnable(c);
        } else {
            c.DeliverDisable();
            if (auto* b = detail::ComponentCast<Behaviour>(&c)) TaskScheduler::Current().StopAll(b);
        }
    }
    std::vector<Transform*> kids = transform_.children_;
    for (Transform* child : kids) child->gameObject_->RefreshActive(activeInHierarchy_);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.gameObject_ = this;
    ref.creationIndex_ = scene_->NextCreationIndex();
    // Room for a few at once: most objects get two or three (a mesh and
    // its renderer, a collider), one after the other.
    if (components_.empty()) components_.reserve(4);
    components_.push_back(std::move(c));
    scene_->OnComponentAttached(ref);
}

// ---- Component ----

void Component::TakeNextCreationIndex() { creationIndex_ = gameObject_->scene().NextCreationIndex(); }
const std::string& Component::name() const { return gameObject_->name(); }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy_; }

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (destroyMarked_ || lifecycleDeferred_ || !awoken_ || !gameObject_->activeInHierarchy_) return;
    if (on)
        gameObject_->scene().DeliverAwakeEnable(*this);
    else
        DeliverDisable();
}

void Component::DeliverDisable() {
    if (!enableDelivered_) return;
    enableDelivered_ = false;
    GuardedCall(this, "OnDisable", [this] { OnDisable(); });
}

// ---- Behaviour ----

TaskId Behaviour::StartCoroutine(Task task) {
    if (!gameObject().activeInHierarchy() || destroyMarked()) return 0;
    return TaskScheduler::Current().Start(this, std::move(task));
}

void Behaviour::SetUpdateResting(bool resting) {
    if (resting) {
        resting_ |= kNoUpdate;  // the scene's next update pass lets it go
        return;
    }
    resting_ &= static_cast<std::uint8_t>(~kNoUpdate);
    if (started_ && !updateListed_ && !destroyMarked() && (noSteps_ & kNoUpdate) == 0)
        gameObject().scene().ListForUpdate(*this);
}

void Behaviour::StopCoroutine(TaskId id) { TaskScheduler::Current().Stop(id); }
void Behaviour::StopAllCoroutines() { TaskScheduler::Current().StopAll(this); }

}  // namespace engine
