#pragma once
// Scene objects and their transforms.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace engine {

class Scene;
class Transform;

// Told whenever a transform's version moves on (its world pose may have
// changed) and when its object's layer is set: the physics world keeps one
// on each transform that carries a collider or a body, and so need look at
// no other transform when it brings itself in line with the scene.
class TransformListener {
public:
    virtual void TransformChanged(Transform& t) = 0;

protected:
    ~TransformListener() = default;
};

// Position, rotation and scale relative to the parent, and the parent link.
class Transform {
public:
    explicit Transform(GameObject& owner) : gameObject_(&owner) {}

    GameObject& gameObject() const { return *gameObject_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void SetLocalPosition(const Vec3& p) {
        localPosition_ = p;
        Bump();
        MarkMoved();
    }
    void SetLocalRotation(const Quat& q) {
        localRotation_ = q;
        Bump();
        MarkTurned();
    }
    void SetLocalScale(const Vec3& s) {
        localScale_ = s;
        Bump();
        MarkScaled();
    }
    Vec3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(math::Euler(e)); }

    // World space. What is worked out already is read here; the rest is
    // worked out out of line.
    Vec3 position() const {
        if (!parent_) return localPosition_;
        if (!dirty_ || positionFresh_) return Vec3(world_[3]);
        return WorkOutPosition();
    }
    void SetPosition(const Vec3& world) {
        if (parent_)
            SetPositionUnderParent(world);
        else
            SetLocalPosition(world);
    }
    Quat rotation() const {
        if (rotationFresh_) return parent_ ? worldRotation_ : localRotation_;
        return WorkOutRotation();
    }
    void SetRotation(const Quat& world) {
        if (parent_)
            SetRotationUnderParent(world);
        else
            SetLocalRotation(world);
    }
    Vec3 eulerAngles() const { return math::EulerAngles(rotation()); }
    void SetEulerAngles(const Vec3& e) { SetRotation(math::Euler(e)); }
    Vec3 lossyScale() const;
    void SetPositionAndRotation(const Vec3& p, const Quat& q) {
        SetPosition(p);
        SetRotation(q);
    }

    Vec3 forward() const { return rotation() * math::kForward; }
    Vec3 right() const { return rotation() * math::kRight; }
    Vec3 up() const { return rotation() * math::kUp; }

    const Mat4& localToWorldMatrix() const {
        if (dirty_) Refresh();
        return world_;
    }
    const Mat4& worldToLocalMatrix() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }

    // Moves on whenever the world pose (position, rotation, scale) may have
    // changed since it was last worked out: by a change to this transform,
    // to one above it, or to the parent link. Whoever keeps something made
    // from the world pose can note the version when reading the pose and
    // skip the work while it stays the same.
    std::uint64_t version() const { return version_; }
    // At most one listener; null to stop listening.
    void SetListener(TransformListener* l) { listener_ = l; }
    TransformListener* listener() const { return listener_; }

    Transform* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world pose is kept, otherwise
    // the local values are kept. A null parent puts it at the scene root.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return children_.at(i); }
    Transform* Find(const std::string& childName) const;
    bool IsChildOf(const Transform& other) const;
    Transform& root();

private:
    friend class GameObject;
    friend class Scene;
    // The world pose is kept and worked out again only after this transform
    // or one above it changed: static scenery costs nothing to ask. What a
    // change leaves standing is kept: a move (of this one or one above)
    // leaves every world rotation below as it was, and a move of this one
    // alone leaves the turn and scale part of its own matrix.
    void MarkMoved();   // its own position changed
    void MarkScaled();  // its own scale changed, or one above moved or scaled
    void MarkTurned();  // its own rotation changed, one above turned, or a new parent
    void MarkChildrenScaled();
    void Refresh() const;
    Vec3 WorkOutPosition() const;
    Quat WorkOutRotation() const;
    void SetPositionUnderParent(const Vec3& world);
    void SetRotationUnderParent(const Quat& world);
    void Bump() {
        ++version_;
        if (listener_) listener_->TransformChanged(*this);
    }

    GameObject* gameObject_;
    mutable Mat4 world_{1};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1};
    mutable bool dirty_ = true;
    // The world rotation is worked out (whether or not the matrix is). Only
    // a turn of this one or one above, or a new parent, puts it out of date.
    mutable bool rotationFresh_ = false;
    // While dirty: the world position (the last column of world_) is worked
    // out already; the rest of world_ is not.
    mutable bool positionFresh_ = false;
    // While dirty: the turn and scale columns of world_ (the first three)
    // and the world scale still hold: only this one's own position changed
    // since world_ was last made whole.
    mutable bool linearFresh_ = false;
    // The inverse of world_, made when first asked after a refresh: bodies
    // placed under a parent ask for it every step.
    mutable bool inverseFresh_ = false;
    // Whether a child may have worked something out from this one since
    // the last walk that marked the children: its position or matrix
    // (childPoseRead_), or anything, its world rotation too
    // (childRead_). While not, every child is as the last walk left it,
    // and a walk that would find nothing to mark is skipped.
    mutable bool childPoseRead_ = false;
    mutable bool childRead_ = false;
    mutable Mat4 worldInverse_{1};
    std::uint64_t version_ = 0;
    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    TransformListener* listener_ = nullptr;
};

namespace detail {

// dynamic_cast<T*>(c), remembered for each concrete type of component: the
// game asks the same few questions of the same few types all frame long,
// and the library's cast compares type names on every call. The offset of
// the T inside an object of one concrete type is always the same.
//
// The answers sit in a small table indexed by a hash of the type, backed by
// the full list: a game has a few dozen component types, and walking the
// list for each component of each lookup showed in every frame. A lookup
// that finds its type in the table is a few instructions at the caller;
// the list and the cast itself are asked out of line.
struct CastEntry {
    const std::type_info* type;
    std::ptrdiff_t offset;  // kNotA: that type is not a T
};
inline constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
inline constexpr unsigned kCastSlotBits = 8;

template <class T>
struct CastSlots {
    static thread_local CastEntry slots[1u << kCastSlotBits];
};
template <class T>
thread_local CastEntry CastSlots<T>::slots[1u << kCastSlotBits] = {};

template <class T>
T* CastAnswer(Component* c, const CastEntry& e) {
    return e.offset == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + e.offset);
}

template <class T>
[[gnu::noinline]] T* ComponentCastMiss(Component* c, const std::type_info* type, CastEntry& slot) {
    thread_local std::vector<CastEntry> known;
    for (const CastEntry& e : known)
        if (e.type == type) {
            slot = e;
            return CastAnswer<T>(c, e);
        }
    T* t = dynamic_cast<T*>(c);
    known.push_back({type, t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA});
    slot = known.back();
    return t;
}

template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;  // asked for a component as such
    } else {
        const std::type_info* type = &typeid(*c);
        CastEntry& slot = CastSlots<T>::slots[(reinterpret_cast<std::uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >>
                                              (64 - kCastSlotBits)];
        if (slot.type == type) return CastAnswer<T>(c, slot);
        return ComponentCastMiss<T>(c, type, slot);
    }
}

}  // namespace detail

class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    Scene& scene() const { return *scene_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    int layer() const { return layer_; }
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    // Adds a component; its Awake and OnEnable run inside this call when the
    // object is active (or at the end of the build that is making it).
    template <class T>
    T& AddComponent() {
        auto c = std::make_unique<T>();
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = detail::ComponentCast<T>(c.get()); t && !c->destroyMarked_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = detail::ComponentCast<T>(c.get()); t && !c->destroyMarked_) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive objects are skipped unless asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children_)
            if (T* t = child->gameObject().template GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    bool destroyMarked() const { return destroyMarked_; }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = detail::ComponentCast<T>(c.get()); t && !c->destroyMarked_) out.push_back(t);
        for (Transform* child : transform_.children_)
            child->gameObject().CollectInChildren<T>(out, includeInactive);
    }

    void Attach(std::unique_ptr<Component> c);
    // Recomputes activeInHierarchy below this object and delivers
    // OnEnable/OnDisable where it changed.
    void RefreshActive(bool parentActive);

    Scene* scene_;
    std::string name_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyMarked_ = false;
    bool keepOnLoad_ = false;
    std::uint64_t creationIndex_ = 0;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

inline Transform& Component::transform() const { return gameObject_->transform(); }

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace engine
