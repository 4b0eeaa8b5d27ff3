/*
 * Checks the scene's promises about order and lifetime: when lifecycle calls run, when destroyed
 * things really go, what lookups find and how transforms stay right as their hierarchy changes.
 * Recorder and its relatives write "name:Call" lines into one shared list, and hooks on them let a
 * case create, destroy or switch things in the middle of a frame. Most tests are tables: each case
 * gets an engine of its own, runs a few frames of 0.02 s and compares the outcome. That list
 * outlives the engines, so it has to be emptied before a case starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/engine.h"

using namespace engine;

namespace {

// Shared by every recorder in whatever engine, so the order of its lines is the order of the calls
// across objects.
std::vector<std::string> g_events;

// Records every lifecycle call as "name:Call".
class Recorder : public Behaviour {
public:
    // Hooks run after the call itself is logged, so whatever they set off appears behind it: a
    // child made in a's first update gives "a:Update", then "b:Awake".
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onStart;
    std::function<void(Recorder&)> onDisable;
    // Raised before onUpdate runs, so a hook sees 1 in the first update. Hooks compare with it to
    // act once and not in every frame.
    int updates = 0;

protected:
    void Log(const char* what) { g_events.push_back(name() + ":" + what); }
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override {
        Log("Start");
        if (onStart) onStart(*this);
    }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void Update() override {
        ++updates;
        Log("Update");
        if (onUpdate) onUpdate(*this);
    }
    void OnDisable() override {
        Log("OnDisable");
        if (onDisable) onDisable(*this);
    }
    void OnDestroy() override { Log("OnDestroy"); }
};

// Only a late step of its own; every other step is the do-nothing one.
class LateOnly : public Behaviour {
protected:
    void LateUpdate() override { g_events.push_back(name() + ":LateUpdate"); }
};
// No step of its own at all.
class Stepless : public Behaviour {};
// A recorder that also has a late step.
class LateRecorder : public Recorder {
protected:
    void LateUpdate() override { g_events.push_back(name() + ":LateUpdate"); }
};

// A recorder that can be told to rest (its Update skipped until woken).
class Rester : public Recorder {
public:
    // Resting holds back Update alone: FixedUpdate is still expected from a resting object in the
    // cases further down.
    void Rest(bool on) { SetUpdateResting(on); }
};

// A second, polymorphic base with data of its own: its part of the object
// does not start where the component does.
struct Tagged {
    virtual ~Tagged() = default;
    // A known value to read through a found pointer: one that missed the base's offset within the
    // object would be unlikely to show 7.
    int tag = 7;
};
class TaggedRecorder : public Recorder, public Tagged {};
// A component but no Behaviour, so a lookup for Behaviour must pass over it while one for Tagged
// must find it.
class TaggedOnly : public Component, public Tagged {};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
    // Frames of 0.02 s: exactly one fixed step each.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine.RunFrame(0.02);
    }
    // Swaps the record out and leaves the global list empty, so a second call returns just what
    // happened since the first.
    std::vector<std::string> Take() {
        std::vector<std::string> e;
        e.swap(g_events);
        return e;
    }
    Engine engine;
    // Bound to the engine above it. Members are initialised in the order they are declared, so the
    // engine has to stay first.
    Scene& scene = engine.scene();
};

using Events = std::vector<std::string>;

// Each case sets up its objects in `act`, outside any frame, then the whole record from the first
// Awake on is compared. A call too many therefore fails a case just as a missing one does.
TEST_F(LifecycleTest, OrdersOfTheLifecycle) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> act;  // before the first frame
        int frames;
        Events expected;
    };
    const Case cases[] = {
        {"create runs Awake and OnEnable inside the call, Start before the first step",
         [](Scene& s) { s.CreateGameObject("a").AddComponent<Recorder>(); }, 1,
         {"a:Awake", "a:OnEnable", "a:Start", "a:FixedUpdate", "a:Update"}},
        {"created inactive: nothing until activated",
         [](Scene& s) {
             auto& go = s.CreateGameObject("a");
             // Switched off before the component is added. The other way round, Awake and OnEnable
             // would already have run inside AddComponent.
             go.SetActive(false);
             go.AddComponent<Recorder>();
         },
         1, {}},
        {"create during an update: starts next frame",
         [](Scene& s) {
             auto& r = s.CreateGameObject("a").AddComponent<Recorder>();
             r.onUpdate = [](Recorder& self) {
                 // The guard keeps a from making another b in the second frame. In the first, b
                 // gets Awake and OnEnable at once but no Start or Update, although the update
                 // pass is still going on.
                 if (self.updates == 1) self.gameObject().scene().CreateGameObject("b").AddComponent<Recorder>();
             };
         },
         2,
         {"a:Awake", "a:OnEnable", "a:Start", "a:FixedUpdate", "a:Update", "b:Awake", "b:OnEnable", "b:Start",
          "a:FixedUpdate", "b:FixedUpdate", "a:Update", "b:Update"}},
        {"destroy during an update: the rest of the frame still runs, then OnDisable and OnDestroy",
         [](Scene& s) {
             auto& a = s.CreateGameObject("a").AddComponent<Recorder>();
             auto& b = s.CreateGameObject("b").AddComponent<Recorder>();
             // The hook outlives this function, so it takes a copy of the pointer and no reference
             // to a local. It follows the pointer in the first update, while b still exists.
             GameObject* target = &b.gameObject();
             a.onUpdate = [target](Recorder& self) {
                 if (self.updates == 1) self.gameObject().scene().Destroy(*target);
             };
         },
         2,
         {"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable", "a:Start", "b:Start", "a:FixedUpdate", "b:FixedUpdate",
          "a:Update", "b:Update", "b:OnDisable", "b:OnDestroy", "a:FixedUpdate", "a:Update"}},
        {"objects destroyed in one frame go in the order they were made, whatever order they were marked in",
         [](Scene& s) {
             auto& a = s.CreateGameObject("a").AddComponent<Recorder>();
             auto& b = s.CreateGameObject("b").AddComponent<Recorder>();
             GameObject* first = &a.gameObject();
             b.onUpdate = [first](Recorder& self) {
                 // Marks itself first and a second, yet a is expected to go first. Both OnDisable
                 // calls also come before either OnDestroy, so the objects of one round are taken
                 // down in two passes.
                 self.gameObject().scene().Destroy(self.gameObject());
                 self.gameObject().scene().Destroy(*first);
             };
         },
         1,
         {"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable", "a:Start", "b:Start", "a:FixedUpdate", "b:FixedUpdate",
          "a:Update", "b:Update", "a:OnDisable", "b:OnDisable", "a:OnDestroy", "b:OnDestroy"}},
        {"an object destroyed by another's OnDisable gets its own OnDisable and OnDestroy in the same frame",
         [](Scene& s) {
             auto& a = s.CreateGameObject("a").AddComponent<Recorder>();
             auto& p = s.CreateGameObject("p");
             // A child of p and not of a, so nothing but a's OnDisable can bring it down. By then
             // the round with a in it is under way: a gets its OnDestroy first, and c follows in a
             // further round of the same frame.
             auto& c = s.CreateGameObject("c", &p.transform()).AddComponent<Recorder>();
             GameObject* child = &c.gameObject();
             a.onUpdate = [](Recorder& self) { self.gameObject().scene().Destroy(self.gameObject()); };
             a.onDisable = [child](Recorder& self) { self.gameObject().scene().Destroy(*child); };
         },
         2,
         {"a:Awake", "a:OnEnable", "c:Awake", "c:OnEnable", "a:Start", "c:Start", "a:FixedUpdate", "c:FixedUpdate",
          "a:Update", "c:Update", "a:OnDisable", "a:OnDestroy", "c:OnDisable", "c:OnDestroy"}},
        {"deactivate a parent during an update disables its children",
         [](Scene& s) {
             auto& p = s.CreateGameObject("p").AddComponent<Recorder>();
             s.CreateGameObject("c", &p.transform()).AddComponent<Recorder>();
             // Unlike Destroy, this works inside the call: both OnDisable lines follow "p:Update"
             // directly, c misses the update it was about to get, and the second frame adds
             // nothing.
             p.onUpdate = [](Recorder& self) { self.gameObject().SetActive(false); };
         },
         2,
         {"p:Awake", "p:OnEnable", "c:Awake", "c:OnEnable", "p:Start", "c:Start", "p:FixedUpdate", "c:FixedUpdate",
          "p:Update", "p:OnDisable", "c:OnDisable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        // SetUp ran once for the whole table, so each case has to drop what the one before it
        // left.
        g_events.clear();
        c.act(e.scene());
        for (int i = 0; i < c.frames; ++i) e.RunFrame(0.02);
        EXPECT_EQ(Take(), c.expected);
        // Whatever went is gone from its parent's children too.
        if (GameObject* p = e.scene().Find("p")) {
            for (const Transform* child : p->transform().children())
                EXPECT_FALSE(child->gameObject().destroyMarked()) << child->gameObject().name();
        }
    }
}

// Follows a template from builder to finished object. The root and the child made inside the
// builder both get their Awake once the builder has returned, root first, so Awake can count on
// fields the builder set.
TEST_F(LifecycleTest, TemplateBuildDefersAwakeUntilBuilt) {
    Prefab prefab{"Thing", [](GameObject& root) {
                      root.AddComponent<Recorder>();
                      // Awake must not have run yet: the builder is still filling fields.
                      EXPECT_TRUE(g_events.empty());
                      root.scene().CreateGameObject("Child", &root.transform()).AddComponent<Recorder>();
                  }};
    auto& parent = scene.CreateGameObject("Parent");
    parent.transform().SetPosition({10, 0, 0});
    // The position and rotation given are in the world, even with a parent: under a parent at x =
    // 10, a world x of 1 becomes a local x of 1 - 10 = -9.
    GameObject& made = scene.Instantiate(prefab, Vec3(1, 2, 3), math::Euler(0, 90, 0), &parent.transform());
    EXPECT_EQ(Take(), (Events{"Thing:Awake", "Thing:OnEnable", "Child:Awake", "Child:OnEnable"}));
    EXPECT_EQ(made.transform().parent(), &parent.transform());
    EXPECT_NEAR(made.transform().position().x, 1, 1e-5);
    EXPECT_NEAR(made.transform().localPosition().x, -9, 1e-5);
    EXPECT_NEAR(made.transform().eulerAngles().y, 90, 1e-3);
}

// References learn of a death by themselves, without anyone clearing them. The test kills one
// object, reads references of three kinds to it, then mixes dead and living ones through copies,
// moves and assignments.
TEST_F(LifecycleTest, StaleReferencesReportGone) {
    auto& go = scene.CreateGameObject("a");
    auto& r = go.AddComponent<Recorder>();
    Ref<GameObject> obj(go);
    Ref<Recorder> comp(r);
    // Made from another reference and not from the object: a reference to a base must still die
    // along with the component.
    Ref<Behaviour> base(comp);
    scene.Destroy(go);
    EXPECT_TRUE(obj) << "gone only at the end of the frame";
    Frame();
    EXPECT_FALSE(obj);
    EXPECT_FALSE(comp);
    EXPECT_FALSE(base);
    EXPECT_EQ(comp.get(), nullptr);
    // A new object at possibly the same address is not the old one.
    auto& again = scene.CreateGameObject("b");
    auto& r2 = again.AddComponent<Recorder>();
    EXPECT_FALSE(comp);
    EXPECT_TRUE(Ref<Recorder>(r2));
    // Copies, moves and assignments share the fate of what they copy; the
    // last holder of a token lets it go (the sanitised build checks that).
    Ref<Recorder> copy = comp;
    Ref<Recorder> moved = std::move(copy);
    EXPECT_FALSE(moved);
    moved = Ref<Recorder>(r2);
    Ref<Behaviour> widened = moved;
    EXPECT_TRUE(moved);
    // Overwrites a living reference with a dead one. `widened` was made from `moved` while that
    // was alive and has its own hold, so it must not change along with it.
    moved = comp;
    EXPECT_FALSE(moved);
    EXPECT_TRUE(widened);
    scene.Destroy(again);
    Frame();
    EXPECT_FALSE(widened);
    EXPECT_EQ(widened, Ref<Behaviour>()) << "gone compares as empty";
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesTheObject) {
    auto& go = scene.CreateGameObject("a");
    auto& r = go.AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    // Marked before the first frame, yet the component still gets its Start and a full frame of
    // steps, and OnDisable and OnDestroy come at the end. The object stays usable afterwards.
    scene.Destroy(r);
    Frame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(go.GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(Take(), (Events{"a:Awake", "a:OnEnable", "a:Start", "a:FixedUpdate", "a:Update", "a:OnDisable", "a:OnDestroy"}));
}

// Loads a scene, keeps one of its objects, loads the same scene again and then moves to another.
// The kept object must come through both loads, while its new namesake from the second build is an
// ordinary object and goes with the next load.
TEST_F(LifecycleTest, ReloadKeepsOnlyTheSurvivor) {
    int builds = 0;
    scene.RegisterScene("Game", [&](Scene& s) {
        ++builds;
        s.CreateGameObject("Keeper").AddComponent<Recorder>();
        s.CreateGameObject("Arena").AddComponent<Recorder>();
    });
    scene.RegisterScene("Other", [](Scene& s) { s.CreateGameObject("Other"); });
    // Builds within the call, so Find works on the next line. LoadScene further down waits for the
    // end of the frame instead.
    scene.LoadSceneNow("Game");
    GameObject* keeper = scene.Find("Keeper");
    ASSERT_NE(keeper, nullptr);
    scene.DontDestroyOnLoad(*keeper);
    Ref<GameObject> keptRef(*keeper), arenaRef(*scene.Find("Arena"));
    Frame();
    // Throws away the events so far, so that the counts below speak of the reload alone.
    Take();

    scene.LoadScene(scene.activeSceneName());
    EXPECT_TRUE(arenaRef) << "a load waits for the end of the frame";
    Frame();
    EXPECT_TRUE(keptRef);
    EXPECT_FALSE(arenaRef);
    // One build from LoadSceneNow and one from the reload: keeping an object does not stop the
    // builder from making a new one of the same name.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(scene.FindObjectsOfType<Recorder>().size(), 3u);  // the survivor and the new copies
    Events e = Take();
    EXPECT_EQ(std::count(e.begin(), e.end(), "Keeper:OnDestroy"), 0);
    EXPECT_EQ(std::count(e.begin(), e.end(), "Arena:OnDestroy"), 1);

    // The number follows the order of registration from 0: "Game" is 0 and "Other" is 1.
    scene.LoadScene(1);
    Frame();
    EXPECT_EQ(scene.activeSceneName(), "Other");
    EXPECT_TRUE(keptRef);
    // "Other" brings no recorder, so the one found is the survivor. The second "Keeper" and
    // "Arena" were not marked to stay and have gone.
    EXPECT_EQ(scene.FindObjectsOfType<Recorder>().size(), 1u);
}

TEST_F(LifecycleTest, LookupsSkipInactiveUnlessAsked) {
    auto& a = scene.CreateGameObject("a");
    auto& child = scene.CreateGameObject("child", &a.transform());
    auto& r = child.AddComponent<Recorder>();
    EXPECT_EQ(a.GetComponentInChildren<Recorder>(), &r);
    EXPECT_EQ(scene.FindObjectOfType<Recorder>(), &r);
    // Switching the parent off leaves the child's own flag alone, so activeSelf and
    // activeInHierarchy part ways. The plain lookups go by the hierarchy, and passing true brings
    // the child back into them.
    a.SetActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    EXPECT_EQ(scene.FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(scene.FindObjectOfType<Recorder>(true), &r);
    EXPECT_EQ(a.GetComponentInChildren<Recorder>(true), &r);
}

TEST_F(LifecycleTest, TransformHierarchy) {
    auto& p = scene.CreateGameObject("p");
    p.transform().SetPosition({1, 0, 0});
    p.transform().SetRotation(math::Euler(0, 90, 0));
    p.transform().SetLocalScale(Vec3(2));
    auto& c = scene.CreateGameObject("c");
    c.transform().SetPosition({1, 0, 1});
    // With true the child keeps its place in the world and its local values are worked out anew. A
    // quarter turn puts the parent's local x along world -z, so the world offset of 1 along z is
    // -1 in local x, halved by the scale of 2.
    c.transform().SetParent(&p.transform(), true);
    EXPECT_NEAR(glm::length(c.transform().position() - Vec3(1, 0, 1)), 0, 1e-5);
    // Local: the offset (0, 0, 1) seen from a parent turned to +x and scaled 2.
    EXPECT_NEAR(glm::length(c.transform().localPosition() - Vec3(-0.5f, 0, 0)), 0, 1e-5);
    // Moves the parent by -1 along x. The child's local position stands, so in the world it goes
    // along, from (1, 0, 1) to (0, 0, 1).
    p.transform().SetPosition({0, 0, 0});
    EXPECT_NEAR(glm::length(c.transform().position() - Vec3(0, 0, 1)), 0, 1e-5);
    EXPECT_NEAR(glm::length(p.transform().forward() - Vec3(1, 0, 0)), 0, 1e-5);
}

// A component destroyed on its own leaves its object, and only it goes,
// however the end of the frame mixes it with other destructions.
TEST_F(LifecycleTest, DestroyedComponentsLeaveOnlyThemselves) {
    // The largest value the type can hold, so it cannot be mistaken for a real number of
    // components.
    constexpr std::size_t kGone = static_cast<std::size_t>(-1);
    struct Case {
        const char* what;
        std::function<void(Scene&, GameObject& a, GameObject& b)> act;
        std::size_t aLeft, bLeft;  // components left on each (kGone: the object went)
    };
    const Case cases[] = {
        {"one of a's", [](Scene& s, GameObject& a, GameObject&) { s.Destroy(*a.components()[1]); }, 2, 3},
        {"one of each",
         [](Scene& s, GameObject& a, GameObject& b) {
             s.Destroy(*a.components()[0]);
             s.Destroy(*b.components()[2]);
         },
         2, 2},
        {"one of a's and b whole",
         [](Scene& s, GameObject& a, GameObject& b) {
             s.Destroy(*a.components()[2]);
             s.Destroy(b);
         },
         2, kGone},
        {"one of b's and b whole",
         [](Scene& s, GameObject&, GameObject& b) {
             s.Destroy(*b.components()[0]);
             // The component is now marked twice over, by itself and through its object. Both must
             // still go in one frame, with a's three components untouched.
             s.Destroy(b);
         },
         3, kGone},
        {"the same one twice", [](Scene& s, GameObject& a, GameObject&) {
             s.Destroy(*a.components()[0]);
             // A second mark must change nothing: two components are left, not one.
             s.Destroy(*a.components()[0]);
         },
         2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        Scene& s = e.scene();
        GameObject& a = s.CreateGameObject("a");
        GameObject& b = s.CreateGameObject("b");
        // References to all six components, a's three before b's, to count afterwards which of
        // them are alive apart from what the objects list.
        std::vector<Ref<Component>> made;
        for (GameObject* o : {&a, &b})
            for (int i = 0; i < 3; ++i) made.emplace_back(&o->AddComponent<Recorder>());
        Ref<GameObject> bRef(b);
        e.RunFrame(0.02);
        c.act(s, a, b);
        e.RunFrame(0.02);
        EXPECT_EQ(a.components().size(), c.aLeft);
        // The reference is asked first, because b may be gone by now and reading its components
        // would then touch freed memory.
        EXPECT_EQ(bRef ? b.components().size() : kGone, c.bLeft);
        std::size_t alive = 0;
        for (const Ref<Component>& r : made) alive += r ? 1 : 0;
        // The list on the object and the lives of the components must agree. With one of a's gone
        // and b gone whole, that is 2 + 0 = 2 of the six.
        EXPECT_EQ(alive, c.aLeft + (c.bLeft == kGone ? 0 : c.bLeft));
        // Whoever is left must not carry a mark, or a later frame could take it as well.
        for (auto& comp : a.components()) EXPECT_FALSE(comp->destroyMarked());
    }
}

// Lookups by kind give what the language's own cast gives, object after
// object, for the kind itself, a base, a second base and a kind not there.
TEST_F(LifecycleTest, LookupsByKindMatchTheCast) {
    std::vector<GameObject*> objects;
    for (int i = 0; i < 4; ++i) {
        GameObject& go = scene.CreateGameObject(std::string("o") + std::to_string(i));
        // The objects are given different sets on purpose: o0 and o2 hold all four kinds, o3 lacks
        // TaggedOnly and o1 has nothing tagged. An answer carried over from one object to the next
        // would thus show up.
        if (i != 1) go.AddComponent<TaggedRecorder>();
        go.AddComponent<Stepless>();
        if (i % 2 == 0) go.AddComponent<TaggedOnly>();
        go.AddComponent<Recorder>();
        objects.push_back(&go);
    }
    // The second round asks the same again, so an answer that was remembered has to be as good as
    // the first one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first lookups" : "again");
        for (GameObject* go : objects) {
            SCOPED_TRACE(go->name());
            std::vector<Tagged*> tagged;
            std::vector<Behaviour*> behaviours;
            for (auto& c : go->components()) {
                // The cast gives a pointer to the Tagged part, which lies further into the object
                // than the component's own address. The lookup must return that same pointer, in
                // the same order.
                if (auto* t = dynamic_cast<Tagged*>(c.get())) tagged.push_back(t);
                if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours.push_back(b);
            }
            EXPECT_EQ(go->GetComponents<Tagged>(), tagged);
            EXPECT_EQ(go->GetComponent<Tagged>(), tagged.empty() ? nullptr : tagged.front());
            EXPECT_EQ(go->GetComponents<Behaviour>(), behaviours);
            EXPECT_EQ(go->GetComponent<LateOnly>(), nullptr);
            for (Tagged* t : tagged) EXPECT_EQ(t->tag, 7);
        }
        EXPECT_EQ(scene.FindObjectsOfType<TaggedOnly>().size(), 2u);
        // Three TaggedRecorder, on o0, o2 and o3, and two TaggedOnly, on o0 and o2.
        EXPECT_EQ(scene.FindObjectsOfType<Tagged>().size(), 5u);
    }
}

// Each step reaches exactly the behaviours that have it, in creation order,
// frame after frame, however behaviours without it are mixed in, come and go
// or are switched off before they ever ran.
TEST_F(LifecycleTest, StepsReachTheBehavioursThatHaveThem) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> act;  // before the first frame
        int frames;
        Events expected;  // of the last frame
    };
    auto steps = [](Scene& s) {
        s.CreateGameObject("a").AddComponent<Recorder>();
        s.CreateGameObject("b").AddComponent<Stepless>();
        s.CreateGameObject("c").AddComponent<LateOnly>();
        s.CreateGameObject("d").AddComponent<Stepless>();
        s.CreateGameObject("e").AddComponent<LateRecorder>();
    };
    const Case cases[] = {
        {"mixed kinds, third frame", steps, 3,
         {"a:FixedUpdate", "e:FixedUpdate", "a:Update", "e:Update", "c:LateUpdate", "e:LateUpdate"}},
        {"switched off until after its first frames",
         [](Scene& s) {
             auto& a = s.CreateGameObject("a").AddComponent<Recorder>();
             auto& l = s.CreateGameObject("l").AddComponent<LateOnly>();
             // Off before any frame has run, so its first Start and LateUpdate wait until a
             // switches it on in the third update. The fourth frame must then show the late step.
             l.SetEnabled(false);
             Ref<LateOnly> late(l);
             a.onUpdate = [late](Recorder& self) {
                 if (self.updates == 3) late->SetEnabled(true);
             };
         },
         4, {"a:FixedUpdate", "a:Update", "l:LateUpdate"}},
        {"object off and on again",
         [](Scene& s) {
             auto& a = s.CreateGameObject("a").AddComponent<Recorder>();
             s.CreateGameObject("x").AddComponent<Stepless>();
             GameObject* c = &s.CreateGameObject("c");
             c->AddComponent<LateRecorder>();
             // Called in every update: c is switched off in the second, stays off in the third and
             // comes back in the fourth. The fifth frame must give it all its steps again.
             a.onUpdate = [c](Recorder& self) { c->SetActive(self.updates != 2 && self.updates != 3); };
         },
         5, {"a:FixedUpdate", "c:FixedUpdate", "a:Update", "c:Update", "c:LateUpdate"}},
        {"made and destroyed during the frames",
         [](Scene& s) {
             auto& a = s.CreateGameObject("a").AddComponent<Recorder>();
             s.CreateGameObject("x").AddComponent<Stepless>();
             GameObject* gone = &s.CreateGameObject("gone");
             gone->AddComponent<LateRecorder>();
             a.onUpdate = [gone](Recorder& self) {
                 Scene& scene = self.gameObject().scene();
                 // Once only, since `gone` points at nothing after this frame. The object n made
                 // here starts in the second frame and must have its steps in the third, in its
                 // place after a.
                 if (self.updates == 1) {
                     scene.Destroy(*gone);
                     scene.CreateGameObject("y").AddComponent<Stepless>();
                     scene.CreateGameObject("n").AddComponent<LateRecorder>();
                 }
             };
         },
         3, {"a:FixedUpdate", "n:FixedUpdate", "a:Update", "n:Update", "n:LateUpdate"}},
    };
    // a, then r, then z: r rests from the start or not, is woken by a or by
    // z on that one's `wakeAt`-th update, and goes back to rest on its own
    // `restAt`-th update.
    auto resting = [](bool fromStart, bool byFirst, int wakeAt, int restAt) {
        // Captured by value, because the setup runs long after the call that made it has returned.
        // The hooks inside copy the numbers again for the same reason.
        return [=](Scene& s) {
            auto& a = s.CreateGameObject("a").AddComponent<Recorder>();
            auto& r = s.CreateGameObject("r").AddComponent<Rester>();
            auto& z = s.CreateGameObject("z").AddComponent<Recorder>();
            if (fromStart) r.Rest(true);
            Ref<Rester> rester(r);
            (byFirst ? a : z).onUpdate = [=](Recorder& self) {
                if (self.updates == wakeAt) rester->Rest(false);
            };
            r.onUpdate = [=](Recorder& self) {
                // Set from within r's own update, which is already logged: the rest shows from the
                // next frame on.
                if (self.updates == restAt) rester->Rest(true);
            };
        };
    };
    const Events every = {"a:FixedUpdate", "r:FixedUpdate", "z:FixedUpdate", "a:Update", "r:Update", "z:Update"};
    // The fixed step of r is still there; just its Update is missing.
    const Events notR = {"a:FixedUpdate", "r:FixedUpdate", "z:FixedUpdate", "a:Update", "z:Update"};
    // The order within the pass decides. Woken by a in frame 2, r still lies ahead and is updated
    // in that frame; woken by z, the pass is already past it and its update comes in frame 3. In
    // the last case r rests in its first update and z wakes it later in the same frame, so frame 2
    // finds it awake.
    const Case restCases[] = {
        {"resting from the start", resting(true, true, 0, 0), 2, notR},
        {"woken by one made before it: updated in that frame", resting(true, true, 2, 0), 2, every},
        {"woken by one made after it: not in that frame", resting(true, false, 2, 0), 2, notR},
        {"woken by one made after it: updated from the next frame", resting(true, false, 2, 0), 3, every},
        {"rests in its first update", resting(false, false, 0, 1), 2, notR},
        {"rests in its first update, woken two frames on: not in that frame", resting(false, false, 3, 1), 3, notR},
        {"rests in its first update, woken two frames on: the next frame", resting(false, false, 3, 1), 4, every},
        {"rests in its first update and is woken in the same frame", resting(false, false, 1, 1), 2, every},
    };
    // Pointers into both tables, to run them through one loop. The tables are locals of the test
    // and outlive it.
    std::vector<const Case*> allCases;
    for (const Case& c : cases) allCases.push_back(&c);
    for (const Case& c : restCases) allCases.push_back(&c);
    for (const Case* cp : allCases) {
        const Case& c = *cp;
        SCOPED_TRACE(c.what);
        Engine e;
        c.act(e.scene());
        for (int i = 0; i < c.frames; ++i) {
            // Emptied before each frame, so after the loop the list holds the last frame alone.
            g_events.clear();
            e.RunFrame(0.02);
        }
        Events last = Take();
        // Takes out the calls that come with creation, switching and destruction, since the
        // expected lists name steps alone. None of the three step names ends in one of these
        // words.
        std::erase_if(last, [](const std::string& ev) {
            return ev.ends_with("Awake") || ev.ends_with("OnEnable") || ev.ends_with("Start") ||
                   ev.ends_with("OnDisable") || ev.ends_with("OnDestroy");
        });
        EXPECT_EQ(last, c.expected);
    }
}

// The version of a transform moves on with every change that may move it in
// the world (its own, one above it, a new parent) and stays put for reads and
// for changes elsewhere.
// The world pose is kept in parts (the rotation, the matrix, its inverse),
// each worked out when first asked: whatever is asked first, and whatever
// moves in between, every part reads as on a hierarchy built afresh.
TEST_F(LifecycleTest, TransformWorldPoseIsRightWhateverIsAskedFirst) {
    Transform& root = scene.CreateGameObject("root").transform();
    Transform& mid = scene.CreateGameObject("mid", &root).transform();
    Transform& leaf = scene.CreateGameObject("leaf", &mid).transform();
    Transform& other = scene.CreateGameObject("other").transform();
    // Turned, so that hanging something under it with its local values kept really changes the
    // world pose.
    other.SetLocalRotation(math::Euler(5, 15, 25));
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // Each step starts from a pose read whole (the checks below read it).
    const Step steps[] = {
        {"root turns", [&] { root.SetLocalRotation(math::Euler(0, 30, 0)); }},
        {"root turns, leaf's rotation is asked, then mid turns", [&] {
             root.SetLocalRotation(math::Euler(0, 40, 0));
             (void)leaf.rotation();
             mid.SetLocalRotation(math::Euler(20, 0, 10));
         }},
        {"leaf moves, mid's rotation is asked, then root turns", [&] {
             leaf.SetLocalPosition({0, 2, 0});
             root.SetLocalPosition({1, 0, 0});
             (void)mid.rotation();
             root.SetLocalRotation(math::Euler(0, -70, 5));
         }},
        {"root turns, leaf's rotation and root's matrix are asked, then root moves", [&] {
             root.SetLocalRotation(math::Euler(0, 10, 0));
             (void)leaf.rotation();
             (void)root.localToWorldMatrix();
             root.SetLocalPosition({3, 0, -2});
         }},
        {"mid turns, leaf's rotation is asked, then leaf turns", [&] {
             mid.SetLocalRotation(math::Euler(0, 0, 30));
             (void)leaf.rotation();
             leaf.SetLocalRotation(math::Euler(45, 0, 0));
         }},
        {"root turns, both rotations are asked, then mid goes under another", [&] {
             root.SetLocalRotation(math::Euler(0, 90, 0));
             (void)mid.rotation();
             (void)leaf.rotation();
             // With false the local values stay and the world pose follows the new parent. From
             // here on the leaf's chain is other, mid, leaf, so later changes to root must leave
             // the leaf as it is.
             mid.SetParent(&other, false);
         }},
        {"root turns, leaf's position is asked, then root moves", [&] {
             root.SetLocalRotation(math::Euler(0, 25, 0));
             (void)leaf.position();
             root.SetLocalPosition({-1, 0, 2});
         }},
        {"mid moves, leaf's position is asked, then leaf turns and mid's position is asked", [&] {
             mid.SetLocalPosition({0, 0, 3});
             (void)leaf.position();
             leaf.SetLocalRotation(math::Euler(0, 60, 0));
             (void)mid.position();
         }},
        {"leaf moves, its position is asked, then it moves again", [&] {
             leaf.SetLocalPosition({1, 1, 0});
             (void)leaf.position();
             leaf.SetLocalPosition({2, 0, 1});
         }},
        {"root scales, with nothing asked", [&] { root.SetLocalScale(Vec3(2, 1, 1)); }},
        // A move leaves the rotations below it and its own turn and scale
        // standing; whatever comes after must still reach them.
        {"other moves, leaf's rotation is asked, then other turns", [&] {
             other.SetLocalPosition({0, 1, 2});
             (void)leaf.rotation();
             other.SetLocalRotation(math::Euler(0, 50, 10));
         }},
        {"mid moves, its scale and leaf's rotation are asked, then mid scales", [&] {
             mid.SetLocalPosition({2, 0, 0});
             (void)mid.lossyScale();
             (void)leaf.rotation();
             mid.SetLocalScale(Vec3(1, 3, 1));
         }},
        {"other moves, mid's matrix is asked, other moves again and turns", [&] {
             other.SetLocalPosition({-2, 0, 1});
             (void)mid.localToWorldMatrix();
             other.SetLocalPosition({-3, 0, 1});
             (void)mid.position();
             other.SetLocalRotation(math::Euler(0, -20, 0));
         }},
        {"mid moves, leaf's position is asked, mid turns, leaf's rotation is asked, then mid moves", [&] {
             mid.SetLocalPosition({1, 1, 1});
             (void)leaf.position();
             mid.SetLocalRotation(math::Euler(15, 0, 0));
             (void)leaf.rotation();
             mid.SetLocalPosition({1, 2, 1});
         }},
        {"leaf moves with its matrix asked between, then other scales", [&] {
             leaf.SetLocalPosition({0, 0, 1});
             (void)leaf.localToWorldMatrix();
             leaf.SetLocalPosition({0, 1, 1});
             (void)leaf.lossyScale();
             other.SetLocalScale(Vec3(1, 1, 2));
         }},
        // A walk that marks the children is skipped while none of them has
        // worked anything out since the last one; each way of working
        // something out below must bring the next walk back.
        {"mid turns in the world twice, leaf's position is asked, then mid turns again", [&] {
             // The first turn marks what hangs below mid and the second may skip that walk, as
             // nothing was asked in between. Asking for the leaf's position works its pose out
             // again, so the third turn must walk once more or the leaf would keep the old pose.
             mid.SetRotation(math::Euler(0, 20, 0));
             mid.SetRotation(math::Euler(0, 35, 0));
             (void)leaf.position();
             mid.SetRotation(math::Euler(10, 35, 0));
         }},
        {"mid turns in the world, leaf's rotation is asked, then mid turns in the world again", [&] {
             mid.SetRotation(math::Euler(0, -15, 0));
             (void)leaf.rotation();
             mid.SetRotation(math::Euler(0, -25, 5));
         }},
        {"mid turns in the world, leaf turns in the world, then mid turns in the world again", [&] {
             mid.SetRotation(math::Euler(5, 0, 0));
             // A rotation given in the world has to be turned into a local one through mid's, so
             // this write also counts as asking for something.
             leaf.SetRotation(math::Euler(0, 0, 40));
             mid.SetRotation(math::Euler(5, 45, 0));
         }},
        {"mid moves, then turns, with nothing asked between", [&] {
             mid.SetLocalPosition({0, 1, 2});
             mid.SetLocalRotation(math::Euler(0, 70, 0));
         }},
        {"mid moves twice, leaf's matrix asked between, then mid turns in the world", [&] {
             mid.SetLocalPosition({1, 0, 2});
             (void)leaf.localToWorldMatrix();
             mid.SetLocalPosition({1, 0, 3});
             (void)mid.rotation();
             mid.SetRotation(math::Euler(0, 10, 20));
         }},
        {"root scales twice, mid's scale asked between, then root turns in the world", [&] {
             root.SetLocalScale(Vec3(1, 2, 1));
             (void)mid.lossyScale();
             root.SetLocalScale(Vec3(1, 2, 3));
             (void)root.rotation();
             root.SetRotation(math::Euler(0, 0, 15));
         }},
        {"leaf goes under other and back, other turns, mid turns in the world", [&] {
             // With true the leaf stays where it is and gets new local values under other; with
             // false, further down, it takes those values back under mid. The copy is built from
             // whatever they are by then.
             leaf.SetParent(&other, true);
             (void)other.rotation();
             other.SetLocalRotation(math::Euler(0, 5, 0));
             leaf.SetParent(&mid, false);
             mid.SetRotation(math::Euler(30, 0, 0));
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The same locals, built afresh and read matrix first.
        Engine fresh;
        // Walks up from the leaf and puts each parent in front, so the chain runs from the top
        // down and a parent's copy exists before its child's. Going by the present parents, it
        // follows mid and leaf to wherever a step has hung them.
        std::vector<Transform*> chain;
        for (const Transform* t = &leaf; t; t = t->parent()) chain.insert(chain.begin(), const_cast<Transform*>(t));
        Transform* parent = nullptr;
        Transform* copy = nullptr;
        for (Transform* t : chain) {
            copy = &fresh.scene().CreateGameObject(t->gameObject().name(), parent).transform();
            copy->SetLocalPosition(t->localPosition());
            copy->SetLocalRotation(t->localRotation());
            copy->SetLocalScale(t->localScale());
            // The leaf comes last in the chain, so after the loop `copy` is the leaf's copy.
            parent = copy;
        }
        const Mat4 matrix = copy->localToWorldMatrix();
        // Exact comparison without a tolerance: the order of asking must not change even the last
        // bit. The copy had its matrix asked first, the leaf is asked for its rotation first.
        EXPECT_EQ(leaf.rotation(), copy->rotation());
        EXPECT_EQ(leaf.position(), copy->position());
        EXPECT_EQ(leaf.localToWorldMatrix(), matrix);
        EXPECT_EQ(leaf.InverseTransformPoint({1, 2, 3}), copy->InverseTransformPoint({1, 2, 3}));
        // With this the leaf has been read in each of its parts, which gives the next step the
        // fully worked out pose it starts from.
        EXPECT_EQ(leaf.lossyScale(), copy->lossyScale());
    }
}

// The columns say whose version must move. A change reaches the transform itself and those below
// it: when middle turns, middle and leaf move on, while root and the unrelated object stay.
TEST_F(LifecycleTest, TransformVersionFollowsWorldChanges) {
    struct Case {
        const char* what;
        std::function<void(Transform& root, Transform& mid, Transform& leaf, Transform& other)> act;
        bool root, mid, leaf, other;  // whose version moves
    };
    const Case cases[] = {
        {"reads only",
         [](Transform& r, Transform& m, Transform& l, Transform&) {
             (void)r.position();
             (void)m.localToWorldMatrix();
             (void)l.rotation();
             (void)l.lossyScale();
         },
         false, false, false, false},
        {"leaf moves", [](Transform&, Transform&, Transform& l, Transform&) { l.SetLocalPosition({1, 2, 3}); },
         false, false, true, false},
        {"middle turns in the world", [](Transform&, Transform& m, Transform&, Transform&) { m.SetRotation(math::Euler(0, 30, 0)); },
         false, true, true, false},
        {"root grows", [](Transform& r, Transform&, Transform&, Transform&) { r.SetLocalScale(Vec3(2)); },
         true, true, true, false},
        {"a child is hung under the leaf",
         [](Transform&, Transform&, Transform& l, Transform&) {
             // A new child changes what is below the leaf, not where the leaf is, so none of the
             // four may move on.
             l.gameObject().scene().CreateGameObject("child", &l).transform().SetLocalPosition({0, 0, 1});
         },
         false, false, false, false},
        {"middle moves to another parent",
         [](Transform&, Transform& m, Transform&, Transform& o) { m.SetParent(&o, false); },
         false, true, true, false},
        {"another object moves", [](Transform&, Transform&, Transform&, Transform& o) { o.SetPosition({0, 5, 0}); },
         false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        Scene& s = e.scene();
        Transform& root = s.CreateGameObject("root").transform();
        Transform& mid = s.CreateGameObject("mid", &root).transform();
        Transform& leaf = s.CreateGameObject("leaf", &mid).transform();
        Transform& other = s.CreateGameObject("other").transform();
        root.SetPosition({0, 0, 4});
        mid.SetLocalPosition({1, 0, 0});
        leaf.SetLocalPosition({0, 1, 0});
        // Worked out: from here on every move must show.
        for (Transform* t : {&root, &mid, &leaf, &other}) (void)t->localToWorldMatrix();
        const std::uint64_t before[] = {root.version(), mid.version(), leaf.version(), other.version()};
        c.act(root, mid, leaf, other);
        // Asks whether the number differs, not by how much: one change may raise it by more than
        // one.
        EXPECT_EQ(root.version() != before[0], c.root);
        EXPECT_EQ(mid.version() != before[1], c.mid);
        EXPECT_EQ(leaf.version() != before[2], c.leaf);
        EXPECT_EQ(other.version() != before[3], c.other);
    }
}

}  // namespace

namespace {

// The parent is marked first and given its child afterwards, so the child was not there when the
// mark was set. It must still go at the end of that frame, whichever of the three ways it came.
TEST(Hierarchy, AChildMadeOrMovedUnderADyingParentGoesWithIt) {
    struct Case {
        const char* what;
        std::function<GameObject&(Scene&, GameObject& parent)> place;
    };
    const Case cases[] = {
        {"created under it", [](Scene& s, GameObject& p) -> GameObject& { return s.CreateGameObject("child", &p.transform()); }},
        {"moved under it",
         [](Scene& s, GameObject& p) -> GameObject& {
             GameObject& c = s.CreateGameObject("child");
             c.transform().SetParent(&p.transform());
             return c;
         }},
        {"copied from a template under it",
         [](Scene& s, GameObject& p) -> GameObject& { return s.Instantiate(Prefab{"child", nullptr}, &p.transform()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        Scene& s = e.scene();
        GameObject& parent = s.CreateGameObject("parent");
        // Just marked: the parent exists until the frame below ends, so hanging a child under it
        // here is still valid.
        s.Destroy(parent);
        Ref<GameObject> child(c.place(s, parent));
        e.RunFrame(0.02);
        EXPECT_FALSE(child.alive()) << "it must not survive as a root object";
        // Looked up by name as well, so that the child is gone from the scene and not merely from
        // the reference's view.
        EXPECT_EQ(s.Find("child"), nullptr);
    }
}

}  // namespace
