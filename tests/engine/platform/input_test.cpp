/*
 * Drives an Input by hand, injecting pointer and key states, opening a frame, reading it and
 * closing it, and checks which states and edges the frame reports. A shared script runs once
 * through the pointer and once through a key, so both must follow the same rules. The other tests
 * cover injections made while a frame is open, one-shot presses, key codes that are ignored and
 * releasing everything at once.
 */
#include "engine/platform/input.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using engine::Input;
using engine::Key;

namespace {

// One frame of a script: the held states injected before it, in order, and
// what the frame should then read.
struct Step {
    std::vector<bool> inject;
    // The two edges are independent: both are true when the state flips twice before the frame.
    bool held, wentDown, wentUp;
};

const std::vector<Step> kScript = {
    {{true}, true, true, false},          // press
    {{}, true, false, false},             // keep holding: no second edge
    {{true}, true, false, false},         // same state again records nothing
    {{false}, false, false, true},        // release
    {{}, false, false, false},
    {{true, false}, false, true, true},   // a tap between two frames is not lost
    {{false, true}, true, true, false},   // already up, then down
    {{false, true}, true, true, true},    // released and pressed again
    {{true, false, true, false}, false, true, true},
};

void RunScript(const char* what, const std::function<void(Input&, bool)>& inject,
               const std::function<std::array<bool, 3>(const Input&)>& read) {
    // One Input lives through the whole script, so each row starts from the state the row before
    // left. Rows can't be reordered or removed without rechecking the expectations after them:
    // {false, true} gives only a down edge when the button was up, but both edges when it was
    // held.
    Input input;
    for (std::size_t i = 0; i < kScript.size(); ++i) {
        const Step& s = kScript[i];
        for (bool held : s.inject) inject(input, held);
        input.BeginFrame();
        EXPECT_EQ(read(input), (std::array<bool, 3>{s.held, s.wentDown, s.wentUp})) << what << ", frame " << i;
        input.EndFrame();
        // EndFrame clears the edges but must leave the held state alone.
        const auto after = read(input);
        EXPECT_EQ(after, (std::array<bool, 3>{s.held, false, false})) << what << ", after frame " << i;
    }
}

}  // namespace

TEST(Input, PointerAndKeyEdgesFollowTheScript) {
    RunScript(
        "pointer", [](Input& in, bool held) { in.SetPointer(held, {10, 20}); },
        [](const Input& in) { return std::array<bool, 3>{in.PointerHeld(), in.PointerWentDown(), in.PointerWentUp()}; });
    RunScript(
        "key", [](Input& in, bool held) { in.SetKey(Key::Space, held); },
        [](const Input& in) {
            return std::array<bool, 3>{in.KeyHeld(Key::Space), in.KeyWentDown(Key::Space), in.KeyWentUp(Key::Space)};
        });
}

TEST(Input, FrameReadsItsSnapshotOnly) {
    Input input;
    input.SetPointer(true, {5, 6});
    input.BeginFrame();
    // Injected mid-frame: belongs to the next frame.
    input.SetPointer(false, {50, 60});
    // PressKey gives a down edge without leaving the key held, as the second frame shows.
    input.PressKey(Key::Escape);
    EXPECT_TRUE(input.PointerHeld());
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(5, 6));
    EXPECT_FALSE(input.KeyWentDown(Key::Escape));
    input.EndFrame();

    input.BeginFrame();
    EXPECT_FALSE(input.PointerHeld());
    EXPECT_TRUE(input.PointerWentUp());
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(50, 60));
    EXPECT_TRUE(input.KeyWentDown(Key::Escape));
    EXPECT_FALSE(input.KeyHeld(Key::Escape));
    EXPECT_FALSE(input.KeyWentDown(Key::Space));
    // Without an EndFrame, the next BeginFrame still drops these edges.
    input.BeginFrame();
    EXPECT_FALSE(input.PointerWentUp());
    EXPECT_FALSE(input.KeyWentDown(Key::Escape));
}

TEST(Input, PressedKeyGoesDownOnceAndOddCodesAreIgnored) {
    Input input;
    input.PressKey(Key::Q);
    input.PressKey(static_cast<Key>(4000));
    input.SetKey(Key::Unknown, true);
    int framesDown = 0;
    for (int frame = 0; frame < 3; ++frame) {
        input.BeginFrame();
        // The bool adds 0 or 1, so the sum counts the frames that saw the edge.
        framesDown += input.KeyWentDown(Key::Q);
        EXPECT_FALSE(input.KeyWentDown(static_cast<Key>(4000)));
        EXPECT_FALSE(input.KeyHeld(Key::Unknown));
        EXPECT_EQ(input.AnyKeyWentDown(), frame == 0);
        input.EndFrame();
    }
    EXPECT_EQ(framesDown, 1);
}

TEST(Input, ReleaseAllLetsGoOfEverything) {
    Input input;
    input.SetPointer(true, {1, 2});
    input.SetKey(Key::A, true);
    input.SetKey(Key::Left, true);
    // This frame uses up the press edges, so the next one shows only what ReleaseAll did.
    input.BeginFrame();
    input.EndFrame();
    input.ReleaseAll();
    input.BeginFrame();
    EXPECT_TRUE(input.PointerWentUp());
    EXPECT_FALSE(input.PointerHeld());
    // Letting go keeps the last pointer position instead of resetting it.
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(1, 2));
    for (Key k : {Key::A, Key::Left}) {
        EXPECT_TRUE(input.KeyWentUp(k));
        EXPECT_FALSE(input.KeyHeld(k));
    }
    // B was never held, so releasing everything must not give it an up edge.
    EXPECT_FALSE(input.KeyWentUp(Key::B));
}
