/*
 * Turns the command line into a filled Options, or into an exit status that ends the process.
 * CLI11 stores flags, paths and the restart frame straight into the Options, while seed, seconds,
 * frame count and window size arrive as text and pass through stricter checks. Those checks run
 * only for flags that were given, so the defaults in Options stand otherwise. Flags that
 * contradict --headless or --replay are refused, with one line on stderr and status 2.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>

#include <fmt/format.h>

#include "engine/platform/log.h"

namespace app {

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: where char is signed, a UTF-8 byte such as 0xc3 would be
    // negative, count as less than 0x20 and be escaped. As it is, bytes from 0x80 up pass through
    // unchanged.
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

namespace {

// Spaces around a number are ignored, in front and behind alike.
std::string Trimmed(const std::string& s) {
    const char* ws = " \t\n\r\v\f";
    const auto b = s.find_first_not_of(ws);
    // Empty or all-blank text gives an empty string, which both number checks below refuse for
    // having no digits.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Returns the exit status so that Parse can refuse and leave in one statement. The line is escaped
// here because it may quote what the user typed, so callers pass the raw value.
int Refuse(const std::string& line) {
    std::cerr << "turfstack: " << OneLine(line) << "\n";
    return 2;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `i` past the digits there and returns how many there were.
std::size_t SkipDigits(const std::string& s, std::size_t& i) {
    const std::size_t from = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i - from;
}

// Numbers on the command line are decimal: no hex, octal or binary
// prefixes, no "nan" or "inf". A decimal number is an optional '+', digits
// with an optional point (at least one digit on either side of it), and an
// optional exponent of one to three digits. Checked by hand: a regular
// expression costs more to build than the rest of the start-up.
std::optional<double> DecimalNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '+') ++i;
    std::size_t digits = SkipDigits(text, i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += SkipDigits(text, i);
    }
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
    // "+" fail. A leading minus also ends here, because nothing before this point steps over it.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent = SkipDigits(text, i);
        if (exponent < 1 || exponent > 3) return std::nullopt;
    }
    // Anything left over refuses the whole text: "1.5e3" is used up to its end, but "10s" stops at
    // the "s".
    if (i != text.size()) return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    // The syntax check lets through exponents a double cannot hold, such as "1e999"; they are
    // caught here.
    if (errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// An optional '+' and one to twenty digits.
std::optional<std::uint64_t> WholeNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '+') ++i;
    const std::size_t digits = SkipDigits(text, i);
    // Leading zeros count towards the twenty digits. The limit alone does not keep the value in 64
    // bits: 18446744073709551616 has twenty digits too and is refused by the ERANGE test below.
    if (digits < 1 || digits > 20 || i != text.size()) return std::nullopt;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

}  // namespace

// When a status is returned, `out` may already be partly filled, so the caller must exit with that
// status and not use the options.
std::optional<int> Parse(int argc, char** argv, Options& out) {
    CLI::App cli{"Turfstack: run, loop, capture. An arena game of territories and block columns."};
    // A flag given twice takes its last value (make play adds defaults in
    // front of the player's own).
    cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    cli.set_version_flag("--version", std::string("turfstack ") + TURFSTACK_VERSION);
    cli.add_flag("--headless", out.headless, "Run without a window: no GL, a fixed frame time, a JSON report at exit");
    cli.add_flag("--start", out.start, "Tap the start page at once");
    cli.add_flag("--autopilot", out.autopilot, "A bot steers the player with the on-screen stick (implies --start)");
    cli.add_flag("--verbose", out.verbose, "Also log the desktop stand-ins for haptics and the publisher");
    // Taken as text, like the three other strings below, so that the rules of DecimalNumber and
    // WholeNumber decide what a number is, and not CLI11's own conversion.
    std::string seed;
    cli.add_option("--seed", seed, "Seed of the random source, a whole number 0..2^64-1 (default 1)");
    cli.add_option("--data-dir", out.dataDir, "Folder for the settings file (default $XDG_DATA_HOME/turfstack)");
    std::string seconds;
    cli.add_option("--seconds", seconds, "Length of a headless run in game seconds, 0..86400 (default 100)");
    std::string window;
    cli.add_option("--window", window, "Window size WxH (default 720x1280)");
    cli.add_option("--screenshot", out.screenshot, "Render, write a PNG to this path and exit");
    std::string frames;
    cli.add_option("--frames", frames, "Frames to render before --screenshot, 1..100000 (default 30)");
    cli.add_flag("--demo", out.demo, "In a window: show the renderer's demo scene instead of a match");
    cli.add_flag("--fps", out.fps, "Show the frame-rate readout (a developer's tool, off in the shipped scene)");
    cli.add_option("--record", out.record, "Write what the run needs to be played again to this file");
    cli.add_option("--replay", out.replay, "Play a recorded run again (headless: print its report)");
    cli.add_option("--assets", out.assetDir,
                   "Folder of the game's assets (default: assets/ next to the binary, else ../share/turfstack from it)");
    cli.add_option("--restart-at", out.restartAt,
                   "Press the restart key R on this frame, as at a desktop: the next level's scene is loaded")
        ->check(CLI::Range(1, 100000000));
    try {
        // CLI11 reports help and version by throwing as well. Both exception types derive from
        // ParseError, so their handlers must stay ahead of the general one, or --help would end as
        // an error with status 2.
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << cli.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << "turfstack " << TURFSTACK_VERSION << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        return Refuse(what + " (see --help)");
    }

    // Window-only flags mean nothing without a window: say so rather than
    // ignore them.
    if (out.headless)
        for (const char* flag : {"--window", "--screenshot", "--frames", "--demo"})
            if (cli.count(flag) > 0)
                return Refuse(fmt::format("{} needs a window and cannot be used with --headless (see --help)", flag));

    if (cli.count("--seed") > 0) {
        const auto v = WholeNumber(Trimmed(seed));
        if (!v)
            return Refuse("--seed: expected a whole number from 0 to 18446744073709551615, got '" + seed + "'");
        out.seed = *v;
        // Lets later code tell an explicit "--seed 1" from the default seed, which is also 1.
        out.seedGiven = true;
    }
    if (cli.count("--seconds") > 0) {
        const auto v = DecimalNumber(Trimmed(seconds));
        if (!v || *v < 0 || *v > 86400)
            return Refuse("--seconds: expected a decimal number from 0 to 86400, got '" + seconds + "'");
        out.seconds = *v;
    }
    if (cli.count("--frames") > 0) {
        const auto v = WholeNumber(Trimmed(frames));
        if (!v || *v < 1 || *v > 100000)
            return Refuse("--frames: expected a whole number from 1 to 100000, got '" + frames + "'");
        // The range check above makes the narrowing from 64 bits harmless.
        out.frames = static_cast<int>(*v);
    }
    if (cli.count("--window") > 0) {
        // At most five digits a side keeps std::stoi from overflowing. The pattern still admits 10
        // to 99999, so the pixel limits are tested separately: "50x800" matches here and is
        // refused below.
        static const std::regex re(R"((\d{2,5})x(\d{2,5}))");
        std::smatch m;
        const std::string size = Trimmed(window);
        if (!std::regex_match(size, m, re))
            return Refuse("--window: expected WxH such as 720x1280, got '" + window + "'");
        out.windowWidth = std::stoi(m[1]);
        out.windowHeight = std::stoi(m[2]);
        if (out.windowWidth < 64 || out.windowHeight < 64 || out.windowWidth > 16384 || out.windowHeight > 16384)
            return Refuse("--window: each side must be between 64 and 16384 pixels");
    }
    // A replay brings its own seed and set-up.
    if (!out.replay.empty())
        for (const char* flag : {"--seed", "--start", "--autopilot", "--seconds", "--record", "--demo", "--fps"})
            if (cli.count(flag) > 0) {
                std::cerr << "turfstack: " << flag << " cannot be used with --replay: the recording sets the run up\n";
                return 2;
            }
    // Done after the replay check, which counts the flags as typed and does not look at this
    // value.
    if (out.autopilot) out.start = true;
    return std::nullopt;
}

}  // namespace app
