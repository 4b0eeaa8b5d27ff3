#pragma once

#include "app/options.h"

namespace app {

// Plays in the page (the browser build): a WebGL 2 canvas filling the page,
// one game frame per animation frame of the browser, paused while the page
// is hidden. Settings live in the browser's storage (mounted at /data by the
// page). Returns at once with the loop running, or with a non-zero status
// after telling the page in plain words what stopped the game.
int RunBrowser(Options opts);

}  // namespace app
