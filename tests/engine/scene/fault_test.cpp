/*
 * Makes a behaviour use a reference to a destroyed object in each kind of step and checks that the
 * damage stays with that one call. Faulty picks the step through its `where` field, and Counter
 * stands by as a healthy neighbour. The tests first let a doomed object go at the end of a frame,
 * then hand its dead reference to Faulty, run more frames and read the captured log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/log.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"

using namespace engine;

namespace {

// Follows a reference to an object that is gone, from the step it is told.
class Faulty : public Behaviour {
public:
    enum class Where { Start, FixedUpdate, Update, LateUpdate, Task, Tween, OnDisable };
    Where where = Where::Update;
    Ref<GameObject> gone;
    int calls = 0;     // of the faulting step
    int reached = 0;   // times the code after the fault ran

    // Counts on both sides of the bad access: `calls` shows that the step was entered, and
    // `reached` stays 0 as long as using the dead reference leaves the function at once.
    void Fault() {
        ++calls;
        (void)gone->name();
        ++reached;
    }

protected:
    void Start() override {
        if (where == Where::Start) Fault();
        if (where == Where::Task) StartCoroutine(FaultLater());
        if (where == Where::Tween) tween::DelayedCall(0.05f, [this] { Fault(); })->BindTo(*this);
    }
    void FixedUpdate() override {
        if (where == Where::FixedUpdate) Fault();
    }
    void Update() override {
        if (where == Where::Update) Fault();
    }
    void LateUpdate() override {
        if (where == Where::LateUpdate) Fault();
    }
    void OnDisable() override {
        if (where == Where::OnDisable) Fault();
    }
    // The fault comes after the wait, so it happens when the task is resumed in a later frame and
    // not inside Start, which has long returned.
    Task FaultLater() {
        co_await NextFrame{};
        Fault();
    }
};

class Counter : public Behaviour {
public:
    int updates = 0;

protected:
    void Update() override { ++updates; }
};

// Start, the task and the tween come round once, while the three repeating steps fault in each of
// the ten frames; in both kinds one error line is expected.
TEST(Faults, OneFaultingBehaviourIsLoggedOnceAndTheGameGoesOn) {
    struct Case {
        const char* what;
        Faulty::Where where;
        int callsAfterTenFrames;  // steps that run again fault again, silently
    };
    const Case cases[] = {
        {"Start", Faulty::Where::Start, 1},
        {"FixedUpdate", Faulty::Where::FixedUpdate, 10},
        {"Update", Faulty::Where::Update, 10},
        {"LateUpdate", Faulty::Where::LateUpdate, 10},
        {"a timed task", Faulty::Where::Task, 1},
        {"a tween", Faulty::Where::Tween, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLogCapture log;
        Engine e;
        Scene& s = e.scene();
        GameObject& doomed = s.CreateGameObject("doomed");
        Ref<GameObject> gone(doomed);
        // Destroy only marks the object. The frame that follows removes it, and without that frame
        // the reference would still be alive and nothing would fault.
        s.Destroy(doomed);
        e.RunFrame(0.02);
        ASSERT_FALSE(gone.alive());

        GameObject& obj = s.CreateGameObject("Runner");
        auto& f = obj.AddComponent<Faulty>();
        f.where = c.where;
        f.gone = gone;
        // Made after Runner, so its Update comes later in the same pass: a fault that ended the
        // pass would leave this count below 10.
        auto& counter = s.CreateGameObject("Other").AddComponent<Counter>();
        // Ten frames are 0.2 s, enough for the tween's 0.05 s delay to run out.
        for (int i = 0; i < 10; ++i) e.RunFrame(0.02);

        EXPECT_EQ(f.calls, c.callsAfterTenFrames);
        EXPECT_EQ(f.reached, 0) << "the faulting call is cut off at the fault";
        EXPECT_EQ(counter.updates, 10) << "everybody else runs on";
        auto errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << "logged once";
        EXPECT_NE(errors[0].find("destroyed"), std::string::npos) << errors[0];
        if (c.where != Faulty::Where::Tween) {
            EXPECT_NE(errors[0].find("Faulty"), std::string::npos) << "names the behaviour: " << errors[0];
            EXPECT_NE(errors[0].find("\"Runner\""), std::string::npos) << "names the object: " << errors[0];
        }
    }
}

TEST(Faults, AFaultWhileTheSceneIsTornDownDoesNotStopTheTearDown) {
    ScopedLogCapture log;
    {
        Engine e;
        Scene& s = e.scene();
        GameObject& doomed = s.CreateGameObject("doomed");
        Ref<GameObject> gone(doomed);
        s.Destroy(doomed);
        e.RunFrame(0.02);
        auto& f = s.CreateGameObject("Runner").AddComponent<Faulty>();
        f.where = Faulty::Where::OnDisable;
        f.gone = gone;
        // Made and marked after Runner, so its removal is still to come when Runner's OnDisable
        // faults.
        GameObject& after = s.CreateGameObject("After");
        Ref<GameObject> afterRef(after);
        e.RunFrame(0.02);
        s.Destroy(f.gameObject());
        s.Destroy(after);
        e.RunFrame(0.02);
        EXPECT_FALSE(afterRef.alive()) << "the other destruction went through";
    }
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
}

}  // namespace
