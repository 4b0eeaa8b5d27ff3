#include "app/headless_run.h"

#include <cstdio>
#include <iostream>

#include "app/game_session.h"
#include "engine/platform/log.h"

namespace app {

int RunHeadless(const Options& opts) {
    std::string error;
    auto session = GameSession::Create(opts, error);
    if (!session) {
        std::cerr << "turfstack: " << error << "\n";
        return 2;
    }
    // A fixed frame time: with the seed, a run replays exactly.
    constexpr double kFrame = 1.0 / 60.0;
    double elapsed = 0;
    while (elapsed + 1e-9 < opts.seconds) {
        session->Frame(kFrame);
        elapsed += kFrame;
    }
    std::cout << session->Report().dump() << std::endl;
    return 0;
}

}  // namespace app
