/*
 * Runs a whole match without a window and lets a test steer it frame by frame. The constructor
 * starts the engine on services that record what they are asked to do, and keeps raw pointers to
 * them. World then creates the objects and starts play, UntilAlive waits for the columns, and
 * StepTo moves a runner and lets the game react. Tests read the outcome from the Runner handles,
 * the HUD pointers and the recorded calls, so World has to come before anything that uses those
 * handles or the manager, board and arena.
 */
#pragma once
// A small headless arena for the territory rules: a match manager, the
// arena, a live leaderboard with its panel, the HUD widgets the characters
// look up, and runners made by hand. Runners have no rigid body: tests move
// them by setting their position between fixed frames of 0.02 s.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/haptics.h"
#include "engine/platform/publisher.h"
#include "engine/platform/random.h"
#include "engine/platform/settings_store.h"
#include "engine/render/animator.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui.h"
#include "game/blocks/block_prefabs.h"
#include "game/blocks/stack_container.h"
#include "game/control/player_movement.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/leader_board_view.h"
#include "game/hud/text_widget.h"
#include "game/hud/trap_kill_score.h"
#include "game/match/game_manager.h"
#include "game/scoring/leader_board.h"
#include "game/territory/character.h"
#include "game/territory/main_mesh_controller.h"

namespace territorytest {

using engine::Color;
using engine::GameObject;
using engine::Vec3;
using namespace Kestrelbay::Gameplay;
namespace UI = Kestrelbay::UI;

// Fifty frames make one second, so the 100 frames UntilAlive allows are two seconds.
inline constexpr double kFrame = 0.02;
// About 1884.79, with pi cut to 3.14. Tests divide by it to get a percentage: the default start
// territory below, about 28.18, comes to roughly 1.5 percent.
inline constexpr float kArenaArea = 24.5f * 24.5f * 3.14f;
// The default start territory: half of 45 x 3 x 3 x sin 8 degrees.
inline const float kStartArea = static_cast<float>(0.5 * 45 * 9 * std::sin(8 * 3.14159265358979 / 180));

// An enemy as far as the territory rules go: its death switches it off
// first, then dies the way every character does.
class TestEnemy : public Character {
  public:
    int deaths = 0;
    void Die() override {
        ++deaths;
        // Cleared before the base call, so Character::Die runs with the character already marked
        // dead.
        SetIsAlive(false);
        Character::Die();
    }
};

// Tests fill this with designated initializers and name just what differs. C++ wants those in
// declaration order, so moving a field can break the tests that use it.
struct RunnerSetup {
    std::string name = "Player";
    // Runners stand at 0.5, while the trail points that tests compare with lie at height 0.
    Vec3 position{0, 0.5f, 0};
    bool player = true;
    int startBlocks = 5;  // the column holds twice as many
    Color color{0.2f, 0.4f, 0.8f, 1};
    // kStartArea is worked out for 45 points, 8 degrees apart at radius 3. With another count it
    // no longer matches the start territory.
    int startAreaPoints = 45;
    // Compared with a running distance that grows 0.04 a frame: 12 frames give 0.48, the 13th
    // gives 0.52 and drops a block. At 0.01 a block drops on every frame outside.
    float minDistanceSetBlock = 0.5f;
};

// A handle that owns nothing: copies refer to the same runner, and the pointers last as long as
// its objects in the scene. Dereferencing gives the Character, so the handle must have been filled
// by MakeRunner.
struct Runner {
    GameObject* go = nullptr;
    Character* character = nullptr;
    StackContainer* stack = nullptr;
    engine::Animator* animator = nullptr;
    engine::TrailRenderer* trail = nullptr;
    GameObject* model = nullptr;

    Character& operator*() const { return *character; }
    Character* operator->() const { return character; }
};

// Everything here stays null or empty when World is called with withHud set to false.
struct Hud {
    UI::BestPercent* best = nullptr;
    UI::GameOverText* gameOver = nullptr;
    UI::KIllCounterView* kills = nullptr;
    UI::FlyPopUpContainer* popUps = nullptr;
    UI::TrapKillScore* tally = nullptr;
    UI::ProgressBarRect* bar = nullptr;
    UI::LeaderBoardView* view = nullptr;
    std::vector<UI::LeaderBoardViewItem*> rows;
};

class TerritoryTest : public ::testing::Test {
  protected:
    // Services() runs while engine is being initialised and writes to store, haptics and
    // publisher, so those members must be declared before engine.
    TerritoryTest() : engine(Services()) {
        engine.AddSystem(std::make_unique<engine::PhysicsWorld>());
        engine.AddSystem(std::make_unique<engine::UiSystem>());
    }

    engine::EngineServices Services() {
        engine::EngineServices s;
        auto st = std::make_unique<engine::InMemorySettingsStore>();
        // The raw pointer is taken before the move, which leaves st empty. Haptics and publisher
        // follow the same pattern.
        store = st.get();
        s.settings = std::move(st);
        auto h = std::make_unique<engine::RecordingHaptics>();
        haptics = h.get();
        s.haptics = std::move(h);
        auto p = std::make_unique<engine::RecordingPublisherSdk>();
        publisher = p.get();
        s.publisher = std::move(p);
        // The fixed seed gives every run of a test the same random sequence.
        s.random = std::make_unique<engine::Random>(7);
        return s;
    }

    // Builds the manager, the HUD, the board, the runners and the arena in
    // one go (the arena finds the player when it is made). The match plays
    // unless told otherwise.
    std::vector<Runner> World(const std::vector<RunnerSetup>& setups, bool withHud = true) {
        std::vector<Runner> runners;
        scene().Batch([&] {
            manager = &scene().CreateGameObject("GameManager").AddComponent<GameManager>();
            if (withHud) MakeHud();
            board = &scene().CreateGameObject("LeaderBoard").AddComponent<LeaderBoard>();
            // Runners keep the order of the setups, so r[0] in a test belongs to the first one.
            for (const RunnerSetup& s : setups) runners.push_back(MakeRunner(s));
            arena = &scene().CreateGameObject("Arena").AddComponent<MainMeshController>();
        });
        // Play starts once the batch is done and every object exists. A test that wants the match
        // stopped switches it off after World returns.
        manager->SetIsPlaying(true);
        return runners;
    }

    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine.RunFrame(kFrame);
    }
    // Puts the runner somewhere and runs one frame.
    void StepTo(const Runner& r, Vec3 at) {
        // The position is set first, so this frame already sees the new place. The frame may move
        // the runner again: one put at x = 30 ends up back on the rim, near 24.5.
        r.go->transform().SetPosition(at);
        Frames(1);
    }
    // Lets the columns build up (a runner lives once its column is up).
    void UntilAlive(const std::vector<Runner>& runners) {
        // Checks before each frame, so runners already alive cost no frames. Nothing is checked
        // after the 100th frame, so coming alive in that one still counts as a failure.
        for (int i = 0; i < 100; ++i) {
            bool all = true;
            for (auto& r : runners) all = all && r->IsAlive();
            if (all) return;
            Frames(1);
        }
        // Does not stop the test, so later failures in it may simply follow from this one.
        ADD_FAILURE() << "the runners never came alive";
    }

    engine::Scene& scene() { return engine.scene(); }

    // The HUD pieces the characters look up by kind.
    void MakeHud() {
        GameObject& canvas = engine::ui::CreateCanvas(scene(), "HUD");
        engine::Transform& root = canvas.transform();
        hud.best = &Widget<UI::BestPercent>(root, "BestPercent");
        hud.gameOver = &Widget<UI::GameOverText>(root, "Message");
        hud.kills = &Widget<UI::KIllCounterView>(root, "Kills");
        hud.kills->_skullIcon = &engine::ui::CreateElement(root, "Skull").gameObject();

        auto& pops = engine::ui::CreateElement(root, "PopUps");
        pops.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});
        hud.popUps = &pops.gameObject().AddComponent<UI::FlyPopUpContainer>();
        hud.popUps->_parent = &pops.gameObject();
        hud.popUps->_areaPercentAdding = PopUp<UI::FlyAreaText>("AreaPopUp", "+ 0.00%");
        hud.popUps->_kill = PopUp<UI::FlyKillText>("KillPopUp", "Kill!");
        hud.tally = &engine::ui::CreateElement(root, "TrapKillScore").gameObject().AddComponent<UI::TrapKillScore>();
        hud.tally->_killScorePrefab = PopUp<UI::TrapKillScoreItem>("KillScore", "");

        auto& barBack = engine::ui::CreateElement(root, "ProgressBar");
        barBack.sizeDelta = {200, 20};
        auto& fill = engine::ui::CreateElement(barBack.transform(), "Fill");
        fill.Stretch();
        hud.bar = &barBack.gameObject().AddComponent<UI::ProgressBarRect>();
        hud.bar->_fillRect = &fill;
        hud.bar->_text = &engine::ui::CreateText(barBack.transform(), "Percent", "0.00%");

        auto& panel = engine::ui::CreateElement(root, "LeaderBoardPanel");
        hud.view = &panel.gameObject().AddComponent<UI::LeaderBoardView>();
        // Four rows are the most PanelRows can report, however many characters a test makes. The
        // view and hud.rows hold the same items in the same order.
        for (int i = 0; i < 4; ++i) {
            auto& bg = engine::ui::CreateImage(panel.transform(), "Row" + std::to_string(i));
            auto& item = bg.gameObject().AddComponent<UI::LeaderBoardViewItem>();
            item._background = &bg;
            item._text = &engine::ui::CreateText(bg.transform(), "Text", "");
            item.SetActive(false);
            hud.view->_items.emplace_back(&item);
            hud.rows.push_back(&item);
        }
    }

    // W needs a _text member. The widget and its text share one object.
    template <class W>
    W& Widget(engine::Transform& parent, const std::string& name) {
        engine::Text& t = engine::ui::CreateText(parent, name, "");
        W& w = t.gameObject().AddComponent<W>();
        w._text = &t;
        return w;
    }

    template <class Fly>
    static engine::Prefab PopUp(const std::string& name, const std::string& text) {
        // The text is captured by value because the builder can run after the caller's string is
        // gone.
        return {name, [text](GameObject& root) {
                    root.AddComponent<engine::RectTransform>();
                    auto& t = root.AddComponent<engine::Text>();
                    t.SetText(text);
                    auto& fly = root.AddComponent<Fly>();
                    fly._text = &t;
                    fly._flySpeed = 60;
                    fly._fadeSpeed = 0.02f;
                    // Left inactive, so building a pop-up does not yet show it.
                    root.SetActive(false);
                }};
    }

    static engine::Prefab DeathFx() {
        return {"DeathFx", [](GameObject& root) {
                    root.AddComponent<engine::ParticleSystem>();
                    root.AddComponent<DeathEffect>();
                }};
    }
    static engine::Prefab CaptureFx() {
        return {"CaptureFx", [](GameObject& root) { root.AddComponent<engine::ParticleSystem>(); }};
    }

    // The trail hangs directly under the runner, while the rig, the column and the drop point hang
    // under the model and turn with it.
    Runner MakeRunner(const RunnerSetup& s) {
        Runner r;
        r.go = &scene().CreateGameObject(s.name);
        r.go->transform().SetPosition(s.position);
        r.model = &scene().CreateGameObject("Model", &r.go->transform());
        GameObject& rig = scene().CreateGameObject("Rig", &r.model->transform());
        r.animator = &rig.AddComponent<engine::Animator>();
        GameObject& trailObj = scene().CreateGameObject("Trail", &r.go->transform());
        r.trail = &trailObj.AddComponent<engine::TrailRenderer>();
        // A new trail sphere needs a move longer than this width from the newest sphere: 0.6 adds
        // one, 0.3 adds just a trail point.
        r.trail->startWidth = 0.5f;
        r.trail->emitting = false;

        // The cast gives both branches one type, as pointers to the two classes do not convert to
        // each other.
        Character* c = s.player ? static_cast<Character*>(&r.go->AddComponent<PlayerMovement>())
                                : &r.go->AddComponent<TestEnemy>();
        c->_color = s.color;
        c->_model = r.model;
        c->startAreaPoints = s.startAreaPoints;
        c->_minDistanceSetBlock = s.minDistanceSetBlock;
        c->_deathEffect = DeathFx();
        c->_psTestCreateArea = CaptureFx();
        r.character = c;

        GameObject& stackParent = scene().CreateGameObject("StackParent", &r.model->transform());
        stackParent.transform().SetLocalPosition({0, 0.6f, -0.3f});
        GameObject& ground = scene().CreateGameObject("SetOnGround", &r.model->transform());
        // Behind the model: when it is turned 90 degrees to face +x, the drop point lies 0.55
        // towards -x.
        ground.transform().SetLocalPosition({0, 0.05f, -0.55f});
        StackContainer& stack = s.player
                                    ? static_cast<StackContainer&>(r.go->AddComponent<PlayerStackContainer>())
                                    : r.go->AddComponent<StackContainer>();
        stack._startBlocksCount = s.startBlocks;
        stack._stackSpawnPosAdditionPos = {0, 0.12f, 0};
        stack._stackParent = &stackParent;
        stack._setOnGroundPosition = &ground;
        stack._stackBlockPrefab = ColumnBlockPrefab();
        stack._groundBlockPrefab = GroundBlockPrefab();
        r.stack = &stack;
        return r;
    }

    // The rows the live panel shows, as "place- name percent%".
    std::vector<std::string> PanelRows() const {
        std::vector<std::string> out;
        for (auto* row : hud.rows)
            if (row->_text->enabled()) out.push_back(row->_text->text());
        return out;
    }

    // Counts from the start of the test, so to check one event, take the number before it and
    // compare.
    int Heavy() const {
        int n = 0;
        for (auto c : haptics->calls) n += c == engine::RecordingHaptics::Call::Heavy;
        return n;
    }

    // These three must stay above engine. Declared below it, their nullptr initializers would run
    // after Services() and wipe the pointers it stored.
    engine::InMemorySettingsStore* store = nullptr;
    engine::RecordingHaptics* haptics = nullptr;
    engine::RecordingPublisherSdk* publisher = nullptr;
    // Shares its name with the namespace, but engine:: still finds the namespace, because lookup
    // before :: ignores variables.
    engine::Engine engine;
    GameManager* manager = nullptr;
    LeaderBoard* board = nullptr;
    MainMeshController* arena = nullptr;
    Hud hud;
};

}  // namespace territorytest
