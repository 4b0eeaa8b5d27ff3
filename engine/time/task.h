#pragma once
// Timed tasks: coroutines that wait game seconds, real seconds or a frame.
//
//   engine::Task Countdown() {
//       while (true) {
//           co_await engine::WaitForSeconds{1.f};
//           ...
//       }
//   }
//   StartCoroutine(Countdown());
//
// A task runs synchronously up to its first wait when started. Waits end on
// the first frame whose clock has moved on by at least the wait since the
// frame that started it (the starting frame's own time does not count).
// Tasks resume in step 6 of the frame, in the order they were started.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace engine {

class Behaviour;
using TaskId = std::uint64_t;

enum class WaitKind { None, Frame, Scaled, Real };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double seconds = 0;
    double startTime = 0;  // scaled or real clock at the start of the wait
    std::int64_t startFrame = 0;
};

class Task {
public:
    struct promise_type {
        WaitState wait;
        std::exception_ptr fault;  // thrown out of the body; the task ends there
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { fault = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = nullptr;
        }
        return *this;
    }
    Task(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }
    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    Handle handle_ = nullptr;
};

namespace detail {
void BeginWait(WaitState& w, WaitKind kind, double seconds);
}

// Waits scaled game seconds: a time scale of 0 holds it.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::BeginWait(h.promise().wait, WaitKind::Scaled, seconds); }
    void await_resume() const noexcept {}
};

// Waits real seconds, whatever the time scale.
struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::BeginWait(h.promise().wait, WaitKind::Real, seconds); }
    void await_resume() const noexcept {}
};

// Waits until the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { detail::BeginWait(h.promise().wait, WaitKind::Frame, 0); }
    void await_resume() const noexcept {}
};

class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();
    static TaskScheduler& Current();

    // Starts `task` for `owner` (may be null) and runs it to its first wait.
    TaskId Start(Behaviour* owner, Task task);
    void Stop(TaskId id);
    void StopAll(const Behaviour* owner);
    // Resumes every task whose wait is over (frame step 6).
    void ResumeDue();
    std::size_t runningCount() const;
    void Clear();

private:
    struct Entry {
        TaskId id;
        const Behaviour* owner;
        Task::Handle handle;
        bool stopped = false;
    };
    bool Due(const Entry& e) const;
    // Runs the task until it waits or ends; returns false when it is over.
    bool Step(Entry& e);
    void Compact();

    std::vector<Entry> entries_;
    TaskId nextId_ = 1;
    const Behaviour* runningOwner_ = nullptr;
    TaskId runningId_ = 0;
    bool runningStopped_ = false;
    bool dirty_ = false;
    TaskScheduler* previous_ = nullptr;
};

}  // namespace engine
