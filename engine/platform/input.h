#pragma once
// Pointer and keyboard state for one frame, fed by a window back end, a bot
// or a test.
//
// Contract
// --------
// Two layers: what has been injected, and the snapshot the frame reads.
//
//  * Injection (any time, normally between frames): SetPointer(held, pos),
//    SetKey(key, down) and PressKey(key) change the injected state. Each
//    change of "held" also records an edge (pointer or key went down / up).
//    Edges pile up until the next BeginFrame, so a tap that goes down and up
//    between two frames is not lost.
//  * BeginFrame(): takes the snapshot. From then until EndFrame every query
//    answers from it, whatever is injected meanwhile (that goes to the next
//    frame). The edges piled up since the previous BeginFrame become this
//    frame's edges, and the pile starts empty again.
//  * Queries during the frame:
//      PointerHeld()        pointer held at the snapshot
//      PointerPosition()    last injected position at the snapshot
//      PointerWentDown()    went from up to down at least once since the last frame
//      PointerWentUp()      went from down to up at least once since the last frame
//      KeyHeld(k), KeyWentDown(k), KeyWentUp(k)   as for the pointer
//    Several edges in one gap are one edge. A tap (down and up between two
//    frames) gives both WentDown and WentUp in one frame, with Held false.
//  * EndFrame(): clears this frame's edges. Held state and position stay, so
//    between frames the queries report "held" but no edge. Calling
//    BeginFrame without EndFrame also drops the old edges.
//
// Holding a key or the pointer across frames gives exactly one WentDown, on
// the first frame. Setting the held state it already has records nothing.
//
// Positions are in screen pixels from the bottom-left corner, y up. A
// window back end that reports from the top-left flips y itself.
//
// A frame hook, when set, is handed each frame's snapshot as BeginFrame
// takes it: a recorder reads it, a replay puts the recorded one in its place.

#include "engine/core/math.h"

#include <bitset>
#include <functional>

namespace engine {

// Key codes match GLFW's, so a GLFW back end can pass its codes through.
enum class Key : int {
    Unknown = -1,
    Space = 32,
    Num0 = 48, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A = 65, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Escape = 256,
    Enter = 257,
    Tab = 258,
    Backspace = 259,
    Right = 262,
    Left = 263,
    Down = 264,
    Up = 265,
};

class Input {
public:
    static constexpr int kKeyCount = 512;  // codes 0..511; others are ignored

    // Injection.
    void SetPointer(bool held, Vec2 position);
    void SetKey(Key key, bool down);
    // A tap: SetKey(key, true) then SetKey(key, false). A key already held
    // is thereby released.
    void PressKey(Key key);
    // Lets go of the pointer and every key (e.g. the window lost focus),
    // recording the up edges.
    void ReleaseAll();

    // Frame.
    void BeginFrame();
    void EndFrame();

    // Queries (answer from the snapshot of the current frame).
    bool PointerHeld() const { return frame_.pointerHeld; }
    Vec2 PointerPosition() const { return frame_.pointerPosition; }
    bool PointerWentDown() const { return frame_.pointerWentDown; }
    bool PointerWentUp() const { return frame_.pointerWentUp; }
    bool KeyHeld(Key key) const;
    bool KeyWentDown(Key key) const;
    bool KeyWentUp(Key key) const;
    bool AnyKeyWentDown() const { return frame_.keysWentDown.any(); }

    struct State {
        bool pointerHeld = false;
        Vec2 pointerPosition{0, 0};
        bool pointerWentDown = false;
        bool pointerWentUp = false;
        std::bitset<kKeyCount> keysHeld;
        std::bitset<kKeyCount> keysWentDown;
        std::bitset<kKeyCount> keysWentUp;
    };
    using FrameHook = std::function<void(State& frame)>;
    void SetFrameHook(FrameHook hook) { frameHook_ = std::move(hook); }

private:
    State injected_;  // edges here are the ones piled up since the last BeginFrame
    State frame_;
    FrameHook frameHook_;
};

}  // namespace engine
