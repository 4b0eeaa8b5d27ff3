/*
 * Opens a GLFW window with an OpenGL context and turns its events into calls on Input. OpenWindow
 * starts GLFW, creates the window, makes its context current and hands both to a GlfwWindow, whose
 * destructor shuts them down again. The callbacks find their object through the window's user
 * pointer and write to the Input last given to PollEvents; events that arrive before the first
 * poll are dropped.
 */
#include "engine/render/window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <string>

#include "engine/platform/input.h"

namespace engine {

namespace {

// GLFW hands error text only to its callback, so the latest is kept here for OpenWindow to put in
// its message.
std::string g_lastGlfwError;

void OnGlfwError(int code, const char* text) { g_lastGlfwError = text ? text : "unknown error"; }

class GlfwWindow final : public Window {
public:
    explicit GlfwWindow(GLFWwindow* w) : window_(w) {
        // GLFW takes plain function pointers, so the lambdas below capture nothing and get the
        // object back from this pointer.
        glfwSetWindowUserPointer(window_, this);
        glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int) {
            auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w));
            if (button != GLFW_MOUSE_BUTTON_LEFT || !self->input_) return;
            // Remembered because cursor events carry no button state, yet SetPointer needs it on
            // every move.
            self->held_ = action == GLFW_PRESS;
            self->input_->SetPointer(self->held_, self->CursorPixels());
        });
        glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double, double) {
            auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w));
            if (self->input_) self->input_->SetPointer(self->held_, self->CursorPixels());
        });
        glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
            auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w));
            // An unknown key arrives as -1 and must not be cast to Key; repeats are dropped
            // because the key is already down.
            if (!self->input_ || key < 0 || action == GLFW_REPEAT) return;
            self->input_->SetKey(static_cast<Key>(key), action == GLFW_PRESS);
        });
        glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
            auto* self = static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w));
            if (!focused && self->input_) {
                // Cleared along with the Input, or the next cursor move would report the pointer
                // as pressed again.
                self->held_ = false;
                self->input_->ReleaseAll();
            }
        });
    }

    ~GlfwWindow() override {
        glfwDestroyWindow(window_);
        glfwTerminate();
    }

    bool ShouldClose() const override { return glfwWindowShouldClose(window_); }
    void RequestClose() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

    void PollEvents(Input& input) override {
        input_ = &input;
        glfwPollEvents();
    }

    void FramebufferSize(int& w, int& h) const override {
        if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) {
            w = h = 0;
            return;
        }
        glfwGetFramebufferSize(window_, &w, &h);
    }

    void SwapBuffers() override { glfwSwapBuffers(window_); }
    void SetSwapInterval(int n) override {
        // The driver is called only on a change. Starting from -1, a first request for 0 still
        // gets through.
        if (n != interval_) {
            interval_ = n;
            glfwSwapInterval(n < 0 ? 0 : n);
        }
    }
    double Now() const override { return glfwGetTime(); }

private:
    // Both sizes are read afresh each time, so a resize or a change of screen scale counts from
    // the next event.
    Vec2 CursorPixels() const {
        double x = 0, y = 0;
        int ww = 0, wh = 0, fw = 0, fh = 0;
        glfwGetCursorPos(window_, &x, &y);
        glfwGetWindowSize(window_, &ww, &wh);
        glfwGetFramebufferSize(window_, &fw, &fh);
        return WindowToScreenPixels(x, y, ww, wh, fw, fh);
    }

    GLFWwindow* window_;
    Input* input_ = nullptr;
    bool held_ = false;
    int interval_ = -1;
};

}  // namespace

WindowOpenResult OpenWindow(const WindowConfig& config) {
    WindowOpenResult r;
    // GLFW allows this before glfwInit, which lets the callback catch errors from the
    // initialisation itself.
    glfwSetErrorCallback(OnGlfwError);
    g_lastGlfwError.clear();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!glfwInit()) {
        r.error = WindowError::NoDisplay;
        r.message = (display && *display) || (wayland && *wayland)
                        ? "cannot open the display (" + g_lastGlfwError + ")"
                        : std::string("no display: DISPLAY and WAYLAND_DISPLAY are not set");
        return r;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // macOS grants a 3.3 core context only when it is forward compatible.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    GLFWwindow* w = glfwCreateWindow(config.width, config.height, config.title.c_str(), nullptr, nullptr);
    if (!w) {
        r.error = WindowError::NoOpenGL;
        r.message = "cannot create an OpenGL 3.3 core window (" + g_lastGlfwError + ")";
        // No GlfwWindow exists yet to do this in its destructor, so the successful glfwInit is
        // undone here.
        glfwTerminate();
        return r;
    }
    glfwMakeContextCurrent(w);
    r.window = std::make_unique<GlfwWindow>(w);
    return r;
}

}  // namespace engine
