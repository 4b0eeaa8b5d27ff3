#pragma once
// The browser back end of the window: the page's canvas with a WebGL 2
// context (the browser build only).
//
// The canvas fills the page; its drawing buffer follows the canvas's size on
// screen times the device pixel ratio, checked on every poll, so resizes and
// rotations take effect on the next frame and text stays crisp.
//
// Touch and mouse both drive the one pointer of engine::Input. The first
// finger down steers; other fingers are ignored until it lifts, and a
// cancelled touch counts as a lift. The mouse works while no finger is down.
// Keys go through under the same codes as the desktop's. Hiding the page
// (another tab, the phone's home screen) or leaving the window lets go of
// everything held.

#include <functional>
#include <memory>
#include <string>

#include "engine/render/window.h"

struct EmscriptenTouchEvent;
struct EmscriptenMouseEvent;

namespace engine {

class BrowserWindow final : public Window {
public:
    ~BrowserWindow() override;

    bool ShouldClose() const override { return false; }
    void RequestClose() override {}
    void PollEvents(Input& input) override;
    void FramebufferSize(int& width, int& height) const override;
    void SwapBuffers() override {}      // the browser shows the frame when the frame callback returns
    void SetSwapInterval(int) override {}  // frames come from the browser's animation frames
    double Now() const override;

    // The page is hidden: the game should wait.
    bool hidden() const { return hidden_; }
    // How many times the page went from hidden to shown.
    int shownCount() const { return shownCount_; }

    // Event handlers (called from the browser's callbacks).
    void OnPointer(bool held, double cssX, double cssY);
    void OnTouch(int type, const ::EmscriptenTouchEvent& event);
    void OnMouse(int type, const ::EmscriptenMouseEvent& event);
    void OnHidden(bool hidden);
    void OnBlur();
    Input* input() { return input_; }

    // Called as the page is hidden (true) and shown again (false), after
    // everything held was let go.
    std::function<void(bool hidden)> onVisibility;

private:
    friend struct BrowserWindowOpener;
    BrowserWindow() = default;
    void FollowCanvasSize();

    Input* input_ = nullptr;
    int context_ = 0;
    int width_ = 0, height_ = 0;  // drawing buffer in pixels
    double cssWidth_ = 0, cssHeight_ = 0;
    long finger_ = -1;            // identifier of the steering finger, -1 when none
    bool mouseHeld_ = false;
    bool hidden_ = false;
    int shownCount_ = 0;
};

struct BrowserWindowResult {
    std::unique_ptr<BrowserWindow> window;
    std::string message;  // why there is none, in plain words
};

// Makes a WebGL 2 context on the page's canvas ("#canvas") and current.
BrowserWindowResult OpenBrowserWindow();

}  // namespace engine
