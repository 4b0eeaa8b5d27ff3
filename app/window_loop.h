#pragma once

#include "app/options.h"

namespace app {

// Plays a match (or, with --demo, the demo scene) in a window until it is
// closed: frames paced to the clock's target
// frame rate, the scene drawn each frame. With --screenshot, renders
// `opts.frames` frames at a fixed frame time, writes the last one as a PNG
// and returns. Returns the exit status: 2 when there is no display (the
// message points to --headless) or a shader file is missing or broken.
int RunWindow(const Options& opts);

}  // namespace app
