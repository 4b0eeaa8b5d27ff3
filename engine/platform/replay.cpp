/*
 * Packs input frames into a compact byte string and unpacks them again. ReplayWriter stores a flag
 * byte per frame plus the values that changed, with the previous frame as the base; ReadReplay
 * takes the same fields in the same order from the same starting state, so the two must change
 * together. Parsing goes through a Reader whose error sticks, which lets ReadReplay take several
 * fields and check once. ReplayInput then rebuilds the full key state from the per-frame changes,
 * so it needs the frames from the first one on, in order.
 */
#include "engine/platform/replay.h"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr char kMagic[8] = {'T', 'F', 'R', 'P', 'L', 'A', 'Y', 0x1A};
constexpr double kLongestFrame = 3600;  // seconds; anything longer is damage

// All eight bits are taken, so one more optional field would need a second flag byte and with it a
// new format version.
enum : std::uint8_t {
    kNewLength = 0x01,
    kHeld = 0x02,
    kDown = 0x04,
    kUp = 0x08,
    kMoveX = 0x10,
    kMoveY = 0x20,
    kKeys = 0x40,
    kScreen = 0x80,
};

// Seven bits a byte, lowest first, with the top bit set on each byte but the last. 300 becomes
// 0xAC 0x02: its low seven bits are 0x2C, plus 0x80, and 300 >> 7 is 2.
void PutVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Shifts rather than copying memory, so the lowest byte comes first whatever the machine's own
// byte order.
void PutFixed(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Folds the sign into the lowest bit so that small negative numbers also make short varints: 0,
// -1, 1, -2 become 0, 1, 2, 3.
std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t UnZigZag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// The difference of two floats' bit patterns, wrapped to 32 bits.
std::int32_t BitsDelta(float from, float to) {
    // Subtracts as unsigned, where wrapping is defined. Neighbouring floats of the same sign
    // differ by 1, so a small pointer move gives a small delta, and no rounding is involved as it
    // would be with a float difference.
    return static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(to) - std::bit_cast<std::uint32_t>(from));
}
float AddBits(float from, std::int64_t delta) {
    // Undoes BitsDelta: both conversions and the sum are modulo 2^32, so the exact bits of the
    // target float come back.
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(std::bit_cast<std::uint32_t>(from) + static_cast<std::uint32_t>(delta)));
}

// Reads from a byte range; the first failure sticks and names the byte.
class Reader {
public:
    // Holds a view, not a copy: the bytes must outlive the reader.
    explicit Reader(std::string_view bytes) : b_(bytes) {}
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::size_t left() const { return b_.size() - at_; }
    std::size_t at() const { return at_; }

    void Fail(const std::string& why) {
        // Later failures are mostly consequences of the first, so the first message and its
        // position are kept.
        if (error_.empty()) error_ = fmt::format("{} at byte {}", why, at_);
    }
    std::uint64_t Fixed(int bytes) {
        // After a failure reads return 0 and do not move on, so a caller may finish a group of
        // fields before it looks at ok().
        if (!ok()) return 0;
        if (left() < static_cast<std::size_t>(bytes)) {
            Fail("it ends too soon");
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(b_[at_ + i])) << (8 * i);
        at_ += bytes;
        return v;
    }
    std::uint64_t Varint() {
        std::uint64_t v = 0;
        for (int shift = 0; ok(); shift += 7) {
            if (left() == 0) {
                Fail("it ends too soon");
                break;
            }
            // Ten bytes, with shifts 0 to 63, are enough for 64 bits; an eleventh would shift by
            // 70, which is undefined.
            if (shift > 63) {
                Fail("a number is too long");
                break;
            }
            const std::uint8_t c = static_cast<std::uint8_t>(b_[at_++]);
            v |= std::uint64_t(c & 0x7f) << shift;
            if (!(c & 0x80)) return v;
        }
        return 0;
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Fixed(1)); }
    std::string Text() {
        const std::uint64_t n = Varint();
        if (!ok()) return {};
        // Compared with what is left before anything is copied, so a damaged length cannot ask for
        // a huge string.
        if (n > left()) {
            Fail("a text runs past the end");
            return {};
        }
        std::string s(b_.substr(at_, n));
        at_ += n;
        return s;
    }

private:
    std::string_view b_;
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

ReplayWriter::ReplayWriter(ReplayHeader header) : header_(std::move(header)) {}

void ReplayWriter::AddFrame(double seconds, int width, int height, const Input::State& in) {
    std::uint8_t flags = 0;
    std::string body;
    // Lengths are compared by their bits, so that even -0 comes back as it went.
    if (std::bit_cast<std::uint64_t>(seconds) != std::bit_cast<std::uint64_t>(lastSeconds_) || count_ == 0) {
        flags |= kNewLength;
        const double us = std::round(seconds * 1e6);
        // Microseconds are used only if dividing them back gives the very same double. 0.016 gives
        // 16000 and is stored as the varint 32000; 1/60 rounds to 16667, which does not divide
        // back to it, so its eight raw bytes are stored. Below 9e15 a double still holds each
        // whole number exactly, and NaN fails the first comparison.
        const bool whole = us >= 0 && us < 9e15 &&
                           std::bit_cast<std::uint64_t>(static_cast<double>(static_cast<std::uint64_t>(us)) / 1e6) ==
                               std::bit_cast<std::uint64_t>(seconds);
        if (whole) {
            PutVarint(body, static_cast<std::uint64_t>(us) * 2);
        } else {
            // An odd value announces the raw double; whole microseconds are doubled above to keep
            // the lowest bit clear.
            PutVarint(body, 1);
            PutFixed(body, std::bit_cast<std::uint64_t>(seconds), 8);
        }
        lastSeconds_ = seconds;
    }
    if (in.pointerHeld) flags |= kHeld;
    if (in.pointerWentDown) flags |= kDown;
    if (in.pointerWentUp) flags |= kUp;
    if (std::bit_cast<std::uint32_t>(in.pointerPosition.x) != std::bit_cast<std::uint32_t>(lastPosition_.x)) {
        flags |= kMoveX;
        PutVarint(body, ZigZag(BitsDelta(lastPosition_.x, in.pointerPosition.x)));
    }
    if (std::bit_cast<std::uint32_t>(in.pointerPosition.y) != std::bit_cast<std::uint32_t>(lastPosition_.y)) {
        flags |= kMoveY;
        PutVarint(body, ZigZag(BitsDelta(lastPosition_.y, in.pointerPosition.y)));
    }
    lastPosition_ = in.pointerPosition;
    // A key pressed and released within one frame leaves keysHeld as it was, so the went-down and
    // went-up sets are added to the difference. Such a key is written with bits 2 and 4, that is
    // 6.
    const auto changed = (in.keysHeld ^ lastKeys_) | in.keysWentDown | in.keysWentUp;
    if (changed.any()) {
        flags |= kKeys;
        PutVarint(body, changed.count());
        for (int k = 0; k < Input::kKeyCount; ++k) {
            if (!changed[k]) continue;
            PutVarint(body, static_cast<std::uint64_t>(k));
            body.push_back(static_cast<char>((in.keysHeld[k] ? 1 : 0) | (in.keysWentDown[k] ? 2 : 0) |
                                             (in.keysWentUp[k] ? 4 : 0)));
        }
        lastKeys_ = in.keysHeld;
    }
    if (width != lastWidth_ || height != lastHeight_) {
        flags |= kScreen;
        // Sizes are stored unsigned, so a negative one is written as 0, while the comparison above
        // goes on using the value as given.
        PutVarint(body, static_cast<std::uint64_t>(std::max(width, 0)));
        PutVarint(body, static_cast<std::uint64_t>(std::max(height, 0)));
        lastWidth_ = width;
        lastHeight_ = height;
    }
    // The flags are complete only now, yet the reader needs them first; that is why the fields
    // were gathered in body.
    frames_.push_back(static_cast<char>(flags));
    frames_ += body;
    ++count_;
}

std::string ReplayWriter::Finish(std::string_view report) const {
    std::string out(kMagic, sizeof kMagic);
    PutFixed(out, header_.formatVersion, 4);
    PutFixed(out, header_.seed, 8);
    PutFixed(out, header_.settingsHash, 8);
    PutVarint(out, header_.session.size());
    out += header_.session;
    PutVarint(out, count_);
    out += frames_;
    PutVarint(out, report.size());
    out += report;
    // The hash is worked out before PutFixed appends to out, so it covers everything but itself.
    PutFixed(out, Fnv1a64(out), 8);
    return out;
}

std::variant<Replay, ReplayError> ReadReplay(std::string_view bytes, bool checkChecksum) {
    using Kind = ReplayError::Kind;
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return ReplayError{Kind::NotAReplay, "it is not a replay file", 0};
    Reader r(bytes);
    r.Fixed(sizeof kMagic);
    Replay out;
    out.header.formatVersion = static_cast<std::uint32_t>(r.Fixed(4));
    if (!r.ok()) return ReplayError{Kind::Damaged, "it is damaged: it ends in its header", 0};
    // Tested before the checksum, so a file of another version is reported as that and not as
    // damaged.
    if (out.header.formatVersion != kReplayFormatVersion)
        return ReplayError{Kind::OtherVersion,
                           fmt::format("it has format version {}; this game plays version {}",
                                       out.header.formatVersion, kReplayFormatVersion),
                           out.header.formatVersion};
    if (checkChecksum) {
        // With fewer than 20 bytes the checksum would overlap the magic or the version.
        if (bytes.size() < sizeof kMagic + 4 + 8)
            return ReplayError{Kind::Damaged, "it is damaged: it ends too soon", 0};
        const std::string_view body = bytes.substr(0, bytes.size() - 8);
        Reader sum(bytes.substr(bytes.size() - 8));
        if (sum.Fixed(8) != Fnv1a64(body))
            return ReplayError{Kind::Damaged, "it is damaged or cut short: its checksum does not match", 0};
    }
    out.header.seed = r.Fixed(8);
    out.header.settingsHash = r.Fixed(8);
    out.header.session = r.Text();
    const std::uint64_t count = r.Varint();
    // Every frame takes at least one byte.
    if (r.ok() && count > r.left()) r.Fail("more frames are counted than there is room for");
    // The count was bounded by the bytes left, so a damaged file cannot make this reserve an
    // arbitrary amount.
    if (r.ok()) out.frames.reserve(count);
    ReplayFrame prev;
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
        // Starts as a copy of the previous frame, so fields without a flag carry over. Keys are
        // changes rather than state, and are cleared.
        ReplayFrame f = prev;
        f.keys.clear();
        const std::uint8_t flags = r.Byte();
        if (flags & kNewLength) {
            const std::uint64_t v = r.Varint();
            if (v & 1)
                f.seconds = std::bit_cast<double>(r.Fixed(8));
            else
                f.seconds = static_cast<double>(v / 2) / 1e6;
            // Written as a negated range so that NaN, which fails both comparisons, is refused as
            // well.
            if (!(f.seconds >= 0 && f.seconds <= kLongestFrame)) r.Fail("a frame has an impossible length");
        } else if (i == 0) {
            f.seconds = 0;
        }
        f.pointerHeld = flags & kHeld;
        f.pointerWentDown = flags & kDown;
        f.pointerWentUp = flags & kUp;
        if (flags & kMoveX) f.pointerPosition.x = AddBits(prev.pointerPosition.x, UnZigZag(r.Varint()));
        if (flags & kMoveY) f.pointerPosition.y = AddBits(prev.pointerPosition.y, UnZigZag(r.Varint()));
        if (flags & kKeys) {
            const std::uint64_t n = r.Varint();
            if (n == 0 || n > static_cast<std::uint64_t>(Input::kKeyCount))
                r.Fail("a frame has a bad key count");
            for (std::uint64_t k = 0; k < n && r.ok(); ++k) {
                const std::uint64_t code = r.Varint();
                const std::uint8_t bits = r.Byte();
                if (code >= static_cast<std::uint64_t>(Input::kKeyCount) || bits > 7)
                    r.Fail("a frame has a bad key");
                f.keys.push_back({static_cast<int>(code), (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
            }
        }
        if (flags & kScreen) {
            const std::uint64_t w = r.Varint(), h = r.Varint();
            if (w > 65535 || h > 65535) r.Fail("a frame has an impossible screen size");
            f.screenWidth = static_cast<int>(w);
            f.screenHeight = static_cast<int>(h);
        }
        // A frame that failed part way is not stored; the sticky error makes the reads below do
        // nothing and is reported at the end.
        if (!r.ok()) break;
        out.frames.push_back(f);
        prev = std::move(f);
    }
    out.report = r.Text();
    if (checkChecksum) {
        // Exactly the checksum must remain. Without the check, a missing or shortened checksum is
        // accepted, but more than eight bytes still is not.
        if (r.ok() && r.left() != 8) r.Fail("bytes are left over after the report");
    } else if (r.ok() && r.left() > 8) {
        r.Fail("bytes are left over after the report");
    }
    if (!r.ok()) return ReplayError{Kind::Damaged, "it is damaged: " + r.error(), 0};
    return out;
}

void ReplayInput::Apply(const ReplayFrame& f, Input::State& s) {
    s.pointerHeld = f.pointerHeld;
    s.pointerWentDown = f.pointerWentDown;
    s.pointerWentUp = f.pointerWentUp;
    s.pointerPosition = f.pointerPosition;
    s.keysWentDown.reset();
    s.keysWentUp.reset();
    for (const ReplayKeyChange& k : f.keys) {
        // The codes index the bitsets unchecked, so they must be below kKeyCount, as ReadReplay
        // ensures. held_ lasts from frame to frame, while the went-down and went-up sets start
        // empty each time.
        held_[k.code] = k.held;
        s.keysWentDown[k.code] = k.wentDown;
        s.keysWentUp[k.code] = k.wentUp;
    }
    s.keysHeld = held_;
}

}  // namespace engine
