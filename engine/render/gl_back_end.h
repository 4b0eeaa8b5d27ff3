#pragma once
// The window and OpenGL back end is a module of its own (libturfstack_gl.so,
// built from window.cpp and gl_device.cpp), loaded the first time the game
// opens a window. A run without a window never loads it, nor GLFW, libepoxy
// and the X libraries they bring: those are most of what the dynamic linker
// would otherwise do at every start.
//
// The module hands the engine its two entry points; it calls back into the
// game only for input and logging (the symbols cmake/game_exports.list
// exports from the executable).

#include <memory>

#include "engine/render/gpu_device.h"
#include "engine/render/window.h"

namespace engine {

struct GlBackEnd {
    WindowOpenResult (*openWindow)(const WindowConfig& config);
    std::unique_ptr<GpuDevice> (*createDevice)();
};

}  // namespace engine

// The one symbol the module exports.
extern "C" const engine::GlBackEnd* turfstack_gl_back_end();
#define TURFSTACK_GL_BACK_END_SYMBOL "turfstack_gl_back_end"
