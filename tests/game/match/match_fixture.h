#pragma once
// A whole match, headless: the real game scene built from the shipped scene
// file (or an edited copy of its settings) on an engine with physics and the
// UI, a recording publisher SDK, recording haptics and an in-memory settings
// store, driven by fixed frames of 0.02 s (one fixed step each).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/platform/haptics.h"
#include "engine/platform/publisher.h"
#include "engine/platform/random.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "game/control/player_movement.h"
#include "game/hud/text_widget.h"
#include "game/match/game_manager.h"
#include "game/match/in_game_timer.h"
#include "game/scene/game_scene.h"
#include "game/scene/scene_settings.h"
#include "game/scoring/final_leader_board.h"

namespace matchtest {

using engine::GameObject;
using Publisher = engine::RecordingPublisherSdk;
using Kind = engine::RecordingPublisherSdk::Call::Kind;
using namespace Kestrelbay::Gameplay;

inline constexpr double kFrame = 0.02;
inline constexpr int kFramesPerSecond = 50;

inline SceneSettings ShippedSettings() {
    auto loaded = LoadSceneSettings(TURFSTACK_ASSET_DIR "/scene.json");
    if (auto* msg = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *msg;
    return std::get<SceneSettings>(loaded);
}

// The shipped settings with no enemy on the arena: the player alone.
inline SceneSettings LoneSettings() {
    SceneSettings s = ShippedSettings();
    s.enemies.colors.clear();
    s.enemies.nicknames.clear();
    return s;
}

// The shipped settings with a player that never leaves home: it runs with
// no push at all, so a match can be watched to its end.
inline SceneSettings CalmSettings() {
    SceneSettings s = ShippedSettings();
    s.character.speed = 0;
    return s;
}

// Notes when its object is switched on or off, with how many calls the
// publisher had heard and whether the match was still playing then.
class EnableProbe : public engine::Component {
  public:
    const Publisher* publisher = nullptr;
    int enables = 0, disables = 0;
    std::size_t callsAtEnable = 0, callsAtDisable = 0;
    bool playingAtEnable = false;

  protected:
    void OnEnable() override {
        ++enables;
        if (publisher) callsAtEnable = publisher->calls.size();
        playingAtEnable = GameManager::gm && GameManager::gm->IsPlaying();
    }
    void OnDisable() override {
        ++disables;
        if (publisher) callsAtDisable = publisher->calls.size();
    }
};

class MatchTest : public ::testing::Test {
  protected:
    MatchTest() : engine(Services()) {
        engine.AddSystem(std::make_unique<engine::PhysicsWorld>());
        engine.AddSystem(std::make_unique<engine::UiSystem>());
    }

    engine::EngineServices Services() {
        engine::EngineServices s;
        auto st = std::make_unique<engine::InMemorySettingsStore>();
        store = st.get();
        s.settings = std::move(st);
        auto p = std::make_unique<Publisher>();
        publisher = p.get();
        s.publisher = std::move(p);
        auto h = std::make_unique<engine::RecordingHaptics>();
        haptics = h.get();
        s.haptics = std::move(h);
        s.random = std::make_unique<engine::Random>(20240607);
        return s;
    }

    // Registers the game scene and builds it now, as the app does.
    void Load(const SceneSettings& s) {
        settings = s;
        RegisterGameScene(engine.scene(), s);
        engine.scene().LoadSceneNow(kGameSceneName);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.RunFrame(kFrame);
    }
    void Seconds(double s) { Frames(static_cast<int>(std::lround(s * kFramesPerSecond))); }
    // Runs frames until `done` holds, at most `maxSeconds`; true when it held.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds) {
        for (int i = 0; i < std::lround(maxSeconds * kFramesPerSecond); ++i) {
            if (done()) return true;
            engine.RunFrame(kFrame);
        }
        return done();
    }

    // Taps the start page in the middle of the screen: down, then up.
    void TapStartPage() {
        engine::Vec2 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
        engine.input().SetPointer(true, centre);
        Frames(1);
        engine.input().SetPointer(false, centre);
        Frames(1);
    }

    // The first match of the run: the start page is tapped and the player's
    // column is built (a character lives from then on).
    void StartFirstMatch() {
        Frames(1);
        TapStartPage();
        ASSERT_TRUE(RunUntil([&] { return player()->IsAlive(); }, 3));
    }

    engine::Scene& scene() { return engine.scene(); }
    GameManager& gm() { return *GameManager::gm; }
    PlayerMovement* player() { return scene().FindObjectOfType<PlayerMovement>(true); }
    InGameTimer* timer() { return scene().FindObjectOfType<InGameTimer>(true); }
    // The first object of the scene with that name, inactive ones included
    // (objects with at least one component).
    GameObject* Named(const std::string& name) {
        for (auto* c : scene().FindObjectsOfType<engine::Component>(true))
            if (c->gameObject().name() == name) return &c->gameObject();
        return nullptr;
    }
    std::string TimerText() {
        auto* w = scene().FindObjectOfType<Kestrelbay::UI::TimerWidget>(true);
        return w ? w->text() : std::string("<none>");
    }
    GameObject& Overlay() { return *Named("GameOver"); }
    GameObject& TimeOutNotice() { return *Named("TimeIsOut"); }
    GameObject& StartPage() { return *Named("StartPage"); }
    GameObject& FinalPanel() { return *Named("FinalLeaderBoard"); }
    // The next buttons of the overlay and of the final ranking.
    GameObject& OverlayNext() { return Overlay().transform().Find("ButtonNext")->gameObject(); }
    GameObject& FinalNext() { return FinalPanel().transform().Find("ButtonNext")->gameObject(); }

    int Count(Kind kind) const {
        int n = 0;
        for (auto& c : publisher->calls) n += c.kind == kind;
        return n;
    }

    engine::InMemorySettingsStore* store = nullptr;
    Publisher* publisher = nullptr;
    engine::RecordingHaptics* haptics = nullptr;
    engine::Engine engine;
    SceneSettings settings;
};

}  // namespace matchtest
