/*
 * Checks on which frame coroutine tasks resume and what ends them early, by running engine frames
 * of a chosen length. A component records the frame count at its start and after each wait, so a
 * test starts the task, steps frames and compares the marks or just their number. The last test
 * leaves tasks aside and drives a clock directly, counting the fixed steps its frames yield.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/engine.h"

using namespace engine;

namespace {

// Logs the frame count each time its task passes a wait.
class Waiter : public Behaviour {
public:
    std::vector<std::int64_t> marks;
    std::vector<double> times;
    bool realTime = false;
    // Both lie midway between multiples of the default 10 ms frame, so rounding can't shift the
    // frame on which a wait ends.
    float first = 0.035f, then = 0.025f;
    // A full run leaves 5 marks: the start, the first wait and these three.
    int repeats = 3;
    TaskId id = 0;

    Task Run() {
        marks.push_back(Time::frameCount());  // runs inside StartCoroutine
        if (realTime)
            co_await WaitForSecondsRealtime{first};
        else
            co_await WaitForSeconds{first};
        marks.push_back(Time::frameCount());
        // Each wait counts from the frame that ended the one before. If the 0.005 s overshoot of
        // the first were carried over, the second would end in frame 7, not 8.
        for (int i = 0; i < repeats; ++i) {
            if (realTime)
                co_await WaitForSecondsRealtime{then};
            else
                co_await WaitForSeconds{then};
            marks.push_back(Time::frameCount());
        }
    }
};

class TaskTest : public ::testing::Test {
protected:
    Waiter& Make() { return engine.scene().CreateGameObject("w").AddComponent<Waiter>(); }
    void Frames(int n, double dt = 0.01) {
        for (int i = 0; i < n; ++i) engine.RunFrame(dt);
    }
    Engine engine;
};

TEST_F(TaskTest, RunsToFirstWaitThenWaitsScaledTime) {
    Frames(1);  // frame 1
    Waiter& w = Make();
    w.StartCoroutine(w.Run());
    ASSERT_EQ(w.marks.size(), 1u) << "the task runs synchronously up to its first wait";
    EXPECT_EQ(w.marks[0], 1);
    // 10 ms frames: 0.035 s after frame 1 ends in frame 5 (4 frames = 0.04 >= 0.035),
    // then 0.025 s waits take 3 frames each.
    Frames(12);
    EXPECT_EQ(w.marks, (std::vector<std::int64_t>{1, 5, 8, 11}));
}

TEST_F(TaskTest, TimeScaleZeroHoldsScaledWaitsNotRealOnes) {
    Frames(1);
    Waiter& scaled = Make();
    Waiter& real = Make();
    real.realTime = true;
    scaled.StartCoroutine(scaled.Run());
    real.StartCoroutine(real.Run());
    engine.clock().SetTimeScale(0);
    // Real waits need 4 + 3 * 3 = 13 frames, so 20 see that task through.
    Frames(20);
    EXPECT_EQ(scaled.marks.size(), 1u);
    EXPECT_EQ(real.marks.size(), 5u);
    engine.clock().SetTimeScale(1);
    // 0.04 s of scaled time ends the 0.035 s wait but leaves the next one open, hence exactly 2
    // marks.
    Frames(4);
    EXPECT_EQ(scaled.marks.size(), 2u);
}

TEST_F(TaskTest, StopsWithItsObjectOrOnRequest) {
    struct Case {
        const char* what;
        std::function<void(Engine&, Waiter&)> act;
        bool keepsRunning;
    };
    const Case cases[] = {
        {"deactivated", [](Engine&, Waiter& w) { w.gameObject().SetActive(false); }, false},
        {"destroyed", [](Engine& e, Waiter& w) { e.scene().Destroy(w.gameObject()); }, false},
        {"stopped by id", [](Engine&, Waiter& w) { w.StopCoroutine(w.id); }, false},
        {"stop all", [](Engine&, Waiter& w) { w.StopAllCoroutines(); }, false},
        {"behaviour disabled only", [](Engine&, Waiter& w) { w.SetEnabled(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An engine per case keeps the running count to that case's task.
        Engine e;
        e.RunFrame(0.01);
        Waiter& w = e.scene().CreateGameObject("w").AddComponent<Waiter>();
        Ref<Waiter> ref(w);
        w.id = w.StartCoroutine(w.Run());
        c.act(e, w);
        for (int i = 0; i < 20; ++i) e.RunFrame(0.01);
        // Empty once the object is destroyed; w must not be used then.
        if (ref) {
            EXPECT_EQ(ref->marks.size(), c.keepsRunning ? 5u : 1u);
        }
        // Zero for the disabled behaviour too, as its task finishes within the 20 frames.
        EXPECT_EQ(e.tasks().runningCount(), 0u);
    }
}

// A task that switches its own object off from inside its body.
class SelfStopper : public Behaviour {
public:
    int after = 0;
    Task Run() {
        co_await NextFrame{};
        gameObject().SetActive(false);
        ++after;  // still finishes this resume
        co_await NextFrame{};
        ++after;
    }
};

TEST_F(TaskTest, TaskMayDeactivateItsOwnObject) {
    auto& s = engine.scene().CreateGameObject("s").AddComponent<SelfStopper>();
    s.StartCoroutine(s.Run());
    Frames(5);
    // The second wait never resumes, so the count stays at 1.
    EXPECT_EQ(s.after, 1);
    EXPECT_EQ(engine.tasks().runningCount(), 0u);
}

TEST_F(TaskTest, FixedStepsFollowTheAccumulator) {
    struct Case {
        double frame;
        float scale;
        int frames;
        int steps;
    };
    // The counts fit a 0.02 s step: 10 frames of 0.01 s give 5. The 0.5 s frame would hold 25 but
    // must yield only 5, so catching up within one frame is capped.
    const Case cases[] = {
        {0.02, 1, 10, 10}, {0.01, 1, 10, 5}, {1.0 / 60, 1, 60, 50}, {0.02, 0, 10, 0}, {0.5, 1, 1, 5},
    };
    for (const Case& c : cases) {
        Clock clock;
        clock.SetTimeScale(c.scale);
        int steps = 0;
        for (int i = 0; i < c.frames; ++i) {
            clock.BeginFrame(c.frame);
            while (clock.TakeFixedStep()) ++steps;
            clock.EndFixedSteps();
        }
        EXPECT_EQ(steps, c.steps) << c.frame << " x" << c.frames;
    }
}

}  // namespace
