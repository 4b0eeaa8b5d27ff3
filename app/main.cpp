// turfstack: the game's executable. Parses the command line, then plays in a
// window or headless.

#include <cstdio>

#include "app/headless_run.h"
#include "app/options.h"

int main(int argc, char** argv) {
    app::Options opts;
    if (auto exitCode = app::Parse(argc, argv, opts)) return *exitCode;
    // Until the window back end exists every run is headless.
    return app::RunHeadless(opts);
}
