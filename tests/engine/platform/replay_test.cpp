/*
 * Records a scripted session through an Input frame hook into replay bytes, then reads those bytes
 * back whole, cut short, damaged or with another version number. The intact copy is played through
 * a second Input, whose frames must match the recorded states bit for bit. The spoiled copies must
 * come back as a ReplayError, or, when the checksum is not verified, at least as frames whose
 * values are in range. Every test that needs a valid file builds it with the same recording
 * helper.
 */
#include "engine/platform/replay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using engine::Input;
using engine::Key;
using engine::ReadReplay;
using engine::Replay;
using engine::ReplayError;
using engine::ReplayWriter;

namespace {

// One recorded frame: what was injected before it, its length and screen.
struct Scripted {
    double seconds;
    int width, height;
    std::function<void(Input&)> inject;
};

// Frames of every kind: uneven lengths in whole microseconds and not,
// presses, drags, taps within one frame, keys, screen changes, odd floats.
std::vector<Scripted> Script() {
    // The rows build on each other, since one Input runs through them all: a pointer or key left
    // down in one row is still down in the next. Zero and -0.0 seconds are separate rows because
    // they compare equal but differ in their bits.
    return {
        {1.0 / 60.0, 720, 1280, [](Input&) {}},
        {1.0 / 60.0, 720, 1280,
         [](Input& in) {
             in.SetPointer(true, {360, 320});
         }},
        {0.016667, 720, 1280,
         [](Input& in) {
             in.SetPointer(true, {361.25f, 300.5f});
         }},
        {0.033412, 720, 1280,
         [](Input& in) {
             in.SetPointer(true, {-12.75f, 1e6f});
         }},
        {0.008, 1280, 720,
         [](Input& in) {
             in.SetPointer(false, {0.1f, 0.2f});
         }},
        {0.25, 1280, 720,
         [](Input& in) {
             in.SetPointer(true, {5, 5});
             in.SetPointer(false, {6, 6});
         }},
        {1e-7, 1280, 720, [](Input& in) { in.PressKey(Key::R); }},
        {0, 1280, 720, [](Input& in) { in.SetKey(Key::Space, true); }},
        {-0.0, 1280, 720, [](Input&) {}},
        {0.02, 1280, 720,
         [](Input& in) {
             // The smallest positive float and negative zero would be lost by a format that
             // rounds, flushes tiny values or drops the sign of zero.
             in.SetPointer(true, {std::numeric_limits<float>::denorm_min(), -0.f});
         }},
        {0.02, 1280, 720,
         [](Input& in) {
             in.SetKey(Key::Space, false);
             in.SetKey(Key::A, true);
             // A went down just before this, so it has both edges in this frame and is not held.
             // The pointer, still down from an earlier row, is let go here too.
             in.ReleaseAll();
         }},
        {0.02, 640, 480, [](Input&) {}},
    };
}

bool SameState(const Input::State& a, const Input::State& b) {
    // Positions are compared by their bits, because == would accept 0 in place of -0.
    return a.pointerHeld == b.pointerHeld && a.pointerWentDown == b.pointerWentDown &&
           a.pointerWentUp == b.pointerWentUp &&
           std::bit_cast<std::uint32_t>(a.pointerPosition.x) ==
               std::bit_cast<std::uint32_t>(b.pointerPosition.x) &&
           std::bit_cast<std::uint32_t>(a.pointerPosition.y) ==
               std::bit_cast<std::uint32_t>(b.pointerPosition.y) &&
           a.keysHeld == b.keysHeld && a.keysWentDown == b.keysWentDown && a.keysWentUp == b.keysWentUp;
}

struct Recorded {
    std::string bytes;
    std::vector<Input::State> states;
};

Recorded RecordScript() {
    engine::ReplayHeader h;
    h.seed = 12345678901234ull;
    h.settingsHash = 0xfeedfacecafebeefull;
    h.session = R"({"autopilot":true})";
    ReplayWriter w(h);
    Input in;
    Recorded r;
    const auto script = Script();
    std::size_t i = 0;
    // The hook runs inside BeginFrame and receives that frame's snapshot. It holds i by reference,
    // so the loop below must use this same variable for the hook to pair each snapshot with its
    // row's length and screen.
    in.SetFrameHook([&](Input::State& s) {
        w.AddFrame(script[i].seconds, script[i].width, script[i].height, s);
        r.states.push_back(s);
    });
    for (; i < script.size(); ++i) {
        // Injection has to come before BeginFrame, or it would land in the following row's
        // snapshot.
        script[i].inject(in);
        in.BeginFrame();
        in.EndFrame();
    }
    // The report is handed over only at the end, after all frames have been added.
    r.bytes = w.Finish(R"({"seed":1})");
    return r;
}

TEST(Replay, EveryFrameComesBackExactly) {
    const Recorded rec = RecordScript();
    auto read = ReadReplay(rec.bytes);
    // The message after << is evaluated only when the check fails. On success the variant holds a
    // Replay, and std::get<ReplayError> would throw.
    ASSERT_TRUE(std::holds_alternative<Replay>(read)) << std::get<ReplayError>(read).message;
    const Replay& r = std::get<Replay>(read);
    EXPECT_EQ(r.header.seed, 12345678901234ull);
    EXPECT_EQ(r.header.settingsHash, 0xfeedfacecafebeefull);
    EXPECT_EQ(r.header.session, R"({"autopilot":true})");
    EXPECT_EQ(r.report, R"({"seed":1})");
    const auto script = Script();
    ASSERT_EQ(r.frames.size(), script.size());

    // Played back through a frame hook, every snapshot is the recorded one.
    engine::ReplayInput playback;
    Input in;
    std::size_t i = 0;
    in.SetFrameHook([&](Input::State& s) { playback.Apply(r.frames[i], s); });
    for (; i < script.size(); ++i) {
        SCOPED_TRACE(i);
        // Comparing bits makes sure the -0.0 row comes back as -0.0 and not as 0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.frames[i].seconds),
                  std::bit_cast<std::uint64_t>(script[i].seconds));
        EXPECT_EQ(r.frames[i].screenWidth, script[i].width);
        EXPECT_EQ(r.frames[i].screenHeight, script[i].height);
        // Each frame gets a pointer press at a place the recording never used, so a field the hook
        // failed to overwrite would show up as a mismatch.
        in.SetPointer(true, {999, 999});  // live input is overruled
        in.BeginFrame();
        Input::State s;
        s.pointerHeld = in.PointerHeld();
        s.pointerWentDown = in.PointerWentDown();
        s.pointerWentUp = in.PointerWentUp();
        s.pointerPosition = in.PointerPosition();
        // The snapshot is put together again from the public queries, so the test covers what a
        // caller would see during playback and not just what the hook wrote.
        for (int k = 0; k < Input::kKeyCount; ++k) {
            s.keysHeld[k] = in.KeyHeld(static_cast<Key>(k));
            s.keysWentDown[k] = in.KeyWentDown(static_cast<Key>(k));
            s.keysWentUp[k] = in.KeyWentUp(static_cast<Key>(k));
        }
        EXPECT_TRUE(SameState(s, rec.states[i]));
        in.EndFrame();
    }
}

TEST(Replay, TruncatedFilesAreRefusedAtEveryByte) {
    const std::string bytes = RecordScript().bytes;
    // The loop reads the file up to twice for each length, and the damage test reads it six times
    // for each byte, so the work stays small only while the recording does.
    ASSERT_LT(bytes.size(), 400u);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string_view cut(bytes.data(), n);
        for (bool checksum : {true, false}) {
            auto read = ReadReplay(cut, checksum);
            // Without its checksum only the very end (the checksum itself) may go.
            if (!checksum && n >= bytes.size() - 8) continue;
            ASSERT_TRUE(std::holds_alternative<ReplayError>(read)) << "checksum " << checksum;
            const ReplayError& e = std::get<ReplayError>(read);
            EXPECT_FALSE(e.message.empty());
            EXPECT_EQ(e.message.find('\n'), std::string::npos);
            // A file cut inside its version field, say after 10 bytes, must not be mistaken for
            // one of another version.
            EXPECT_NE(e.kind, ReplayError::Kind::OtherVersion);
        }
    }
}

TEST(Replay, DamagedBytesAreCaughtAndNeverCrashTheReader) {
    const std::string bytes = RecordScript().bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The masks flip the lowest bit, the highest bit and all bits. None is zero, so the byte
        // always changes.
        for (unsigned char x : {0x01, 0x80, 0xff}) {
            std::string bad = bytes;
            bad[i] = static_cast<char>(bad[i] ^ x);
            // The checksum catches any change; the format version is told first.
            auto read = ReadReplay(bad);
            ASSERT_TRUE(std::holds_alternative<ReplayError>(read)) << "byte " << i;
            // Without the checksum every field is still checked on its own.
            auto unchecked = ReadReplay(bad, false);
            // Some damage, such as a changed digit in the stored text, can still leave a readable
            // replay. In that case only the ranges of its values are checked, not their equality
            // with the recording.
            if (auto* r = std::get_if<Replay>(&unchecked))
                for (const auto& f : r->frames) {
                    // A NaN length fails this too, as both comparisons are false for it.
                    EXPECT_TRUE(f.seconds >= 0 && f.seconds <= 3600);
                    // A code of kKeyCount or more would index past the key arrays in Input::State.
                    for (const auto& k : f.keys) EXPECT_LT(k.code, Input::kKeyCount);
                }
        }
    }
}

TEST(Replay, AnotherFormatVersionIsToldApart) {
    std::string bytes = RecordScript().bytes;
    // This also makes the checksum wrong, yet the version must be what is reported.
    bytes[8] = 7;  // the version follows the 8 bytes of magic
    auto read = ReadReplay(bytes);
    ASSERT_TRUE(std::holds_alternative<ReplayError>(read));
    const ReplayError& e = std::get<ReplayError>(read);
    EXPECT_EQ(e.kind, ReplayError::Kind::OtherVersion);
    EXPECT_EQ(e.version, 7u);
    EXPECT_NE(e.message.find("version 7"), std::string::npos) << e.message;

    // Text without the magic at its start is not a replay at all, whatever its ninth byte might
    // say as a version.
    auto junk = ReadReplay("{\"not\": \"a replay\"}");
    ASSERT_TRUE(std::holds_alternative<ReplayError>(junk));
    EXPECT_EQ(std::get<ReplayError>(junk).kind, ReplayError::Kind::NotAReplay);
}

}  // namespace
