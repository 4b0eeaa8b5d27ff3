#pragma once
// The window back end: a GLFW window with an OpenGL 3.3 core context. The
// engine stays headless unless the app opens one; tests never do.
//
// Each frame the app polls the window: mouse and keys go into
// engine::Input (the mouse stands in for the finger; positions in pixels
// from the bottom-left), a new drawable size into Screen::SetSize. While
// minimised the size is 0 x 0: the game keeps running on the last good
// size and nothing is drawn.

#include <memory>
#include <string>

#include "engine/core/math.h"

namespace engine {

class Input;

struct WindowConfig {
    int width = 720, height = 1280;
    std::string title = "Turfstack";
};

enum class WindowError {
    None,
    NoDisplay,  // no display to open a window on (run headless instead)
    NoOpenGL,   // a display, but no OpenGL 3.3 core context on it
};

class Window {
public:
    virtual ~Window() = default;

    // The user asked to close the window (or RequestClose was called).
    virtual bool ShouldClose() const = 0;
    virtual void RequestClose() = 0;
    // Handles pending events: pointer and keys into `input`; focus loss
    // releases everything held.
    virtual void PollEvents(Input& input) = 0;
    // Drawable size in pixels; 0 x 0 while minimised.
    virtual void FramebufferSize(int& width, int& height) const = 0;
    virtual void SwapBuffers() = 0;
    // 0 shows frames at once, n waits for n vertical blanks. Ignored where
    // the driver cannot.
    virtual void SetSwapInterval(int interval) = 0;
    // Seconds on a steady clock.
    virtual double Now() const = 0;
};

struct WindowOpenResult {
    std::unique_ptr<Window> window;
    WindowError error = WindowError::None;
    std::string message;  // what went wrong, in one line
};

// Opens the window and makes its GL context current. Only one at a time.
WindowOpenResult OpenWindow(const WindowConfig& config);

// A cursor position reported from the window's top-left in window units
// turned into drawable pixels from the bottom-left (the two differ on
// high-density screens).
Vec2 WindowToScreenPixels(double x, double y, int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

}  // namespace engine
