/*
 * Sends each line to one shared sink, held in a mutex-guarded slot. Writers take a reference under
 * the lock and call the sink after releasing it.
 */
#include "engine/platform/log.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace engine {

namespace {

std::atomic<LogLevel> g_standardErrorLevel{LogLevel::Info};

void StandardErrorSink(LogLevel level, std::string_view text) {
    // Relies on LogLevel being declared from least to most severe.
    if (level < g_standardErrorLevel.load(std::memory_order_relaxed)) return;
    fmt::print(stderr, "[{}] {}\n", LogLevelName(level), text);
    std::fflush(stderr);
}

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const Log::Sink> sink = std::make_shared<const Log::Sink>(StandardErrorSink);
};

// Built on first use, so logging works even from another file's static initialisers.
SinkSlot& Slot() {
    static SinkSlot slot;
    return slot;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    // This reference keeps the sink alive if SetSink replaces it during the call.
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(Slot().mutex);
        sink = Slot().sink;
    }
    // Called outside the lock so a sink may log in turn.
    (*sink)(level, text);
}

Log::Sink Log::SetSink(Sink sink) {
    auto next = std::make_shared<const Sink>(sink ? std::move(sink) : Sink(StandardErrorSink));
    std::lock_guard lock(Slot().mutex);
    // Copied rather than moved, because a concurrent Write may still be calling the shared one.
    Sink previous = *Slot().sink;
    Slot().sink = std::move(next);
    return previous;
}

void Log::SetStandardErrorLevel(LogLevel level) { g_standardErrorLevel.store(level, std::memory_order_relaxed); }

ScopedLogCapture::ScopedLogCapture() {
    // The sink holds this object's address, so the object must stay where it is while installed.
    previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}

// Nested captures must end in reverse order, as each puts back the sink it found.
ScopedLogCapture::~ScopedLogCapture() { Log::SetSink(std::move(previous_)); }

std::vector<std::string> ScopedLogCapture::Lines(LogLevel level) const {
    std::vector<std::string> out;
    for (const Line& line : lines_)
        if (line.level == level) out.push_back(line.text);
    return out;
}

}  // namespace engine
