/*
 * Sets up one run of the game and steps it, either live, with or without a recording, or from a
 * replay. Create gathers options, settings and scene data, hangs a hook on the input, adds the
 * systems and loads the scene. The hook and Frame work as a pair: Frame sets the frame's length or
 * replay position before it runs the engine, and the hook uses that to record the input or to
 * replace it with the recorded one.
 */
#include "app/game_session.h"

#include "app/asset_dir.h"

#include <filesystem>

#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"
#include "engine/scene/camera.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_system.h"
#include "game/hud/number_format.h"
#include "game/match/game_manager.h"
#include "game/match/saved_settings.h"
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
    const fs::path assets = FindAssetDir(opts.assetDir, error);
    if (assets.empty()) return nullptr;
    if (!opts.replay.empty()) {
        // The recording says how the run was set up, and the settings live
        // in memory: a replay never touches the player's settings.
        s->replay_ = LoadReplay(opts.replay, assets / "scene.json", error);
        if (!s->replay_) return nullptr;
        const RecordedSetup& setup = s->replay_->setup;
        s->opts_.seed = s->replay_->replay.header.seed;
        s->opts_.autopilot = setup.autopilot;
        s->opts_.start = setup.start;
        s->opts_.fps = setup.fps;
        auto memory = std::make_unique<engine::InMemorySettingsStore>();
        // Only values the recording has are set, so a key that was absent when it was made is
        // absent again here.
        if (setup.level) memory->SetInt("CurrentLevel", *setup.level);
        if (setup.best) memory->SetFloat("BestAreaPercent", *setup.best);
        store = std::move(memory);
    }
    // Refers to the session's own copy, which by now holds the replay's seed and setup, so use `o`
    // rather than `opts` for those below.
    const Options& o = s->opts_;
    auto loaded = LoadSceneSettings(assets / "scene.json");
    if (auto* msg = std::get_if<std::string>(&loaded)) {
        error = *msg;
        return nullptr;
    }
    s->settings_ = std::get<SceneSettings>(loaded);
    if (o.fps) s->settings_.match.showFps = true;
    std::string fontProblem = engine::Font::CheckDefaultFonts();
    if (!fontProblem.empty()) {
        error = fontProblem;
        return nullptr;
    }
    Kestrelbay::UI::UseSystemNumberFormat();

    // Holds both the settings file and the last match's recording.
    fs::path dir = opts.dataDir.empty() ? engine::DefaultDataDir() : fs::path(opts.dataDir);
    engine::EngineServices services;
    services.settings =
        store ? std::move(store) : std::make_unique<engine::FileSettingsStore>(dir / "settings.json", nullptr,
                                                                                SavedSettingsRules());
    services.random = std::make_unique<engine::Random>(o.seed);
    // Windowed runs keep their recording in the data folder for bug reports.
    if (!s->replay_) {
        // Both places can apply at once. Headless and screenshot runs write only where --record
        // says, and a replay is not recorded again.
        if (!o.record.empty()) s->recordTo_.push_back(o.record);
        if (!o.headless && o.screenshot.empty()) s->recordTo_.push_back(dir / kLastMatchRecording);
    }
    if (!s->recordTo_.empty()) {
        RecordedSetup setup;
        setup.autopilot = o.autopilot;
        setup.start = o.start;
        setup.fps = o.fps;
        // Read before the services are moved into the engine, so the recording holds the level and
        // best area as they stood before play.
        const engine::SettingsStore& st = *services.settings;
        if (st.HasKey("CurrentLevel")) setup.level = st.GetInt("CurrentLevel");
        if (st.HasKey("BestAreaPercent")) setup.best = st.GetFloat("BestAreaPercent");
        engine::ReplayHeader header;
        header.seed = o.seed;
        header.settingsHash = SceneSettingsHash(assets / "scene.json");
        header.session = EncodeSetup(setup);
        s->recorder_ = std::make_unique<engine::ReplayWriter>(std::move(header));
    }
    s->engine_ = std::make_unique<engine::Engine>(std::move(services));
    if (s->recorder_) {
        // A bare pointer will do: the session stays at one heap address while its unique_ptr is
        // handed on, and the destructor takes the hook off.
        GameSession* self = s.get();
        s->engine_->input().SetFrameHook([self](engine::Input::State& frame) {
            self->recorder_->AddFrame(self->frameSeconds_, engine::Screen::width(), engine::Screen::height(), frame);
        });
    } else if (s->replay_) {
        GameSession* self = s.get();
        s->engine_->input().SetFrameHook([self](engine::Input::State& frame) {
            if (self->replayAt_ < self->replay_->replay.frames.size())
                self->replayInput_.Apply(self->replay_->replay.frames[self->replayAt_], frame);
            else
                frame = engine::Input::State{};  // over: nobody touches the screen
        });
    }
    s->engine_->AddSystem(std::make_unique<engine::PhysicsWorld>());
    s->engine_->AddSystem(std::make_unique<engine::UiSystem>());
    if (addDrawing && !addDrawing(*s->engine_, error)) return nullptr;

    GameSceneOptions sceneOptions;
    sceneOptions.autopilot = o.autopilot;
    RegisterGameScene(s->engine_->scene(), s->settings_, sceneOptions);
    s->engine_->scene().LoadSceneNow(kGameSceneName);
    // Counts the two frames of the tap, down and up. A replay needs none, as its input comes from
    // the recorded frames.
    s->startTapFrames_ = o.start && !o.autopilot && !s->replay_ ? 2 : 0;
    return s;
}

GameSession::~GameSession() {
    // The hook points at this session, so it goes before the members do. There is no engine when
    // Create gave up early.
    if (engine_) engine_->input().SetFrameHook(nullptr);
}

double GameSession::nextReplayFrameSeconds() const {
    // Zero for a live game and once the recording has run out, the same step Frame then gives the
    // engine.
    return replay_ && replayAt_ < replay_->replay.frames.size() ? replay_->replay.frames[replayAt_].seconds : 0;
}

const std::string& GameSession::recordedReport() const {
    // Gives the returned reference something lasting to point at when there is no replay.
    static const std::string none;
    return replay_ ? replay_->replay.report : none;
}

bool GameSession::SaveRecording(std::string& error) {
    // Having nothing to record counts as success.
    if (!recorder_) return true;
    const std::string bytes = recorder_->Finish(Report().dump());
    bool ok = true;
    // The write comes before `&& ok`, so each path is tried even after a failure. If the first
    // fails and the second works, the second file is written and the result is still false.
    for (const fs::path& p : recordTo_) ok = WriteFileAtomically(p, bytes, error) && ok;
    return ok;
}

void GameSession::Frame(double seconds) {
    if (replay_) {
        if (replayAt_ >= replay_->replay.frames.size()) {
            // Past the last recorded frame the engine still runs, but with no time passing, and
            // the `seconds` passed in is ignored throughout a replay.
            engine_->RunFrame(0);
            return;
        }
        const engine::ReplayFrame& f = replay_->replay.frames[replayAt_];
        // The recorded size is put back before the frame runs; a size of zero leaves the screen as
        // it is.
        if (f.screenWidth > 0 && f.screenHeight > 0) engine::Screen::SetSize(f.screenWidth, f.screenHeight);
        engine_->RunFrame(f.seconds);
        // Moved on only after the frame has run, because the hook reads the same index during it.
        ++replayAt_;
        return;
    }
    // --start: a tap in the middle of the start page, down then up.
    if (startTapFrames_ > 0) {
        engine::Vec2 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
        // Counter 2 presses and 1 releases, so the tap takes two frames.
        engine_->input().SetPointer(startTapFrames_ == 2, centre);
        --startTapFrames_;
    }
    // Set before RunFrame, since the recording hook stores it with the frame's input.
    frameSeconds_ = seconds;
    // --restart-at: the desktop's restart key, pressed on that frame.
    if (++frame_ == opts_.restartAt) engine_->input().PressKey(engine::Key::R);
    engine_->RunFrame(seconds);
    // Saves only on the frame where the match turns from running to over. A restart clears
    // `wasOver_` again, so the next ending saves too.
    if (recorder_ && !wasOver_ && MatchOver()) {
        // Kept as the match ends, in case the run never gets to its own end.
        std::string ignored;
        SaveRecording(ignored);
    }
    wasOver_ = MatchOver();
}

bool GameSession::MatchOver() const {
    // No game manager counts as a match that is not over.
    return GameManager::gm && GameManager::gm->ending() != GameManager::Ending::None;
}

nlohmann::json GameSession::Report() const {
    // In a replay this is the recorded seed, which Create copied into the options.
    return MatchReport(engine_->scene(), opts_.seed);
}

}  // namespace app
