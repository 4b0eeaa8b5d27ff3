#pragma once
// One run of the game: the engine with its services and systems, the
// designer settings, the game scene, and the report at the end.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/options.h"
#include "engine/scene/engine.h"
#include "game/scene/scene_settings.h"

namespace app {

class GameSession {
  public:
    // Adds the systems that draw (the window mode's renderer) after the UI
    // and before the scene is built; false with `error` set stops the run.
    using AddDrawing = std::function<bool(engine::Engine&, std::string& error)>;

    // Sets everything up; on a bad scene file, a missing font or a failed
    // renderer returns null with one line in `error`.
    // `store` replaces the player's settings file (the arena and replays
    // keep theirs in memory).
    static std::unique_ptr<GameSession> Create(const Options& opts, std::string& error,
                                               const AddDrawing& addDrawing = nullptr,
                                               std::unique_ptr<engine::SettingsStore> store = nullptr);

    engine::Engine& engine() { return *engine_; }
    // One frame of the given real length.
    void Frame(double seconds);
    nlohmann::json Report() const;
    // The match has ended (by time-out or by the player's death).
    bool MatchOver() const;

  private:
    GameSession() = default;
    Options opts_;
    Kestrelbay::Gameplay::SceneSettings settings_;
    std::unique_ptr<engine::Engine> engine_;
    int startTapFrames_ = 0;
};

}  // namespace app
