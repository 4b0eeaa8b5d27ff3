#pragma once
// One-line log messages to standard error, through a swappable sink.
//
// Every line goes to the current sink; the default sink writes
// "[info] text", "[warn] text" or "[error] text" to standard error, and
// "[debug] text" only once debug lines are asked for (the desktop stand-ins
// for haptics and the publisher log at debug level). Tests
// swap the sink to capture lines (see ScopedLogCapture). Format with fmt:
//   Log::Warn(fmt::format("settings: moved {} aside", path));

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warn, Error };

std::string_view LogLevelName(LogLevel level);  // "debug", "info", "warn", "error"

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warn(std::string_view text) { Write(LogLevel::Warn, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Installs a sink and returns the one it replaces. An empty sink brings
    // back the standard-error sink. Safe to call from any thread; a line
    // being written while the sink is swapped may still reach the old one.
    static Sink SetSink(Sink sink);

    // The lowest level the standard-error sink writes (Info unless changed).
    // Other sinks see every line.
    static void SetStandardErrorLevel(LogLevel level);
};

// Collects log lines while alive and puts the previous sink back when it
// goes. For tests.
class ScopedLogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    std::vector<std::string> Lines(LogLevel level) const;  // texts of one level, in order

private:
    std::vector<Line> lines_;
    Log::Sink previous_;
};

}  // namespace engine
