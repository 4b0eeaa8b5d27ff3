/*
 * Collects input in injected_ and copies it to frame_ once per frame, so queries never see a
 * change halfway through a frame.
 */
#include "engine/platform/input.h"

namespace engine {

namespace {
// Guards every bitset access, since operator[] does not check its index; Key::Unknown (-1) is
// turned away here.
bool InRange(Key key) {
    const int code = static_cast<int>(key);
    return code >= 0 && code < Input::kKeyCount;
}
std::size_t Index(Key key) { return static_cast<std::size_t>(key); }
}  // namespace

void Input::SetPointer(bool held, Vec2 position) {
    // Stored before the early return, so moves without a press or release still count.
    injected_.pointerPosition = position;
    if (held == injected_.pointerHeld) return;
    injected_.pointerHeld = held;
    (held ? injected_.pointerWentDown : injected_.pointerWentUp) = true;
}

void Input::SetKey(Key key, bool down) {
    if (!InRange(key)) return;
    const std::size_t i = Index(key);
    if (injected_.keysHeld[i] == down) return;
    injected_.keysHeld[i] = down;
    (down ? injected_.keysWentDown : injected_.keysWentUp)[i] = true;
}

void Input::PressKey(Key key) {
    SetKey(key, true);
    SetKey(key, false);
}

void Input::ReleaseAll() {
    SetPointer(false, injected_.pointerPosition);
    // Must come before the reset, which wipes the record of which keys were down. The |= keeps up
    // edges already waiting.
    injected_.keysWentUp |= injected_.keysHeld;
    injected_.keysHeld.reset();
}

void Input::BeginFrame() {
    frame_ = injected_;
    injected_.pointerWentDown = injected_.pointerWentUp = false;
    injected_.keysWentDown.reset();
    injected_.keysWentUp.reset();
    // Runs last, on frame_ alone: what the hook changes is overwritten by the next snapshot and
    // never reaches injected_.
    if (frameHook_) frameHook_(frame_);
}

void Input::EndFrame() {
    frame_.pointerWentDown = frame_.pointerWentUp = false;
    frame_.keysWentDown.reset();
    frame_.keysWentUp.reset();
}

bool Input::KeyHeld(Key key) const {
    return InRange(key) && frame_.keysHeld[Index(key)];
}

bool Input::KeyWentDown(Key key) const { return InRange(key) && frame_.keysWentDown[Index(key)]; }

bool Input::KeyWentUp(Key key) const { return InRange(key) && frame_.keysWentUp[Index(key)]; }

}  // namespace engine
