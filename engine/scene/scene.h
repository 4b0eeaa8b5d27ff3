#pragma once
// The scene: owns every object, runs the lifecycle calls in creation order,
// builds templates, destroys at the end of the frame and reloads scenes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/game_object.h"

namespace engine {

// A template: something authored once and copied into the scene when
// needed. The builder fills the fresh root object (components, fields,
// children); Awake and OnEnable of everything it made run after it returns.
struct Prefab {
    std::string name;
    std::function<void(GameObject& root)> build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

class Scene {
public:
    using Builder = std::function<void(Scene&)>;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new empty object, active, at the origin (or under `parent`, keeping
    // local zero).
    GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);
    // Copies a template at a world position and rotation, optionally under a
    // parent (the world pose is kept).
    GameObject& Instantiate(const Prefab& prefab, const Vec3& position = Vec3(0),
                            const Quat& rotation = Quat(1, 0, 0, 0), Transform* parent = nullptr);
    GameObject& Instantiate(const Prefab& prefab, Transform* parent);

    // Destroyed at the end of the frame (children with it); references
    // report it gone from then on.
    void Destroy(GameObject& obj);
    void Destroy(Component& c);
    // Destroys after `seconds` of scaled game time.
    void Destroy(GameObject& obj, float seconds);

    // Kept through scene loads (a root object; a child's root is kept).
    void DontDestroyOnLoad(GameObject& obj);

    // Runs `fn` with Awake/OnEnable of everything created inside held back
    // until it returns, then delivered in creation order. Nests.
    void Batch(const std::function<void()>& fn);

    // Lookup, in creation order; inactive objects are skipped unless asked.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (o->destroyMarked_ || (!includeInactive && !o->activeInHierarchy_)) continue;
            if (T* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& o : objects_) {
            if (o->destroyMarked_ || (!includeInactive && !o->activeInHierarchy_)) continue;
            // The object's own components, as GetComponents gives them,
            // without a list of its own for each object.
            for (auto& c : o->components_)
                if (auto* t = detail::ComponentCast<T>(c.get()); t && !c->destroyMarked_) out.push_back(t);
        }
        return out;
    }
    GameObject* Find(const std::string& name) const;
    std::size_t objectCount() const { return objects_.size(); }

    // Scenes by name and build index (the order of registration).
    void RegisterScene(const std::string& name, Builder builder);
    // Unloads everything not kept and builds the named scene now. Used at
    // start-up; during play use LoadScene.
    void LoadSceneNow(const std::string& name);
    // Loads at the end of the current frame.
    void LoadScene(const std::string& name);
    void LoadScene(int buildIndex);
    const std::string& activeSceneName() const { return activeName_; }
    int activeSceneIndex() const { return activeIndex_; }
    int sceneLoadCount() const { return loadCount_; }

    // The game is closing: every object, kept ones too, is switched off and
    // destroyed with its OnDisable and OnDestroy (the player's best score is
    // saved that way).
    void UnloadEverything();

    // Frame steps, driven by Engine::RunFrame.
    void RunStarts();
    void RunFixedUpdates();
    void RunUpdates();
    void RunLateUpdates();
    // Destroys what was marked, then performs a pending scene load; true
    // when a scene was loaded.
    bool EndOfFrame();

    // Lifecycle plumbing used by GameObject and Component.
    void OnComponentAttached(Component& c);
    void DeliverAwakeEnable(Component& c);
    // A started behaviour that stopped resting goes back on the update list,
    // in its place by creation order.
    void ListForUpdate(Behaviour& b);
    std::uint64_t NextCreationIndex() { return ++creationCounter_; }

private:
    struct SceneEntry {
        std::string name;
        Builder builder;
    };
    struct TimedDestroy {
        Ref<GameObject> obj;
        double atTime;
    };

    void MarkDestroyed(GameObject& obj);
    void DestroyNow(GameObject& obj);
    void DestroyMarked();
    void UnloadAllButKept();
    void Build(int index);
    // Calls one step on the behaviours of `list` that are started, enabled
    // and active, in creation order; those found without that step leave
    // the list.
    // The step is a template argument: each call is then a plain virtual
    // call, made some hundred thousand times a match.
    template <void (Behaviour::*step)()>
    void RunStep(std::vector<Behaviour*>& list, std::uint8_t noStepBit, std::string_view stepName);
    void InsertByCreation(std::vector<Behaviour*>& list, Behaviour& b);

    std::vector<std::unique_ptr<GameObject>> objects_;
    // For each frame step, the started behaviours that may have it, in
    // creation order (a behaviour joins the lists when it starts, and leaves
    // a list the first time it turns out to have only the do-nothing step;
    // it is off the update list while it rests).
    std::vector<Behaviour*> fixedUpdaters_;
    std::vector<Behaviour*> updaters_;
    std::vector<Behaviour*> lateUpdaters_;
    // The step pass under way: its list, the place it has got to and where
    // it stops (a behaviour that joins the list during the pass moves them).
    std::vector<Behaviour*>* stepList_ = nullptr;
    std::size_t stepAt_ = 0, stepEnd_ = 0;
    std::vector<Ref<Behaviour>> pendingStart_;
    std::vector<Ref<Component>> deferred_;  // lifecycle held back by a build
    std::vector<Ref<Component>> destroyComponents_;
    std::vector<TimedDestroy> timedDestroys_;
    int batchDepth_ = 0;
    bool anyDestroyMarked_ = false;
    // Objects marked and not yet gone, in the order they were marked.
    std::vector<GameObject*> marked_;
    std::uint64_t creationCounter_ = 0;

    std::vector<SceneEntry> scenes_;
    std::optional<int> pendingLoad_;
    std::string activeName_;
    int activeIndex_ = -1;
    int loadCount_ = 0;
};

}  // namespace engine
