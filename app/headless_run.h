#pragma once

#include "app/options.h"

namespace app {

// Plays `opts.seconds` of game time with a fixed frame time and no window,
// then prints the run's JSON report on standard output. Returns the exit
// status.
int RunHeadless(const Options& opts);

}  // namespace app
