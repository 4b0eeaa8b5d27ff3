#include "app/headless_run.h"

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "engine/platform/log.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/engine.h"

namespace app {

int RunHeadless(const Options& opts) {
    engine::Log::Info("headless run: no window, no GL");
    std::filesystem::path dir = opts.dataDir.empty() ? engine::DefaultDataDir() : std::filesystem::path(opts.dataDir);
    engine::EngineServices services;
    services.settings = std::make_unique<engine::FileSettingsStore>(dir / "settings.json");
    services.random = std::make_unique<engine::Random>(opts.seed);
    engine::Engine eng(std::move(services));
    eng.RunHeadless(opts.seconds);
    nlohmann::json report = {{"seed", opts.seed}, {"seconds", opts.seconds}, {"frames", eng.clock().frameCount()}};
    std::cout << report.dump() << std::endl;
    return 0;
}

}  // namespace app
