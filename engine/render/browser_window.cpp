/*
 * Ties the page's canvas to the engine: it opens a WebGL 2 context, registers the browser's
 * callbacks and turns their events into pointer and key state on an Input. The callbacks are free
 * functions registered without user data, so they reach the window through g_window, which Open
 * sets and the destructor clears. PollEvents supplies the Input, and events that come before the
 * first poll change no input. FollowCanvasSize keeps the size on the page and the size in pixels
 * side by side, because pointer positions arrive in the first and leave in the second.
 */
#include "engine/render/browser_window.h"

#include <cmath>

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "engine/platform/input.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";

BrowserWindow* g_window = nullptr;  // the one window the callbacks feed

// Letters, digits and space are cast straight through, so Key must give them their character
// codes: 65 becomes the key for 'A'. The arrows, 37 to 40, lie outside those ranges and need the
// switch.
Key KeyFromCode(unsigned long code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == ' ') return static_cast<Key>(code);
    switch (code) {
        case 13: return Key::Enter;
        case 27: return Key::Escape;
        case 9: return Key::Tab;
        case 8: return Key::Backspace;
        case 37: return Key::Left;
        case 38: return Key::Up;
        case 39: return Key::Right;
        case 40: return Key::Down;
        default: return Key::Unknown;
    }
}

EM_BOOL OnTouchEvent(int type, const EmscriptenTouchEvent* e, void*) {
    if (g_window) g_window->OnTouch(type, *e);
    // No scrolling, zooming or mouse events made up from the touch (a
    // cancel cannot be refused).
    return type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? EM_FALSE : EM_TRUE;
}

EM_BOOL OnMouseEvent(int type, const EmscriptenMouseEvent* e, void*) {
    if (g_window) g_window->OnMouse(type, *e);
    return EM_FALSE;
}

EM_BOOL OnKeyEvent(int type, const EmscriptenKeyboardEvent* e, void*) {
    // A held key sends repeated keydown events; only the first one reaches the Input.
    if (!g_window || !g_window->input() || e->repeat) return EM_FALSE;
    const Key key = KeyFromCode(e->keyCode);
    if (key != Key::Unknown) g_window->input()->SetKey(key, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (g_window) g_window->OnHidden(e->hidden);
    return EM_FALSE;
}

EM_BOOL OnBlurEvent(int, const EmscriptenFocusEvent*, void*) {
    if (g_window) g_window->OnBlur();
    return EM_FALSE;
}

}  // namespace

// A friend of BrowserWindow, so it can call the private constructor and fill in private fields.
struct BrowserWindowOpener {
    static BrowserWindowResult Open() {
        BrowserWindowResult r;
        EmscriptenWebGLContextAttributes attrs;
        emscripten_webgl_init_context_attributes(&attrs);
        attrs.majorVersion = 2;
        attrs.minorVersion = 0;
        // Without an alpha channel the canvas is opaque, so alpha left behind by blending cannot
        // let the page show through.
        attrs.alpha = EM_FALSE;
        attrs.depth = EM_TRUE;
        // Smoothed edges cost the most where pixels are already small.
        attrs.antialias = emscripten_get_device_pixel_ratio() < 2 ? EM_TRUE : EM_FALSE;
        attrs.premultipliedAlpha = EM_FALSE;
        const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attrs);
        // Valid handles are positive. Failing here leaves g_window alone and no callback
        // registered.
        if (context <= 0) {
            r.message = "This browser cannot show the game: it has no WebGL 2.";
            return r;
        }
        emscripten_webgl_make_context_current(context);
        std::unique_ptr<BrowserWindow> w(new BrowserWindow());
        w->context_ = static_cast<int>(context);
        w->hidden_ = emscripten_get_visibility_status(nullptr) == EMSCRIPTEN_RESULT_SUCCESS && [] {
            EmscriptenVisibilityChangeEvent v;
            return emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS && v.hidden;
        }();
        // Set before the callbacks are registered, so the first event finds its window. Moving the
        // unique_ptr into the result later does not move the object, so this pointer stays good.
        g_window = w.get();

        emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, OnTouchEvent);
        emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, OnTouchEvent);
        emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, OnTouchEvent);
        emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, OnTouchEvent);
        emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, OnMouseEvent);
        // Moves and releases anywhere on the page, so a drag that leaves the
        // canvas still ends.
        emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnMouseEvent);
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnMouseEvent);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyEvent);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyEvent);
        emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
        emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnBlurEvent);
        // Gives the window a size before the first poll.
        w->FollowCanvasSize();
        r.window = std::move(w);
        return r;
    }
};

BrowserWindowResult OpenBrowserWindow() { return BrowserWindowOpener::Open(); }

// The desktop loop has no window to open here: the browser build draws on
// its page (see OpenBrowserWindow), and under node there is nothing to draw on.
WindowOpenResult OpenWindow(const WindowConfig&) {
    WindowOpenResult r;
    r.error = WindowError::NoDisplay;
    r.message = "no display in the WebAssembly build";
    return r;
}

// Scales from window units to framebuffer pixels and flips y, so that it counts up from the
// bottom. In a 400x300 window with an 800x600 buffer, (100, 50) becomes (200, 500). A window side
// of zero uses a scale of 1 instead of dividing by it.
Vec2 WindowToScreenPixels(double x, double y, int ww, int wh, int fw, int fh) {
    const double sx = ww > 0 ? static_cast<double>(fw) / ww : 1.0;
    const double sy = wh > 0 ? static_cast<double>(fh) / wh : 1.0;
    return {static_cast<float>(x * sx), static_cast<float>((wh - y) * sy)};
}

BrowserWindow::~BrowserWindow() {
    // The callbacks stay registered on the page and do nothing once this is null. If a newer
    // window has taken the pointer, it is left in place.
    if (g_window == this) g_window = nullptr;
    emscripten_webgl_destroy_context(context_);
}

void BrowserWindow::PollEvents(Input& input) {
    // Nothing is queued here: the callbacks write to this Input whenever the browser runs them,
    // also between polls, so it must stay alive as long as events can arrive.
    input_ = &input;
    FollowCanvasSize();
}

void BrowserWindow::FollowCanvasSize() {
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size(kCanvas, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) return;
    const double ratio = emscripten_get_device_pixel_ratio();
    // Rounds to whole pixels: 412 units at a ratio of 2.625 are 1081.5 and give 1082.
    const int w = static_cast<int>(std::lround(cssW * (ratio > 0 ? ratio : 1)));
    const int h = static_cast<int>(std::lround(cssH * (ratio > 0 ? ratio : 1)));
    // Stored before the early return, because the page size can change while the pixel size does
    // not: 800 at ratio 1 and 400 at ratio 2 both give 800 pixels, yet pointer scaling differs.
    cssWidth_ = cssW;
    cssHeight_ = cssH;
    // Setting a canvas's size clears it, even to the same value, so this is done only on a change.
    if (w == width_ && h == height_) return;
    if (w > 0 && h > 0) emscripten_set_canvas_element_size(kCanvas, w, h);
    width_ = w;
    height_ = h;
}

void BrowserWindow::FramebufferSize(int& w, int& h) const {
    // A hidden page reports an empty framebuffer; the real size is kept for when it is shown
    // again.
    if (hidden_) {
        w = h = 0;
        return;
    }
    w = width_;
    h = height_;
}

double BrowserWindow::Now() const { return emscripten_get_now() / 1000.0; }

void BrowserWindow::OnPointer(bool held, double cssX, double cssY) {
    if (!input_) return;
    const int cw = static_cast<int>(std::lround(cssWidth_)), ch = static_cast<int>(std::lround(cssHeight_));
    input_->SetPointer(held, WindowToScreenPixels(cssX, cssY, cw, ch, width_, height_));
}

void BrowserWindow::OnTouch(int type, const EmscriptenTouchEvent& e) {
    for (int i = 0; i < e.numTouches; ++i) {
        const EmscriptenTouchPoint& t = e.touches[i];
        if (!t.isChanged) continue;
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            // Only a touch start picks the steering finger. If finger 5 steers and 7 comes down, 7
            // is skipped, and it does not take over when 5 lifts; it has to touch again.
            if (finger_ >= 0 || mouseHeld_) continue;  // someone already steers
            finger_ = t.identifier;
            OnPointer(true, t.targetX, t.targetY);
        } else if (t.identifier == finger_) {
            const bool lifted = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
            OnPointer(!lifted, t.targetX, t.targetY);
            if (lifted) finger_ = -1;
        }
    }
}

void BrowserWindow::OnMouse(int type, const EmscriptenMouseEvent& e) {
    if (finger_ >= 0) return;
    // Window-wide moves and releases carry positions from the page's corner;
    // make them relative to the canvas as the canvas's own events are.
    double x = e.targetX, y = e.targetY;
    if (type != EMSCRIPTEN_EVENT_MOUSEDOWN) {
        // A clientX of 150 with the canvas's left edge at 20 gives 130.
        x = e.clientX - EM_ASM_DOUBLE({ return document.querySelector('#canvas').getBoundingClientRect().left; });
        y = e.clientY - EM_ASM_DOUBLE({ return document.querySelector('#canvas').getBoundingClientRect().top; });
    }
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        if (e.button != 0) return;
        mouseHeld_ = true;
        OnPointer(true, x, y);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
        // Drops releases whose press began outside the canvas or was already let go by OnBlur.
        if (e.button != 0 || !mouseHeld_) return;
        mouseHeld_ = false;
        OnPointer(false, x, y);
    } else {
        // Moves without a button still update the position, with held false.
        OnPointer(mouseHeld_, x, y);
    }
}

void BrowserWindow::OnHidden(bool hidden) {
    // Letting go comes first and hidden_ is updated before onVisibility runs, so the handler sees
    // the new state. A repeated event with the same value does nothing.
    if (hidden && !hidden_) OnBlur();
    if (!hidden && hidden_) ++shownCount_;
    const bool changed = hidden != hidden_;
    hidden_ = hidden;
    if (changed && onVisibility) onVisibility(hidden);
}

void BrowserWindow::OnBlur() {
    // The release may happen where the page cannot see it. A finger that is still down is
    // forgotten too, and steers again only after a new touch start.
    finger_ = -1;
    mouseHeld_ = false;
    if (input_) input_->ReleaseAll();
}

}  // namespace engine
