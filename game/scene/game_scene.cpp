#include "game/scene/game_scene.h"

#include <string>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/animator.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/models.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui.h"
#include "game/blocks/block_field.h"
#include "game/blocks/block_prefabs.h"
#include "game/blocks/stack_container.h"
#include "game/control/autopilot.h"
#include "game/control/camera_movement.h"
#include "game/control/player_movement.h"
#include "game/hud/enemy_indicators.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/leader_board_view.h"
#include "game/hud/start_page.h"
#include "game/hud/text_widget.h"
#include "game/hud/trap_kill_score.h"
#include "game/match/game_manager.h"
#include "game/match/in_game_timer.h"
#include "game/opponents/enemy_container.h"
#include "game/scoring/final_leader_board.h"
#include "game/scoring/leader_board.h"
#include "game/scene/character_template.h"
#include "game/territory/main_mesh_controller.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

namespace {

// ---- small UI helpers, in canvas pixels from the bottom-left ----

RectTransform& Rt(Component& c) { return *c.GetComponent<RectTransform>(); }

Text& Label(Transform& parent, const std::string& name, const std::string& text, float size, Vec2 anchor, Vec2 pivot,
            Vec2 pos, Vec2 box, TextAnchor align = TextAnchor::MiddleCenter, Color color = Color::White()) {
    Text& t = ui::CreateText(parent, name, text, size, color);
    t.alignment = align;
    t.raycastTarget = false;
    Rt(t).Place(anchor, pivot, pos, box);
    return t;
}

Image& Panel(Transform& parent, const std::string& name, Color color, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 box,
             ImageShape shape = ImageShape::RoundedRectangle) {
    Image& img = ui::CreateImage(parent, name, color, shape);
    Rt(img).Place(anchor, pivot, pos, box);
    return img;
}

Image& FullScreen(Transform& parent, const std::string& name, Color color) {
    Image& img = ui::CreateImage(parent, name, color);
    Rt(img).Stretch();
    return img;
}

// A rounded button with a label; `onClick` runs on a click.
GameObject& MakeButton(Transform& parent, const std::string& name, const std::string& caption, Vec2 anchor, Vec2 pos,
                       std::function<void()> onClick) {
    Image& bg = Panel(parent, name, Color(0.16f, 0.75f, 0.42f, 1), anchor, {0.5f, 0.5f}, pos, {300, 96});
    Button& b = bg.gameObject().AddComponent<Button>();
    b.onClick.AddListener(std::move(onClick));
    Label(bg.transform(), "Caption", caption, 44, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 96});
    return bg.gameObject();
}

template <class W>
W& Widget(Text& text) {
    W& w = text.gameObject().AddComponent<W>();
    w._text = &text;
    return w;
}

// ---- templates ----

Prefab PopUpPrefab(const std::string& name, const std::string& text, Color color, bool area, const HudSettings& hud) {
    return {name, [=](GameObject& root) {
                auto& rt = root.AddComponent<RectTransform>();
                rt.sizeDelta = {420, 80};
                Text& t = root.AddComponent<Text>();
                t.SetText(text);
                t.fontSize = 52;
                t.bold = true;
                t.alignment = TextAnchor::MiddleCenter;
                t.raycastTarget = false;
                t.SetColor(color);
                Kestrelbay::UI::FlyText* fly = area ? static_cast<Kestrelbay::UI::FlyText*>(
                                                          &root.AddComponent<Kestrelbay::UI::FlyAreaText>())
                                                    : &root.AddComponent<Kestrelbay::UI::FlyKillText>();
                fly->_text = &t;
                fly->_flySpeed = hud.flySpeed;
                fly->_fadeSpeed = hud.fadeSpeed;
                root.SetActive(false);
            }};
}

// The kill tally's label: "+N" in bold, right-aligned under the kill counter.
Prefab KillScorePrefab() {
    return {"KillScore", [](GameObject& root) {
                auto& rt = root.AddComponent<RectTransform>();
                rt.anchorMin = rt.anchorMax = {1, 1};
                rt.pivot = {1, 1};
                rt.sizeDelta = {160, 64};
                Text& t = root.AddComponent<Text>();
                t.fontSize = 48;
                t.bold = true;
                t.alignment = TextAnchor::MiddleRight;
                t.raycastTarget = false;
                t.SetColor(Color(1, 0.82f, 0.25f, 1));
                root.AddComponent<Kestrelbay::UI::TrapKillScoreItem>()._text = &t;
                root.SetActive(false);
            }};
}

// Off-screen enemy arrows over the whole screen, and the kill tally under
// the kill counter. Neither takes the pointer: the stick is under them.
void BuildOpponentsHud(Transform& root, const SceneSettings& s) {
    RectTransform& layer = ui::CreateElement(root, "EnemyIndicators");
    layer.Stretch();
    auto& indicators = layer.gameObject().AddComponent<Kestrelbay::UI::EnemyIndicatorController>();
    for (int i = 0; i < s.hud.enemyArrows; ++i) {
        Image& arrow = ui::CreateImage(layer.transform(), "Arrow" + std::to_string(i), Color::White(), ImageShape::Dart);
        arrow.raycastTarget = false;
        Rt(arrow).sizeDelta = {56, 56};
        Text& name = ui::CreateText(arrow.transform(), "Name", "", 26, Color::White());
        name.bold = true;
        name.alignment = TextAnchor::MiddleCenter;
        name.raycastTarget = false;
        auto& item = arrow.gameObject().AddComponent<Kestrelbay::UI::EnemyIndicatorItem>();
        item._arrowImage = &arrow;
        item._enemyName = &name;
        arrow.gameObject().SetActive(false);
        indicators._arrows.emplace_back(&item);
    }

    GameObject& tallyObj = ui::CreateElement(root, "TrapKillScore").gameObject();
    Rt(*tallyObj.GetComponent<RectTransform>()).Place({1, 1}, {1, 1}, {-24, -160}, {160, 64});
    auto& tally = tallyObj.AddComponent<Kestrelbay::UI::TrapKillScore>();
    tally._killScorePrefab = KillScorePrefab();
    tally._offset = s.hud.killScoreOffset;
    tally._waitTime = s.hud.killScoreWaitTime;
    tally._flySpeed = s.hud.killScoreFlySpeed;
    tally._fadeSpeed = s.hud.killScoreFadeSpeed;
}

// ---- the parts of the scene ----

struct Hud {
    GameObject* canvas = nullptr;
    GameObject* startPage = nullptr;
    GameObject* timeOut = nullptr;
    GameObject* replay = nullptr;
    Kestrelbay::UI::TimerWidget* timer = nullptr;
    Text* fps = nullptr;
};

Hud BuildHud(Scene& scene, const SceneSettings& s) {
    Hud hud;
    GameObject& canvas = ui::CreateCanvas(scene, "HUD");
    hud.canvas = &canvas;
    Transform& root = canvas.transform();
    const Vec2 top{0.5f, 1}, topLeft{0, 1}, topRight{1, 1}, centre{0.5f, 0.5f}, bottomLeft{0, 0};

    // The stick's touch area covers the screen under everything else.
    Image& area = FullScreen(root, "StickArea", Color(0, 0, 0, 0));
    auto& stick = area.gameObject().AddComponent<JoystickController>();
    Image& big = Panel(area.transform(), "BigStick", Color(1, 1, 1, 0.25f), bottomLeft, centre, {360, 240}, {230, 230},
                       ImageShape::Disc);
    Image& small = Panel(area.transform(), "SmallStick", Color(1, 1, 1, 0.7f), bottomLeft, centre, {360, 240},
                         {96, 96}, ImageShape::Disc);
    big.raycastTarget = small.raycastTarget = false;
    stick.bigStick = &Rt(big);
    stick.smallStick = &Rt(small);

    // Top bar: best percent, timer, progress bar, kills, on a dark band so
    // white text reads over the bright floor.
    Image& band = ui::CreateImage(root, "TopBar", Color(0.08f, 0.11f, 0.2f, 0.55f));
    band.raycastTarget = false;
    Rt(band).SetAnchors({0, 1}, {1, 1});
    Rt(band).pivot = {0.5f, 1};
    Rt(band).anchoredPosition = {0, 0};
    Rt(band).sizeDelta = {0, 150};
    Text& best = Label(root, "BestPercent", "Best: 0.00%", 34, topLeft, {0, 1}, {24, -24}, {320, 48},
                       TextAnchor::MiddleLeft);
    Widget<Kestrelbay::UI::BestPercent>(best);

    Image& timerBg = Panel(root, "TimerBack", Color(0, 0, 0, 0.35f), top, {0.5f, 1}, {0, -20}, {200, 70});
    timerBg.raycastTarget = false;
    Text& timer = Label(timerBg.transform(), "Timer", Kestrelbay::UI::TimerWidget::Format(s.match.startValue), 48,
                        centre, centre, {0, 0}, {200, 70});
    hud.timer = &Widget<Kestrelbay::UI::TimerWidget>(timer);

    Image& barBack = Panel(root, "ProgressBar", Color(0, 0, 0, 0.3f), top, {0.5f, 1}, {0, -104},
                           {s.hud.progressBarWidth, 26});
    barBack.raycastTarget = false;
    Image& fill = ui::CreateImage(barBack.transform(), "Fill", s.player.color, ImageShape::RoundedRectangle);
    fill.cornerRadius = 10;
    fill.raycastTarget = false;
    Rt(fill).Stretch();
    Text& barText = Label(barBack.transform(), "Percent", "0.00%", 26, {1, 0.5f}, {0, 0.5f}, {12, 0}, {140, 36},
                          TextAnchor::MiddleLeft);
    auto& bar = barBack.gameObject().AddComponent<Kestrelbay::UI::ProgressBarRect>();
    bar._fillRect = &Rt(fill);
    bar._text = &barText;
    bar._startValue = s.hud.progressBarWidth;

    Image& skull = Panel(root, "Skull", Color(0.95f, 0.95f, 0.95f, 1), topRight, {1, 1}, {-110, -26}, {44, 44},
                         ImageShape::Disc);
    skull.raycastTarget = false;
    Text& kills = Label(root, "Kills", "x0", 38, topRight, {1, 1}, {-24, -22}, {80, 50}, TextAnchor::MiddleRight);
    auto& killView = Widget<Kestrelbay::UI::KIllCounterView>(kills);
    killView._skullIcon = &skull.gameObject();

    // Live leaderboard: four rows under the best percent.
    GameObject& boardObj = ui::CreateElement(root, "LeaderBoardPanel").gameObject();
    Rt(*boardObj.GetComponent<RectTransform>()).Place(topLeft, {0, 1}, {16, -162}, {300, 200});
    auto& view = boardObj.AddComponent<Kestrelbay::UI::LeaderBoardView>();
    for (int i = 0; i < 4; ++i) {
        Image& rowBg = Panel(boardObj.transform(), "Row" + std::to_string(i), Color(1, 1, 1, 0.8f), topLeft, {0, 1},
                             {0, -4.f - 46.f * i}, {290, 40});
        rowBg.raycastTarget = false;
        Text& rowText = Label(rowBg.transform(), "Text", "", 26, {0, 0.5f}, {0, 0.5f}, {12, 0}, {270, 40},
                              TextAnchor::MiddleLeft);
        auto& item = rowBg.gameObject().AddComponent<Kestrelbay::UI::LeaderBoardViewItem>();
        item._text = &rowText;
        item._background = &rowBg;
        item.SetActive(false);
        view._items.emplace_back(&item);
    }

    // Fly-up pop-ups rise from the middle of the screen.
    GameObject& pops = ui::CreateElement(root, "PopUps").gameObject();
    Rt(*pops.GetComponent<RectTransform>()).Place(centre, centre, {0, 120}, {10, 10});
    auto& popUps = pops.AddComponent<Kestrelbay::UI::FlyPopUpContainer>();
    popUps._parent = &pops;
    popUps._areaPercentAdding = PopUpPrefab("AreaPopUp", "+ 0.00%", s.player.color, true, s.hud);
    popUps._kill = PopUpPrefab("KillPopUp", "Kill!", Color(1, 0.3f, 0.3f, 1), false, s.hud);

    BuildOpponentsHud(root, s);

    // Frame rate.
    if (s.match.showFps)
        hud.fps = &Label(root, "FPS", "FPS: 0", 24, bottomLeft, {0, 0}, {12, 10}, {200, 32}, TextAnchor::LowerLeft,
                         Color(1, 1, 1, 0.7f));

    // The time-out notice.
    Text& timeOut = Label(root, "TimeIsOut", "Time's up!", 76, centre, centre, {0, 260}, {600, 110},
                          TextAnchor::MiddleCenter, Color(1, 0.85f, 0.2f, 1));
    timeOut.bold = true;
    timeOut.gameObject().SetActive(false);
    hud.timeOut = &timeOut.gameObject();

    // The game-over overlay with the death message and its next button.
    Image& overlay = FullScreen(root, "GameOver", Color(0, 0, 0, 0.45f));
    Text& message = Label(overlay.transform(), "Message", "", 48, centre, centre, {0, 140}, {680, 90});
    Widget<Kestrelbay::UI::GameOverText>(message);
    // The menu lives on an object that is on from the start, so it hands
    // itself to the match manager when the scene is built.
    auto& menu = ui::CreateElement(root, "MainMenu").gameObject().AddComponent<MainMenu>();
    GameObject& next = MakeButton(overlay.transform(), "ButtonNext", "Next", centre, {0, -120}, [] {
        if (GameManager::gm && GameManager::gm->mm) GameManager::gm->mm->Retry();
    });
    next.SetActive(false);
    menu._buttonNext = &next;
    menu.gameOver = &overlay.gameObject();
    overlay.gameObject().SetActive(false);

    // The final ranking.
    Image& finalPanel = FullScreen(root, "FinalLeaderBoard", Color(0.05f, 0.08f, 0.15f, 0.8f));
    auto& final = finalPanel.gameObject().AddComponent<FinalLeaderBoard>();
    Label(finalPanel.transform(), "Title", "Final ranking", 60, top, {0.5f, 1}, {0, -140}, {600, 80});
    GameObject& layout = ui::CreateElement(finalPanel.transform(), "Layout").gameObject();
    Rt(*layout.GetComponent<RectTransform>()).Place(centre, centre, {0, 120}, {560, 640});
    const int rows = static_cast<int>(s.enemies.colors.size()) + 1;
    for (int i = 0; i < rows; ++i) {
        Image& rowBg = Panel(layout.transform(), "Item" + std::to_string(i), Color(1, 1, 1, 0.12f), top, {0.5f, 1},
                             {0, -8.f - 72.f * i}, {540, 64});
        rowBg.raycastTarget = false;
        Text& name = Label(rowBg.transform(), "Name", "", 34, {0, 0.5f}, {0, 0.5f}, {20, 0}, {340, 60},
                           TextAnchor::MiddleLeft);
        Text& score = Label(rowBg.transform(), "Scores", "", 34, {1, 0.5f}, {1, 0.5f}, {-20, 0}, {180, 60},
                            TextAnchor::MiddleRight);
        auto& item = rowBg.gameObject().AddComponent<Kestrelbay::UI::FinalLeaderBoardItem>();
        item._name = &name;
        item._scores = &score;
        item._background = &rowBg;
        final._items.emplace_back(&item);
    }
    GameObject& finalNext = MakeButton(finalPanel.transform(), "ButtonNext", "Next", {0.5f, 0}, {0, 180}, [] {
        if (GameManager::gm && GameManager::gm->mm) GameManager::gm->mm->Retry();
    });
    finalNext.SetActive(false);
    final._leaderBoard = &finalPanel.gameObject();
    final._leaderBoardLayout = &layout;
    final._buttonNext = &finalNext;

    // The replay button nothing shows.
    GameObject& replay = MakeButton(root, "ButtonReplay", "Replay", {0.5f, 0}, {0, 420}, [] {
        if (GameManager::gm) GameManager::gm->RestartScene();
    });
    replay.SetActive(false);
    hud.replay = &replay;

    // The start page goes on top of everything; a tap starts the match.
    Image& page = FullScreen(root, "StartPage", Color(0.06f, 0.1f, 0.2f, 0.55f));
    page.gameObject().AddComponent<Kestrelbay::UI::StartPage>();
    page.gameObject().AddComponent<Button>().onClick.AddListener([] {
        if (GameManager::gm) GameManager::gm->StartGame();
    });
    Text& title = Label(page.transform(), "Title", "TURFSTACK", 96, centre, centre, {0, 240}, {700, 130});
    title.bold = true;
    Label(page.transform(), "Hint", "Tap to play", 48, centre, centre, {0, -200}, {600, 80});
    Label(page.transform(), "Level", "", 36, centre, centre, {0, 120}, {600, 60});
    hud.startPage = &page.gameObject();
    return hud;
}

GameObject& BuildPlayer(Scene& scene, const SceneSettings& s) {
    GameObject& player = scene.Instantiate(CharacterPrefab(s, CharacterRole::Player), Vec3(0, 0.5f, 0));
    player.SetName("Player");
    return player;
}

void BuildEnemyContainer(Scene& scene, const SceneSettings& s) {
    auto& roster = scene.CreateGameObject("EnemyContainer").AddComponent<EnemyContainer>();
    roster._enemyNicknames = s.enemies.nicknames;
    roster._enemyPrefab = CharacterPrefab(s, CharacterRole::Enemy);
    roster._enemyColors = s.enemies.colors;
    // Shared by every block an enemy of that colour wears; coloured on the
    // roster's first frame.
    for (const std::string& shader : s.enemies.materials) roster._enemyMaterials.push_back(Material::Create(shader));
}

void BuildCamera(Scene& scene, const SceneSettings& s, GameObject& player) {
    GameObject& rig = scene.CreateGameObject("CameraRig");
    rig.transform().SetPosition(player.transform().position() + s.camera.offset);
    rig.transform().SetRotation(math::Euler(s.camera.pitch, 0, 0));
    GameObject& camObj = scene.CreateGameObject("Main Camera", &rig.transform());
    auto& cam = camObj.AddComponent<Camera>();
    cam.fieldOfView = s.camera.startFov;
    cam.backgroundColor = Color(0.36f, 0.62f, 0.86f, 1);
    // Before the match the camera waits close to the runner; "Start" moves
    // it back to its play pose.
    camObj.transform().SetLocalPosition({0, 0, 6});
    auto& anim = camObj.AddComponent<Animator>();
    auto motion = std::make_unique<CameraStartMotion>();
    motion->toLocalPosition = Vec3(0);
    motion->toLocalEuler = Vec3(0);
    anim.SetMotion(std::move(motion));
    auto& follow = rig.AddComponent<CameraMovement>();
    follow.target = &player;
    // Drawn with the runner between physics steps, so the view does not
    // stutter while the runner glides.
    rig.AddComponent<DrawnWith>().leader = &player;
    follow._maxFOV = s.camera.maxFov;
    follow._speedFOV = s.camera.speedFov;
    follow._minStackBlockCount = s.camera.minStackBlockCount;
    follow._maxStackBlockCount = s.camera.maxStackBlockCount;

    GameObject& sun = scene.CreateGameObject("Sun");
    sun.transform().SetRotation(math::LookRotation(Vec3(0.35f, -1.f, 0.55f)));
    sun.AddComponent<Light>();
}

void BuildArena(Scene& scene, const SceneSettings& s) {
    GameObject& arenaObj = scene.CreateGameObject("Arena");
    auto& arena = arenaObj.AddComponent<MainMeshController>();
    arena._radiusCharacterSpawn = s.arena.radiusCharacterSpawn;
    arena._radiusStackAreaSpawn = s.arena.radiusStackAreaSpawn;
    arena._radiusGameArea = s.arena.radiusGameArea;
    arena._characterAreaLayer = s.arena.characterAreaLayer;
    arena._stackBlockAreaLayer = s.arena.stackBlockAreaLayer;
    arena.Is3D = s.arena.is3D;
    Prefab obstacle = models::ObstaclePrefab();
    arena._obstaclePrefab = {obstacle.name, [obstacle](GameObject& root) {
                                 obstacle.build(root);
                                 root.SetLayer(kObstacleLayer);
                             }};
    // The floor is drawn under the outlines of the territories; play
    // happens on the plane y = 0, where a solid slab stops what falls.
    GameObject& floor = scene.Instantiate(
        models::ArenaPrefab(s.arena.radiusGameArea * 1.06f, Color(0.6f, 0.68f, 0.76f, 1), Color(0.4f, 0.46f, 0.56f, 1)),
        &arenaObj.transform());
    floor.transform().SetLocalPosition({0, -1.6f, 0});
    GameObject& ground = scene.CreateGameObject("Ground", &arenaObj.transform());
    ground.SetLayer(kObstacleLayer);
    auto& slab = ground.AddComponent<BoxCollider>();
    const float side = s.arena.radiusGameArea * 2.4f;
    slab.SetCenter({0, -0.5f, 0});
    slab.SetSize({side, 1.f, side});
}

}  // namespace

void BuildGameScene(Scene& scene, const SceneSettings& s, const GameSceneOptions& options) {
    GameObject& managerObj = scene.CreateGameObject("GameManager");
    auto& manager = managerObj.AddComponent<GameManager>();
    manager._gameSpeed = s.match.gameSpeed;
    manager.AreaColorMultiplier = s.areaColorMultiplier;
    manager.StackBlockMultiplier = s.stackBlockMultiplier;
    managerObj.AddComponent<GameEvents>();

    Hud hud = BuildHud(scene, s);
    manager._buttonReplay = hud.replay;
    manager._startPopUp = hud.startPage;

    scene.CreateGameObject("LeaderBoard").AddComponent<LeaderBoard>();

    GameObject& blocksObj = scene.CreateGameObject("BlockContainer");
    auto& blocks = blocksObj.AddComponent<BlockContainer>();
    blocks._startStackCount = s.blocks.startStackCount;
    blocks._stackBlockPrefab = PilePrefab(s.blocks.blocksPerPile, Color(0.98f, 0.78f, 0.25f, 1));
    blocks._oneBlockPrefab =
        RewardBlockPrefab(Color(0.98f, 0.78f, 0.25f, 1), s.blocks.rewardTimeToActivateSink, s.blocks.rewardTimeToFullSink);

    BuildEnemyContainer(scene, s);

    GameObject& player = BuildPlayer(scene, s);
    BuildArena(scene, s);
    BuildCamera(scene, s, player);

    GameObject& timerObj = scene.CreateGameObject("InGameTimer");
    auto& timer = timerObj.AddComponent<InGameTimer>();
    timer._startValue = s.match.startValue;
    timer._timerWidget = hud.timer;
    timer._textTimeisOut = hud.timeOut;

    auto& fps = timerObj.AddComponent<FPS>();
    fps._targetFrameRate = s.match.targetFrameRate;
    if (hud.fps) fps.display_Text = hud.fps;

    if (options.autopilot) scene.CreateGameObject("Autopilot").AddComponent<Autopilot>();
}

void RegisterGameScene(Scene& scene, const SceneSettings& settings, GameSceneOptions options) {
    scene.RegisterScene(kGameSceneName, [settings, options](Scene& s) { BuildGameScene(s, settings, options); });
}

}  // namespace Kestrelbay::Gameplay
