/*
 * Keeps one draw list for the program, built on first call.
 */
#include "engine/scene/overlay.h"

namespace engine {

OverlayDrawList& CurrentOverlay() {
    static OverlayDrawList list;
    return list;
}

}  // namespace engine
