#pragma once
// Input recordings: everything a run takes from outside, frame by frame, so
// that it can be played again exactly. With the seed and the same designer
// settings, the frames' real lengths, the screen size and the pointer and
// key snapshots of every frame are all a run depends on.
//
// File layout (little-endian):
//
//   "TFRPLAY" 0x1A          magic, 8 bytes
//   u32 format version      kReplayFormatVersion
//   u64 seed
//   u64 settings hash       of the designer settings the run was played with
//   varint n, n bytes       session text (what the program needs to set the run
//                           up again; the engine does not read it)
//   varint frame count, then the frames
//   varint n, n bytes       the report the recorded run gave at its end
//   u64 checksum            FNV-1a of every byte before it
//
// A frame starts with a byte of flags:
//   0x01 its length differs from the previous frame's; a varint v follows:
//        v even: the length is (v / 2) microseconds; v odd: 8 bytes of double
//   0x02 pointer held     0x04 pointer went down     0x08 pointer went up
//   0x10 / 0x20 pointer x / y changed: a zigzag varint of the difference of
//        the float's bits from the previous frame's
//   0x40 key changes: varint count, then per key a varint code and a byte
//        (1 held, 2 went down, 4 went up)
//   0x80 screen size changed: varint width, varint height
// The first frame is compared with a frame of length 0, screen 0 x 0, pointer
// up at (0, 0) and no keys held.
//
// Reading never trusts the file: every count and length is checked against
// what is left, and a truncated or damaged file gives an error, never a crash.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/platform/input.h"

namespace engine {

inline constexpr std::uint32_t kReplayFormatVersion = 1;

// FNV-1a, 64 bits.
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull);

struct ReplayKeyChange {
    int code = 0;
    bool held = false, wentDown = false, wentUp = false;
};

struct ReplayFrame {
    double seconds = 0;
    int screenWidth = 0, screenHeight = 0;
    bool pointerHeld = false, pointerWentDown = false, pointerWentUp = false;
    Vec2 pointerPosition{0, 0};
    std::vector<ReplayKeyChange> keys;  // only the keys with a change this frame
};

struct ReplayHeader {
    std::uint32_t formatVersion = kReplayFormatVersion;
    std::uint64_t seed = 0;
    std::uint64_t settingsHash = 0;
    std::string session;
};

struct Replay {
    ReplayHeader header;
    std::vector<ReplayFrame> frames;
    std::string report;
};

// Writes a recording frame by frame, a few bytes each.
class ReplayWriter {
public:
    explicit ReplayWriter(ReplayHeader header);
    void AddFrame(double seconds, int screenWidth, int screenHeight, const Input::State& input);
    std::size_t frameCount() const { return count_; }
    // The whole file, with `report` as the run's report.
    std::string Finish(std::string_view report) const;

private:
    ReplayHeader header_;
    std::string frames_;
    std::size_t count_ = 0;
    double lastSeconds_ = 0;
    int lastWidth_ = 0, lastHeight_ = 0;
    Vec2 lastPosition_{0, 0};
    std::bitset<Input::kKeyCount> lastKeys_;
};

// What ReadReplay found wrong, with one line to show.
struct ReplayError {
    enum class Kind { NotAReplay, OtherVersion, Damaged };
    Kind kind;
    std::string message;
    std::uint32_t version = 0;  // for OtherVersion
};

// Reads a whole file. Checks the magic, then the format version, then the
// checksum (unless told not to) and every field.
std::variant<Replay, ReplayError> ReadReplay(std::string_view bytes, bool checkChecksum = true);

// Turns recorded frames back into input snapshots, one per frame.
class ReplayInput {
public:
    // The snapshot of `frame`, which must follow the previous one given.
    void Apply(const ReplayFrame& frame, Input::State& state);

private:
    std::bitset<Input::kKeyCount> held_;
};

}  // namespace engine
