#include "engine/time/task.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/scene/component.h"
#include "engine/scene/fault.h"
#include "engine/time/clock.h"

namespace engine {

namespace {
TaskScheduler* g_current = nullptr;
// Waits of whole frame times (0.02 s steps adding up to 0.04) must not miss
// their frame to rounding.
constexpr double kWaitSlack = 1e-6;
}  // namespace

namespace detail {
void BeginWait(WaitState& w, WaitKind kind, double seconds) {
    Clock& c = Clock::Current();
    w.kind = kind;
    w.seconds = seconds;
    w.startFrame = c.frameCount();
    w.startTime = kind == WaitKind::Real ? c.unscaledTime() : c.time();
}
}  // namespace detail

TaskScheduler::TaskScheduler() : previous_(g_current) { g_current = this; }

TaskScheduler::~TaskScheduler() {
    Clear();
    if (g_current == this) g_current = previous_;
}

TaskScheduler& TaskScheduler::Current() {
    if (!g_current) {
        std::fputs("fatal: no task scheduler\n", stderr);
        std::abort();
    }
    return *g_current;
}

TaskId TaskScheduler::Start(Behaviour* owner, Task task) {
    Task::Handle h = task.Release();
    if (!h) return 0;
    Entry e{nextId_++, owner, h};
    if (!Step(e)) return e.id;  // ended (or was stopped) before its first wait
    entries_.push_back(e);
    return e.id;
}

bool TaskScheduler::Step(Entry& e) {
    // Remember who runs: the body may stop itself (for example by
    // deactivating its own object), and a running frame cannot be destroyed.
    TaskId prevId = runningId_;
    bool prevStopped = runningStopped_;
    const Behaviour* prevOwner = runningOwner_;
    runningId_ = e.id;
    runningOwner_ = e.owner;
    runningStopped_ = false;
    e.handle.promise().wait.kind = WaitKind::None;
    e.handle.resume();
    if (std::exception_ptr fault = e.handle.promise().fault) {
        e.handle.promise().fault = nullptr;
        GuardedCall(e.owner, "a timed task", [&] { std::rethrow_exception(fault); });
    }
    bool stopped = runningStopped_;
    runningId_ = prevId;
    runningStopped_ = prevStopped;
    runningOwner_ = prevOwner;
    if (stopped || e.handle.done()) {
        e.handle.destroy();
        e.handle = nullptr;
        return false;
    }
    return true;
}

bool TaskScheduler::Due(const Entry& e) const {
    const WaitState& w = e.handle.promise().wait;
    const Clock& c = Clock::Current();
    if (c.frameCount() <= w.startFrame) return false;
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::Frame:
            return true;
        case WaitKind::Scaled:
            return c.time() - w.startTime + kWaitSlack >= w.seconds;
        case WaitKind::Real:
            return c.unscaledTime() - w.startTime + kWaitSlack >= w.seconds;
    }
    return true;
}

void TaskScheduler::ResumeDue() {
    // Tasks started while this runs wait for the next frame.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (entries_[i].stopped || !entries_[i].handle) continue;
        if (!Due(entries_[i])) continue;
        Entry e = entries_[i];
        bool alive = Step(e);
        // entries_ may have grown (and moved) during the step.
        Entry& slot = entries_[i];
        if (!alive) {
            slot.handle = nullptr;
            slot.stopped = true;
            dirty_ = true;
        }
    }
    Compact();
}

void TaskScheduler::Stop(TaskId id) {
    if (id == 0) return;
    if (id == runningId_) runningStopped_ = true;
    for (auto& e : entries_) {
        if (e.id != id || e.stopped) continue;
        e.stopped = true;
        dirty_ = true;
        if (id != runningId_ && e.handle) {
            e.handle.destroy();
            e.handle = nullptr;
        }
    }
}

void TaskScheduler::StopAll(const Behaviour* owner) {
    for (auto& e : entries_) {
        if (e.owner != owner || e.stopped) continue;
        Stop(e.id);
    }
    // A task that is starting up is not in the list yet.
    if (runningId_ != 0) {
        bool listed = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == runningId_; });
        if (!listed && runningOwner_ == owner) runningStopped_ = true;
    }
}

std::size_t TaskScheduler::runningCount() const {
    return std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.stopped; });
}

void TaskScheduler::Compact() {
    if (!dirty_) return;
    std::erase_if(entries_, [](const Entry& e) { return e.stopped; });
    dirty_ = false;
}

void TaskScheduler::Clear() {
    for (auto& e : entries_)
        if (e.handle && e.id != runningId_) e.handle.destroy();
    entries_.clear();
}

}  // namespace engine
