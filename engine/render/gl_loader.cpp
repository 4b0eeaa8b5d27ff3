// Loads the window and OpenGL back end module on the first window (see
// gl_back_end.h): next to the executable, as in the build tree, else where
// an install puts it from the executable's folder.

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/render/gl_back_end.h"

#ifndef TURFSTACK_GL_MODULE
#define TURFSTACK_GL_MODULE "libturfstack_gl.so"
#endif
#ifndef TURFSTACK_LIB_FROM_BIN
#define TURFSTACK_LIB_FROM_BIN "../lib/turfstack"
#endif

namespace engine {

namespace {

namespace fs = std::filesystem;

struct Loaded {
    const GlBackEnd* backEnd = nullptr;
    std::string error;  // why it could not be loaded
};

const Loaded& BackEnd() {
    static const Loaded loaded = [] {
        Loaded l;
        std::error_code ec;
        const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
        const fs::path places[] = {bin / TURFSTACK_GL_MODULE,
                                   (bin / TURFSTACK_LIB_FROM_BIN / TURFSTACK_GL_MODULE).lexically_normal()};
        std::string tried;
        for (const fs::path& p : places) {
            if (!fs::is_regular_file(p, ec)) {
                tried += (tried.empty() ? "" : ", ") + p.string();
                continue;
            }
            // Never unloaded: the window and device it makes live to the end.
            void* handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = dlerror();
                l.error = "cannot load the window back end " + p.string() + " (" + (why ? why : "unknown error") + ")";
                return l;
            }
            auto entry = reinterpret_cast<const GlBackEnd* (*)()>(dlsym(handle, TURFSTACK_GL_BACK_END_SYMBOL));
            if (entry) l.backEnd = entry();
            if (!l.backEnd) l.error = "the window back end " + p.string() + " has no " TURFSTACK_GL_BACK_END_SYMBOL;
            return l;
        }
        l.error = "cannot find the window back end: no " + tried;
        return l;
    }();
    return loaded;
}

}  // namespace

WindowOpenResult OpenWindow(const WindowConfig& config) {
    const Loaded& l = BackEnd();
    if (l.backEnd) return l.backEnd->openWindow(config);
    WindowOpenResult r;
    r.error = WindowError::NoOpenGL;
    r.message = l.error;
    return r;
}

std::unique_ptr<GpuDevice> CreateGlDevice() {
    const Loaded& l = BackEnd();
    return l.backEnd ? l.backEnd->createDevice() : nullptr;
}

Vec2 WindowToScreenPixels(double x, double y, int ww, int wh, int fw, int fh) {
    const double sx = ww > 0 ? static_cast<double>(fw) / ww : 1.0;
    const double sy = wh > 0 ? static_cast<double>(fh) / wh : 1.0;
    return {static_cast<float>(x * sx), static_cast<float>((wh - y) * sy)};
}

}  // namespace engine
