// turfstack: the game's executable. Parses the command line, then plays in a
// window or headless.

#include <cstdio>

#include "app/arena.h"
#include "app/headless_run.h"
#include "app/options.h"
#include "app/window_loop.h"
#include "engine/platform/log.h"
#ifdef TURFSTACK_BROWSER
#include "app/browser_loop.h"
#endif

// The arena command is looked for first, since it has a parser of its own. A value from either
// parser is the exit status and ends the process; an empty optional means the options are filled
// and play can begin.
int main(int argc, char** argv) {
    if (app::IsArenaCommand(argc, argv)) {
        app::ArenaOptions arena;
        if (auto exitCode = app::ParseArena(argc, argv, arena)) return *exitCode;
        return app::RunArena(arena);
    }
    app::Options opts;
    if (auto exitCode = app::Parse(argc, argv, opts)) return *exitCode;
    if (opts.verbose) engine::Log::SetStandardErrorLevel(engine::LogLevel::Debug);
#ifdef TURFSTACK_BROWSER
    if (!opts.headless) return app::RunBrowser(opts);
#endif
    return opts.headless ? app::RunHeadless(opts) : app::RunWindow(opts);
}
