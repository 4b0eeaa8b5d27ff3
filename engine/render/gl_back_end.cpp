// The module's entry point (see gl_back_end.h).

#include "engine/render/gl_back_end.h"

extern "C" const engine::GlBackEnd* turfstack_gl_back_end() {
    static const engine::GlBackEnd backEnd{&engine::OpenWindow, &engine::CreateGlDevice};
    return &backEnd;
}
