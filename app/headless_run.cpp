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
        std::cerr << "turfstack: " << OneLine(error) << "\n";
        return 2;
    }
    if (session->replaying()) {
        // The recorded frames as they were; the report must be the recorded one.
        while (!session->replayOver()) session->Frame(0);
        const std::string report = session->Report().dump();
        std::cout << report << std::endl;
        if (report != session->recordedReport()) {
            std::cerr << "turfstack: the replay went another way than the recorded run, which reported "
                      << session->recordedReport() << "\n";
            return 1;
        }
        return 0;
    }
    // A fixed frame time: with the seed, a run replays exactly.
    constexpr double kFrame = 1.0 / 60.0;
    double elapsed = 0;
    while (elapsed + 1e-9 < opts.seconds) {
        session->Frame(kFrame);
        elapsed += kFrame;
    }
    std::cout << session->Report().dump() << std::endl;
    if (!session->SaveRecording(error)) {
        std::cerr << "turfstack: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace app
