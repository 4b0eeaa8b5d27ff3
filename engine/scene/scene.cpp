#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/platform/log.h"
#include "engine/scene/fault.h"
#include "engine/time/clock.h"
#include "engine/time/task.h"

namespace engine {

Scene::Scene() = default;

Scene::~Scene() {
    // Tear down without lifecycle calls: the game is shutting down.
    for (auto& o : objects_) {
        for (auto& c : o->components_) c->ReleaseToken();
        o->ReleaseToken();
    }
}

GameObject& Scene::CreateGameObject(std::string name, Transform* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *obj;
    ref.creationIndex_ = NextCreationIndex();
    objects_.push_back(std::move(obj));
    if (parent) {
        ref.transform_.SetParent(parent, false);
    }
    return ref;
}

GameObject& Scene::Instantiate(const Prefab& prefab, const Vec3& position, const Quat& rotation,
                               Transform* parent) {
    GameObject* made = nullptr;
    Batch([&] {
        GameObject& root = CreateGameObject(prefab.name);
        if (prefab.build) prefab.build(root);
        if (parent) root.transform().SetParent(parent, false);
        root.transform().SetPosition(position);
        root.transform().SetRotation(rotation);
        made = &root;
    });
    return *made;
}

GameObject& Scene::Instantiate(const Prefab& prefab, Transform* parent) {
    GameObject* made = nullptr;
    Batch([&] {
        GameObject& root = CreateGameObject(prefab.name, parent);
        if (prefab.build) prefab.build(root);
        made = &root;
    });
    return *made;
}

void Scene::Batch(const std::function<void()>& fn) {
    ++batchDepth_;
    fn();
    if (--batchDepth_ > 0) return;
    // Deliver in creation order; lifecycle calls may create more.
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        Component* c = deferred_[i].get();
        if (!c) continue;
        c->lifecycleDeferred_ = false;
        if (!c->destroyMarked_ && c->gameObject_->activeInHierarchy_) DeliverAwakeEnable(*c);
    }
    deferred_.clear();
}

void Scene::OnComponentAttached(Component& c) {
    if (batchDepth_ > 0) {
        c.lifecycleDeferred_ = true;
        deferred_.emplace_back(&c);
        return;
    }
    if (c.gameObject_->activeInHierarchy_) DeliverAwakeEnable(c);
}

void Scene::DeliverAwakeEnable(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        GuardedCall(&c, "Awake", [&] { c.Awake(); });
    }
    // Awake may have switched things off or destroyed them.
    if (c.destroyMarked_ || !c.enabled_ || !c.gameObject_->activeInHierarchy_ || c.enableDelivered_) return;
    c.enableDelivered_ = true;
    GuardedCall(&c, "OnEnable", [&] { c.OnEnable(); });
    if (auto* b = detail::ComponentCast<Behaviour>(&c); b && !b->started_) pendingStart_.emplace_back(b);
}

void Scene::Destroy(GameObject& obj) {
    if (obj.destroyMarked_) return;
    MarkDestroyed(obj);
    anyDestroyMarked_ = true;
}

void Scene::MarkDestroyed(GameObject& obj) {
    if (!obj.destroyMarked_) marked_.push_back(&obj);
    obj.destroyMarked_ = true;
    for (Transform* child : obj.transform_.children_) MarkDestroyed(*child->gameObject_);
}

void Scene::Destroy(Component& c) {
    if (c.destroyMarked_) return;
    destroyComponents_.emplace_back(&c);
    anyDestroyMarked_ = true;
}

void Scene::Destroy(GameObject& obj, float seconds) {
    if (seconds <= 0) return Destroy(obj);
    timedDestroys_.push_back({Ref<GameObject>(obj), Clock::Current().time() + seconds});
}

void Scene::DontDestroyOnLoad(GameObject& obj) { obj.transform().root().gameObject().keepOnLoad_ = true; }

GameObject* Scene::Find(const std::string& name) const {
    for (auto& o : objects_)
        if (!o->destroyMarked_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
    return nullptr;
}

// ---- frame steps ----

void Scene::RunStarts() {
    if (pendingStart_.empty()) return;
    std::vector<Ref<Behaviour>> pending;
    pending.swap(pendingStart_);
    for (auto& r : pending) {
        Behaviour* b = r.get();
        if (!b || b->started_ || b->destroyMarked_) continue;
        if (!b->isActiveAndEnabled()) continue;  // picked up again when enabled
        b->started_ = true;
        // On the step lists from now on, in creation order (those that
        // never start, on objects kept switched off, are never walked).
        for (auto* list : {&fixedUpdaters_, &lateUpdaters_}) InsertByCreation(*list, *b);
        if ((b->resting_ & Behaviour::kNoUpdate) == 0) ListForUpdate(*b);
        GuardedCall(b, "Start", [b] { b->Start(); });
    }
}

void Scene::InsertByCreation(std::vector<Behaviour*>& list, Behaviour& b) {
    // Most join at the end: the newest behaviours start last.
    auto at = list.end();
    if (!list.empty() && list.back()->creationIndex_ > b.creationIndex_)
        at = std::upper_bound(list.begin(), list.end(), b.creationIndex_,
                              [](std::uint64_t index, const Behaviour* x) { return index < x->creationIndex_; });
    const std::size_t place = static_cast<std::size_t>(at - list.begin());
    list.insert(at, &b);
    if (stepList_ == &list) {
        // Joined during the pass: it runs in this pass if its place is
        // still ahead, as it would have had it been on the list all along.
        if (place <= stepAt_) ++stepAt_;
        ++stepEnd_;
    }
}

void Scene::ListForUpdate(Behaviour& b) {
    b.updateListed_ = true;
    InsertByCreation(updaters_, b);
}

template <void (Behaviour::*step)()>
void Scene::RunStep(std::vector<Behaviour*>& list, std::uint8_t noStepBit, std::string_view stepName) {
    // Behaviours started during the loop wait for the next frame; the list
    // only grows while game code runs (a behaviour that stops resting
    // joins it in its place, see InsertByCreation).
    stepList_ = &list;
    stepEnd_ = list.size();
    bool drop = false;
    for (stepAt_ = 0; stepAt_ < stepEnd_; ++stepAt_) {
        Behaviour* b = list[stepAt_];
        if ((b->resting_ & noStepBit) != 0) {
            drop = true;  // off the list until it stops resting
            continue;
        }
        if (b->enabled_ && b->gameObject_->activeInHierarchy_ && !b->destroyMarked_) {
            GuardedCall(b, stepName, [b] { (b->*step)(); });
            drop |= (b->noSteps_ & noStepBit) != 0;
        }
    }
    stepList_ = nullptr;
    if (!drop) return;
    // Those still resting now leave, and those found without this step.
    std::size_t kept = 0;
    for (Behaviour* b : list) {
        if ((b->noSteps_ & noStepBit) != 0) continue;
        if ((b->resting_ & noStepBit) != 0) {
            b->updateListed_ = false;
            continue;
        }
        list[kept++] = b;
    }
    list.resize(kept);
}

void Scene::RunFixedUpdates() {
    RunStep<&Behaviour::FixedUpdate>(fixedUpdaters_, Behaviour::kNoFixedUpdate, "FixedUpdate");
}
void Scene::RunUpdates() { RunStep<&Behaviour::Update>(updaters_, Behaviour::kNoUpdate, "Update"); }
void Scene::RunLateUpdates() { RunStep<&Behaviour::LateUpdate>(lateUpdaters_, Behaviour::kNoLateUpdate, "LateUpdate"); }

bool Scene::EndOfFrame() {
    if (!timedDestroys_.empty()) {
        double now = Clock::Current().time();
        // The ones still waiting are packed in place, in their order.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < timedDestroys_.size(); ++i) {
            TimedDestroy& t = timedDestroys_[i];
            if (!t.obj) continue;
            if (now + 1e-6 >= t.atTime) {
                Destroy(*t.obj);
            } else {
                if (kept != i) timedDestroys_[kept] = std::move(t);
                ++kept;
            }
        }
        timedDestroys_.resize(kept);
    }
    DestroyMarked();
    if (pendingLoad_) {
        int index = *pendingLoad_;
        pendingLoad_.reset();
        UnloadAllButKept();
        Build(index);
        return true;
    }
    return false;
}

void Scene::DestroyMarked() {
    // OnDisable/OnDestroy may destroy more; a few rounds settle it.
    for (int round = 0; round < 16 && anyDestroyMarked_; ++round) {
        anyDestroyMarked_ = false;

        std::vector<Ref<Component>> comps;
        comps.swap(destroyComponents_);
        std::vector<GameObject*> losing;  // objects that lose a component of their own
        // Whether a behaviour goes this round: only then are the update lists
        // packed (a trail's spheres are colliders, and go most often).
        bool behaviourGone = false;
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c || c->destroyMarked_) continue;
            c->destroyMarked_ = true;
            losing.push_back(c->gameObject_);
            c->DeliverDisable();
            if (auto* b = detail::ComponentCast<Behaviour>(c)) {
                behaviourGone = true;
                TaskScheduler::Current().StopAll(b);
            }
            if (c->awoken_) GuardedCall(c, "OnDestroy", [c] { c->OnDestroy(); });
        }

        // The objects marked so far go this round, in creation order (the
        // order of objects_), whatever order they were marked in. Most
        // rounds destroy components only (a trail's spheres).
        std::vector<GameObject*> dying;
        if (!marked_.empty()) {
            dying.swap(marked_);
            std::erase_if(dying, [](GameObject* o) { return !o->Alive(); });
            std::sort(dying.begin(), dying.end(),
                      [](GameObject* a, GameObject* b) { return a->creationIndex_ < b->creationIndex_; });
        }
        for (GameObject* o : dying) {
            // Switched off first, as if deactivated, then destroyed.
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component& c = *o->components_[i];
                if (c.destroyMarked_) continue;
                c.DeliverDisable();
                if (auto* b = detail::ComponentCast<Behaviour>(&c)) TaskScheduler::Current().StopAll(b);
            }
        }
        for (GameObject* o : dying) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component& c = *o->components_[i];
                if (c.destroyMarked_) continue;
                c.destroyMarked_ = true;
                if (c.awoken_) GuardedCall(&c, "OnDestroy", [&c] { c.OnDestroy(); });
            }
        }

        // Nothing below calls game code: unlink and free.
        if (losing.empty() && dying.empty()) continue;
        // An object that loses many components (a territory's edge markers)
        // is packed once.
        std::sort(losing.begin(), losing.end());
        losing.erase(std::unique(losing.begin(), losing.end()), losing.end());
        if (behaviourGone || !dying.empty())
            for (auto* list : {&fixedUpdaters_, &updaters_, &lateUpdaters_})
                std::erase_if(*list, [](Behaviour* b) { return b->destroyMarked_; });
        // Components destroyed on their own are the only marked ones on an
        // object that stays (a dying object's go with it below).
        for (GameObject* o : losing) {
            if (o->destroyMarked_) continue;
            auto& cs = o->components_;
            for (auto& c : cs)
                if (c->destroyMarked_) c->ReleaseToken();
            std::erase_if(cs, [](const std::unique_ptr<Component>& c) { return c->destroyMarked_; });
        }
        for (GameObject* o : dying) {
            for (auto& c : o->components_) c->ReleaseToken();
            o->ReleaseToken();
        }
        for (GameObject* o : dying) {
            // A parent that stays (or goes only next round) lets go of it.
            Transform& t = o->transform_;
            if (t.parent_ && t.parent_->gameObject_->Alive()) std::erase(t.parent_->children_, &t);
            for (Transform* child : t.children_) {
                child->parent_ = nullptr;
                child->Bump();
            }
            t.children_.clear();
            t.parent_ = nullptr;
        }
        // The ones that went have let go of their tokens. Those marked by
        // this round's OnDisable and OnDestroy stay for the next round,
        // which gives them theirs. objects_ is in creation order: the
        // packing starts at the first that went.
        if (!dying.empty()) {
            const std::uint64_t firstGone = dying.front()->creationIndex_;
            auto from = std::lower_bound(objects_.begin(), objects_.end(), firstGone,
                                         [](const std::unique_ptr<GameObject>& o, std::uint64_t index) {
                                             return o->creationIndex_ < index;
                                         });
            objects_.erase(std::remove_if(from, objects_.end(),
                                          [](const std::unique_ptr<GameObject>& o) { return !o->Alive(); }),
                           objects_.end());
        }
    }
}

void Scene::UnloadAllButKept() {
    for (auto& o : objects_)
        if (!o->transform_.parent_ && !o->keepOnLoad_) MarkDestroyed(*o);
    anyDestroyMarked_ = true;
    DestroyMarked();
    timedDestroys_.clear();
}

void Scene::UnloadEverything() {
    pendingLoad_.reset();
    for (auto& o : objects_)
        if (!o->transform_.parent_) MarkDestroyed(*o);
    anyDestroyMarked_ = true;
    DestroyMarked();
    timedDestroys_.clear();
}

// ---- scene loading ----

void Scene::RegisterScene(const std::string& name, Builder builder) {
    for (auto& s : scenes_)
        if (s.name == name) {
            s.builder = std::move(builder);
            return;
        }
    scenes_.push_back({name, std::move(builder)});
}

void Scene::LoadSceneNow(const std::string& name) {
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) {
            UnloadAllButKept();
            Build(static_cast<int>(i));
            return;
        }
    Log::Error("no scene named " + name);
}

void Scene::LoadScene(const std::string& name) {
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) {
            pendingLoad_ = static_cast<int>(i);
            return;
        }
    Log::Error("no scene named " + name);
}

void Scene::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) {
        Log::Error("no scene with build index " + std::to_string(buildIndex));
        return;
    }
    pendingLoad_ = buildIndex;
}

void Scene::Build(int index) {
    activeIndex_ = index;
    activeName_ = scenes_[index].name;
    ++loadCount_;
    Builder builder = scenes_[index].builder;
    Batch([&] { builder(*this); });
}

}  // namespace engine
