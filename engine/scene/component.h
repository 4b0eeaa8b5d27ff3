#pragma once
// Components and behaviours.
//
// Lifecycle of a behaviour (see Engine::RunFrame for the frame order):
//   Awake, OnEnable   inside the call that creates it (or at the end of a
//                     scene or template build), when its object is active
//   Start             once, before its first FixedUpdate or Update
//   FixedUpdate       every fixed step, Update and LateUpdate every frame
//   OnTriggerEnter    when a collider pair of its object begins to overlap
//   OnDisable         when it or its object is switched off, and before
//                     destruction; deactivating the object stops its tasks
//   OnDestroy         at the end of the frame in which it was destroyed

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/ref.h"
#include "engine/time/task.h"

namespace engine {

class GameObject;
class Transform;
class Scene;
class Collider;

class Component : public Object {
public:
    ~Component() override = default;

    GameObject& gameObject() const { return *gameObject_; }
    inline Transform& transform() const;  // defined with GameObject
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // Marked for destruction at the end of this frame.
    bool destroyMarked() const { return destroyMarked_; }
    // The order in which components were created, scene-wide.
    std::uint64_t creationIndex() const { return creationIndex_; }

protected:
    Component() = default;
    // Gives the component the next creation number, as if it had just been
    // made (it then sorts after everything made before).
    void TakeNextCreationIndex();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Scene;

    GameObject* gameObject_ = nullptr;
    std::uint64_t creationIndex_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableDelivered_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyMarked_ = false;
    bool lifecycleDeferred_ = false;  // waiting for the end of a build
    mutable bool faultReported_ = false;  // a fault of it was logged (fault.h)
    friend void ReportFault(const Component*, std::string_view, std::string_view);

    void DeliverDisable();
};

class Behaviour : public Component {
public:
    // Runs the task at once up to its first wait; it then resumes between
    // frames until it ends, is stopped, or this object is deactivated or
    // destroyed.
    TaskId StartCoroutine(Task task);
    void StopCoroutine(TaskId id);
    void StopAllCoroutines();

    bool started() const { return started_; }

protected:
    // A behaviour with nothing to do each frame for a while (an effect
    // between bursts) may rest: the scene skips its Update until it stops
    // resting.
    void SetUpdateResting(bool resting);

    // The versions here do nothing and tell the scene that this kind of
    // behaviour has no such step, so the scene stops calling it: most
    // behaviours have one step of their own or none, and a frame should not
    // walk all of them three times. An override never calls these.
    virtual void Start() {}
    virtual void Update() { noSteps_ |= kNoUpdate; }
    virtual void LateUpdate() { noSteps_ |= kNoLateUpdate; }
    virtual void FixedUpdate() { noSteps_ |= kNoFixedUpdate; }

public:
    // Physics calls it on the behaviours of both objects of a pair that began
    // to overlap in this fixed step.
    virtual void OnTriggerEnter(Collider& other) {}

private:
    friend class Scene;
    friend class Engine;
    friend class GameObject;
    static constexpr std::uint8_t kNoUpdate = 1, kNoLateUpdate = 2, kNoFixedUpdate = 4;
    bool started_ = false;
    std::uint8_t noSteps_ = 0;  // steps found to be the do-nothing ones above
    std::uint8_t resting_ = 0;  // steps skipped for now (SetUpdateResting)
    bool updateListed_ = false;  // on the scene's list of behaviours to update
};

}  // namespace engine
