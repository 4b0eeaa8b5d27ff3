#include "app/game_session.h"

#include <filesystem>

#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"
#include "engine/scene/camera.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_system.h"
#include "game/hud/number_format.h"
#include "game/match/game_manager.h"
#include "game/scene/game_scene.h"
#include "game/scene/match_report.h"

namespace app {

namespace fs = std::filesystem;
using namespace Kestrelbay::Gameplay;

std::unique_ptr<GameSession> GameSession::Create(const Options& opts, std::string& error,
                                                 const AddDrawing& addDrawing,
                                                 std::unique_ptr<engine::SettingsStore> store) {
    std::unique_ptr<GameSession> s(new GameSession());
    s->opts_ = opts;
    fs::path assets = opts.assetDir.empty() ? fs::path(TURFSTACK_ASSET_DIR) : fs::path(opts.assetDir);
    auto loaded = LoadSceneSettings(assets / "scene.json");
    if (auto* msg = std::get_if<std::string>(&loaded)) {
        error = *msg;
        return nullptr;
    }
    s->settings_ = std::get<SceneSettings>(loaded);
    if (opts.fps) s->settings_.match.showFps = true;
    std::string fontProblem = engine::Font::CheckDefaultFonts();
    if (!fontProblem.empty()) {
        error = fontProblem;
        return nullptr;
    }
    Kestrelbay::UI::UseSystemNumberFormat();

    fs::path dir = opts.dataDir.empty() ? engine::DefaultDataDir() : fs::path(opts.dataDir);
    engine::EngineServices services;
    services.settings =
        store ? std::move(store) : std::make_unique<engine::FileSettingsStore>(dir / "settings.json");
    services.random = std::make_unique<engine::Random>(opts.seed);
    s->engine_ = std::make_unique<engine::Engine>(std::move(services));
    s->engine_->AddSystem(std::make_unique<engine::PhysicsWorld>());
    s->engine_->AddSystem(std::make_unique<engine::UiSystem>());
    if (addDrawing && !addDrawing(*s->engine_, error)) return nullptr;

    GameSceneOptions sceneOptions;
    sceneOptions.autopilot = opts.autopilot;
    RegisterGameScene(s->engine_->scene(), s->settings_, sceneOptions);
    s->engine_->scene().LoadSceneNow(kGameSceneName);
    s->startTapFrames_ = opts.start && !opts.autopilot ? 2 : 0;
    return s;
}

void GameSession::Frame(double seconds) {
    // --start: a tap in the middle of the start page, down then up.
    if (startTapFrames_ > 0) {
        engine::Vec2 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
        engine_->input().SetPointer(startTapFrames_ == 2, centre);
        --startTapFrames_;
    }
    engine_->RunFrame(seconds);
}

bool GameSession::MatchOver() const {
    return GameManager::gm && GameManager::gm->ending() != GameManager::Ending::None;
}

nlohmann::json GameSession::Report() const {
    return MatchReport(engine_->scene(), opts_.seed);
}

}  // namespace app
