#pragma once
// One run of the game: the engine with its services and systems, the
// designer settings, the game scene, and the report at the end.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "app/recording.h"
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

    ~GameSession();

    engine::Engine& engine() { return *engine_; }
    // One frame of the given real length. Playing a recording (--replay),
    // the frame takes the recorded length, screen size and input instead;
    // once the recording is over the game stands still.
    void Frame(double seconds);
    nlohmann::json Report() const;
    // The match has ended (by time-out or by the player's death).
    bool MatchOver() const;

    // Playing a recording: whether it is played, and whether it is over.
    bool replaying() const { return replay_ != nullptr; }
    bool replayOver() const { return replay_ && replayAt_ >= replay_->replay.frames.size(); }
    // The recorded length of the next frame (0 when over).
    double nextReplayFrameSeconds() const;
    // The report the recorded run gave.
    const std::string& recordedReport() const;

    // Writes the recording so far (to --record FILE and, for windowed runs,
    // the data folder's last-match file). Also done when a match ends.
    bool SaveRecording(std::string& error);

private:
    GameSession() = default;
    Options opts_;
    Kestrelbay::Gameplay::SceneSettings settings_;
    std::unique_ptr<engine::Engine> engine_;
    int startTapFrames_ = 0;

    // Recording.
    std::unique_ptr<engine::ReplayWriter> recorder_;
    std::vector<std::filesystem::path> recordTo_;
    double frameSeconds_ = 0;
    bool wasOver_ = false;
    // Playing back.
    std::shared_ptr<const LoadedReplay> replay_;
    std::size_t replayAt_ = 0;
    engine::ReplayInput replayInput_;
    int frame_ = 0;
};

}  // namespace app
