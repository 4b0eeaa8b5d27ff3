#include "engine/platform/log.h"

#include <fmt/core.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace engine {

namespace {

void StandardErrorSink(LogLevel level, std::string_view text) {
    fmt::print(stderr, "[{}] {}\n", LogLevelName(level), text);
    std::fflush(stderr);
}

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const Log::Sink> sink = std::make_shared<const Log::Sink>(StandardErrorSink);
};

SinkSlot& Slot() {
    static SinkSlot slot;
    return slot;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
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
    Sink previous = *Slot().sink;
    Slot().sink = std::move(next);
    return previous;
}

ScopedLogCapture::ScopedLogCapture() {
    previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}

ScopedLogCapture::~ScopedLogCapture() { Log::SetSink(std::move(previous_)); }

std::vector<std::string> ScopedLogCapture::Lines(LogLevel level) const {
    std::vector<std::string> out;
    for (const Line& line : lines_)
        if (line.level == level) out.push_back(line.text);
    return out;
}

}  // namespace engine
