#include "game/scene/game_scene.h"

#include <string>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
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
    // Placed in its own box: not fitted to its text first (ui::CreateText
    // measures it), which every scene build would measure for nothing.
    Text& t = ui::CreateElement(parent, name).gameObject().AddComponent<Text>();
    t.fontSize = size;
    t.SetColor(color);
    t.SetText(text);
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
    Image& bg = Panel(parent, name, Color(0.07f, 0.46f, 0.26f, 1), anchor, {0.5f, 0.5f}, pos, {300, 96});
    Button& b = bg.gameObject().AddComponent<Button>();
    b.onClick.AddListener(std::move(onClick));
    Text& label = Label(bg.transform(), "Caption", caption, 44, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 96});
    label.bold = true;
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
// Keeps the elements under it from growing past `maxScale` screen pixels
// per canvas unit on large screens: the arrows are placed `kBorder` pixels
// in from the edge, which holds them only while they stay that small.
class ScaleCap : public Behaviour {
public:
    float maxScale = 1.7f;

protected:
    void Awake() override { Fit(); }
    // Only the picture shows the arrows (they are placed in drawn frames
    // only), so frames that draw nothing leave the scale to the next one
    // that does.
    void LateUpdate() override {
        if (Engine::Current().renderEnabled()) Fit();
    }

private:
    void Fit() {
        const UiLayout parent = GetComponent<RectTransform>()->parentLayout();
        const float s = parent.toScreen.UniformScale();
        const float k = s > maxScale ? maxScale / s : 1.f;
        if (transform().localScale().x != k) transform().SetLocalScale(Vec3(k, k, 1));
    }
};

void BuildOpponentsHud(Transform& root, const SceneSettings& s) {
    RectTransform& layer = ui::CreateElement(root, "EnemyIndicators");
    layer.Stretch();
    layer.gameObject().AddComponent<ScaleCap>();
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

// The HUD is laid out on a 720 x 1280 canvas turned with the screen
// (1280 x 720 held sideways) and scaled by the screen's smaller side, so the
// canvas is never smaller than that on either side: what fits there fits
// every phone and window, and a resize is laid out again at once.
constexpr Vec2 kHudReference{720, 1280};

// Dark backing for white text over the bright arena.
const Color kHudBand(0.05f, 0.06f, 0.1f, 0.9f);
const Color kHudInk(0.07f, 0.08f, 0.12f, 1);

// Shows the stick only while no page covers the match.
class StickVisibility : public Behaviour {
public:
    Ref<Image> big, small;
    Ref<GameObject> startPage;

protected:
    void LateUpdate() override {
        const bool show = !(startPage && startPage->activeInHierarchy());
        for (Image* img : {big.get(), small.get()})
            if (img && img->enabled() != show) img->SetEnabled(show);
    }
};

// Gives a text dark or white ink, whichever reads better on the colour of
// the panel behind it (a leaderboard row takes its character's colour).
class InkForBackground : public Behaviour {
public:
    Ref<Text> text;
    Ref<Image> background;

protected:
    void LateUpdate() override {
        Text* t = text.get();
        Image* b = background.get();
        if (!t || !b) return;
        // The choice is worked out again only when the panel's colour changes.
        const Color bg = b->GetColor();
        if (!known_ || bg != lastBackground_) {
            ink_ = math::ContrastRatio(kHudInk, bg) >= math::ContrastRatio(Color::White(), bg) ? kHudInk
                                                                                                : Color::White();
            lastBackground_ = bg;
            known_ = true;
        }
        if (t->GetColor() != ink_) t->SetColor(ink_);
    }

private:
    bool known_ = false;
    Color lastBackground_;
    Color ink_;
};

// Keeps the match's own HUD out of sight (scaled to nothing) while a page
// is up, so the page's texts stand alone.
class HiddenUnderPage : public Behaviour {
public:
    Ref<GameObject> page;

protected:
    void LateUpdate() override {
        const float scale = page && page->activeInHierarchy() ? 0.f : 1.f;
        if (transform().localScale().x != scale) transform().SetLocalScale(Vec3(scale, scale, 1));
    }
};

Hud BuildHud(Scene& scene, const SceneSettings& s) {
    Hud hud;
    GameObject& canvas = ui::CreateCanvas(scene, "HUD");
    Canvas& fit = *canvas.GetComponent<Canvas>();
    fit.referenceResolution = kHudReference;
    fit.screenMatchMode = ScreenMatchMode::Expand;
    fit.referenceFollowsOrientation = true;
    hud.canvas = &canvas;
    Transform& root = canvas.transform();
    const Vec2 top{0.5f, 1}, topLeft{0, 1}, topRight{1, 1}, centre{0.5f, 0.5f}, bottomLeft{0, 0}, bottom{0.5f, 0};

    // The stick's touch area covers the screen under everything else; the
    // stick rests at the bottom centre, within reach of a thumb.
    Image& area = FullScreen(root, "StickArea", Color(0, 0, 0, 0));
    auto& stick = area.gameObject().AddComponent<JoystickController>();
    Image& big = Panel(area.transform(), "BigStick", Color(1, 1, 1, 0.3f), bottom, centre, {0, 230}, {230, 230},
                       ImageShape::Disc);
    Image& small = Panel(area.transform(), "SmallStick", Color(1, 1, 1, 0.8f), bottom, centre, {0, 230}, {96, 96},
                         ImageShape::Disc);
    big.raycastTarget = small.raycastTarget = false;
    stick.bigStick = &Rt(big);
    stick.smallStick = &Rt(small);
    auto& stickShown = area.gameObject().AddComponent<StickVisibility>();
    stickShown.big = &big;
    stickShown.small = &small;

    // The match's own HUD, hidden while the start page is up.
    RectTransform& playHud = ui::CreateElement(canvas.transform(), "PlayHud");
    playHud.Stretch();
    auto& hidden = playHud.gameObject().AddComponent<HiddenUnderPage>();
    Transform& play = playHud.transform();

    // Top bar: best percent, timer, progress bar, kills, on a dark band so
    // the texts read over the bright floor.
    Image& band = ui::CreateImage(play, "TopBar", kHudBand);
    band.raycastTarget = false;
    Rt(band).SetAnchors({0, 1}, {1, 1});
    Rt(band).pivot = {0.5f, 1};
    Rt(band).anchoredPosition = {0, 0};
    Rt(band).sizeDelta = {0, 148};
    Text& best = Label(play, "BestPercent", "Best: 0.00%", 28, topLeft, {0, 1}, {20, -24}, {226, 44},
                       TextAnchor::MiddleLeft);
    Widget<Kestrelbay::UI::BestPercent>(best);

    Image& timerBg = Panel(play, "TimerBack", Color(1, 1, 1, 0.12f), top, {0.5f, 1}, {0, -16}, {190, 68});
    timerBg.raycastTarget = false;
    Text& timer = Label(timerBg.transform(), "Timer", Kestrelbay::UI::TimerWidget::Format(s.match.startValue), 46,
                        centre, centre, {0, 0}, {190, 68});
    timer.bold = true;
    hud.timer = &Widget<Kestrelbay::UI::TimerWidget>(timer);

    Image& barBack = Panel(play, "ProgressBar", Color(1, 1, 1, 0.18f), top, {0.5f, 1}, {0, -100},
                           {s.hud.progressBarWidth, 24});
    barBack.raycastTarget = false;
    Image& fill = ui::CreateImage(barBack.transform(), "Fill", s.player.color, ImageShape::RoundedRectangle);
    fill.cornerRadius = 10;
    fill.raycastTarget = false;
    Rt(fill).Stretch();
    Text& barText = Label(barBack.transform(), "Percent", "0.00%", 24, {1, 0.5f}, {0, 0.5f}, {10, 0}, {112, 34},
                          TextAnchor::MiddleLeft);
    barText.bold = true;
    auto& bar = barBack.gameObject().AddComponent<Kestrelbay::UI::ProgressBarRect>();
    bar._fillRect = &Rt(fill);
    bar._text = &barText;
    bar._startValue = s.hud.progressBarWidth;

    // The kill counter: a skull (U+2620) and the count.
    Text& skull = Label(play, "Skull", "\u2620", 44, topRight, {1, 1}, {-100, -18}, {52, 56});
    Text& kills = Label(play, "Kills", "x0", 34, topRight, {1, 1}, {-20, -22}, {78, 48}, TextAnchor::MiddleRight);
    kills.bold = true;
    auto& killView = Widget<Kestrelbay::UI::KIllCounterView>(kills);
    killView._skullIcon = &skull.gameObject();

    // Live leaderboard: four rows under the best percent, dark ink on the
    // characters' colours.
    GameObject& boardObj = ui::CreateElement(play, "LeaderBoardPanel").gameObject();
    Rt(*boardObj.GetComponent<RectTransform>()).Place(topLeft, {0, 1}, {16, -162}, {296, 184});
    auto& view = boardObj.AddComponent<Kestrelbay::UI::LeaderBoardView>();
    for (int i = 0; i < 4; ++i) {
        Image& rowBg = Panel(boardObj.transform(), "Row" + std::to_string(i), Color(1, 1, 1, 0.8f), topLeft, {0, 1},
                             {0, -46.f * i}, {290, 40});
        rowBg.raycastTarget = false;
        Text& rowText = Label(rowBg.transform(), "Text", "", 25, {0, 0.5f}, {0, 0.5f}, {12, 0}, {270, 40},
                              TextAnchor::MiddleLeft, kHudInk);
        rowText.bold = true;
        auto& ink = rowBg.gameObject().AddComponent<InkForBackground>();
        ink.text = &rowText;
        ink.background = &rowBg;
        auto& item = rowBg.gameObject().AddComponent<Kestrelbay::UI::LeaderBoardViewItem>();
        item._text = &rowText;
        item._background = &rowBg;
        item.SetActive(false);
        view._items.emplace_back(&item);
    }

    // Fly-up pop-ups rise above the runner, which the camera keeps in the
    // middle of the screen. The point is set as a share of the screen's
    // height, so that held sideways, with only 720 HUD pixels of height, a
    // gain's pop-up still rises and fades out below the top bar instead of
    // behind it; upright it rises clear of the live board's rows.
    GameObject& pops = ui::CreateElement(play, "PopUps").gameObject();
    Rt(*pops.GetComponent<RectTransform>()).Place({0.5f, 0.65f}, centre, {0, -97}, {10, 10});
    auto& popUps = pops.AddComponent<Kestrelbay::UI::FlyPopUpContainer>();
    popUps._parent = &pops;
    popUps._areaPercentAdding = PopUpPrefab("AreaPopUp", "+ 0.00%", s.player.color, true, s.hud);
    popUps._kill = PopUpPrefab("KillPopUp", "Kill!", Color(1, 0.3f, 0.3f, 1), false, s.hud);

    BuildOpponentsHud(play, s);

    // Frame rate.
    if (s.match.showFps)
        hud.fps = &Label(root, "FPS", "FPS: 0", 24, bottomLeft, {0, 0}, {12, 10}, {200, 32}, TextAnchor::LowerLeft,
                         Color(1, 1, 1, 0.7f));

    // The game-over overlay with the death message and its next button.
    Image& overlay = FullScreen(root, "GameOver", Color(0, 0, 0, 0.45f));
    Image& messageBack = Panel(overlay.transform(), "MessageBack", kHudBand, centre, centre, {0, 40}, {680, 100});
    messageBack.raycastTarget = false;
    Text& message = Label(messageBack.transform(), "Message", "", 44, centre, centre, {0, 0}, {660, 90});
    message.bold = true;
    Widget<Kestrelbay::UI::GameOverText>(message);
    // The menu lives on an object that is on from the start, so it hands
    // itself to the match manager when the scene is built.
    auto& menu = ui::CreateElement(root, "MainMenu").gameObject().AddComponent<MainMenu>();
    GameObject& next = MakeButton(overlay.transform(), "ButtonNext", "Next", centre, {0, -110}, [] {
        if (GameManager::gm && GameManager::gm->mm) GameManager::gm->mm->Retry();
    });
    next.SetActive(false);
    menu._buttonNext = &next;
    menu.gameOver = &overlay.gameObject();
    overlay.gameObject().SetActive(false);

    // The time-out notice, over the game-over dimming, on its own backing.
    Image& timeOut = Panel(root, "TimeIsOut", kHudBand, centre, centre, {0, 210}, {560, 124});
    timeOut.raycastTarget = false;
    Text& timeOutText = Label(timeOut.transform(), "Text", "Time's up!", 72, centre, centre, {0, 0}, {540, 110},
                              TextAnchor::MiddleCenter, Color(1, 0.87f, 0.3f, 1));
    timeOutText.bold = true;
    timeOut.gameObject().SetActive(false);
    hud.timeOut = &timeOut.gameObject();


    // The final ranking: the rows share the height between the title and
    // the next button, however many there are.
    Image& finalPanel = FullScreen(root, "FinalLeaderBoard", Color(0.04f, 0.06f, 0.11f, 0.9f));
    auto& final = finalPanel.gameObject().AddComponent<FinalLeaderBoard>();
    Text& finalTitle = Label(finalPanel.transform(), "Title", "Final ranking", 56, top, {0.5f, 1}, {0, -40}, {600, 80});
    finalTitle.bold = true;
    RectTransform& layout = ui::CreateElement(finalPanel.transform(), "Layout");
    layout.SetAnchors({0.5f, 0}, {0.5f, 1});
    layout.pivot = {0.5f, 0.5f};
    layout.SetOffsetMin({-280, 160});
    layout.SetOffsetMax({280, -140});
    const int rows = static_cast<int>(s.enemies.colors.size()) + 1;
    for (int i = 0; i < rows; ++i) {
        Image& rowBg = ui::CreateImage(layout.transform(), "Item" + std::to_string(i), Color(1, 1, 1, 0.12f),
                                       ImageShape::RoundedRectangle);
        rowBg.raycastTarget = false;
        RectTransform& rt = Rt(rowBg);
        rt.SetAnchors({0, 1.f - (i + 1.f) / rows}, {1, 1.f - static_cast<float>(i) / rows});
        rt.SetOffsetMin({10, 3});
        rt.SetOffsetMax({-10, -3});
        Text& name = ui::CreateText(rowBg.transform(), "Name", "", 32);
        name.alignment = TextAnchor::MiddleLeft;
        name.raycastTarget = false;
        Rt(name).SetAnchors({0, 0}, {0.62f, 1});
        Rt(name).SetOffsetMin({20, 0});
        Rt(name).SetOffsetMax({0, 0});
        Text& score = ui::CreateText(rowBg.transform(), "Scores", "", 32);
        score.alignment = TextAnchor::MiddleRight;
        score.raycastTarget = false;
        Rt(score).SetAnchors({0.62f, 0}, {1, 1});
        Rt(score).SetOffsetMin({0, 0});
        Rt(score).SetOffsetMax({-20, 0});
        auto& item = rowBg.gameObject().AddComponent<Kestrelbay::UI::FinalLeaderBoardItem>();
        item._name = &name;
        item._scores = &score;
        item._background = &rowBg;
        // The player's row: a deep shade of its colour under white text.
        item._color = Color(s.player.color.r * 0.45f, s.player.color.g * 0.45f, s.player.color.b * 0.45f, 1);
        final._items.emplace_back(&item);
    }
    GameObject& finalNext = MakeButton(finalPanel.transform(), "ButtonNext", "Next", {0.5f, 0}, {0, 80}, [] {
        if (GameManager::gm && GameManager::gm->mm) GameManager::gm->mm->Retry();
    });
    finalNext.SetActive(false);
    final._leaderBoard = &finalPanel.gameObject();
    final._leaderBoardLayout = &layout.gameObject();
    final._buttonNext = &finalNext;

    // The replay button nothing shows.
    GameObject& replay = MakeButton(root, "ButtonReplay", "Replay", {0.5f, 0}, {0, 80}, [] {
        if (GameManager::gm) GameManager::gm->RestartScene();
    });
    replay.SetActive(false);
    hud.replay = &replay;

    // The start page goes on top of everything; a tap starts the match.
    // The title stands in the upper part and the tap line low down, clear of
    // the runner and its column in the middle.
    Image& page = FullScreen(root, "StartPage", Color(0.04f, 0.07f, 0.14f, 0.7f));
    page.gameObject().AddComponent<Kestrelbay::UI::StartPage>();
    page.gameObject().AddComponent<Button>().onClick.AddListener([] {
        if (GameManager::gm) GameManager::gm->StartGame();
    });
    Text& title = Label(page.transform(), "Title", "TURFSTACK", 96, top, {0.5f, 1}, {0, -150}, {700, 130});
    title.bold = true;
    Label(page.transform(), "Level", "", 36, top, {0.5f, 1}, {0, -290}, {600, 60});
    Text& hint = Label(page.transform(), "Hint", "Tap to play", 48, bottom, {0.5f, 0}, {0, 150}, {600, 80});
    hint.bold = true;
    hud.startPage = &page.gameObject();
    stickShown.startPage = &page.gameObject();
    hidden.page = &page.gameObject();
    return hud;
}

GameObject& BuildPlayer(Scene& scene, const SceneSettings& s) {
    GameObject& player = scene.Instantiate(CharacterPrefab(s, CharacterRole::Player), Vec3(0, kRunHeight, 0));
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
    cam.backgroundColor = s.look.sky;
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
    sun.transform().SetRotation(math::Euler(58, -35, 0));
    Light& light = sun.AddComponent<Light>();
    light.color = {1.f, 0.96f, 0.9f, 1};
    light.intensity = 0.62f;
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
    Prefab obstacle = models::ObstaclePrefab(s.look.rim);
    arena._obstaclePrefab = {obstacle.name, [obstacle](GameObject& root) {
                                 obstacle.build(root);
                                 root.SetLayer(kObstacleLayer);
                             }};
    // The floor is drawn under the outlines of the territories; play
    // happens on the plane y = 0, where a solid slab stops what falls.
    GameObject& floor = scene.Instantiate(
        models::ArenaPrefab(s.arena.radiusGameArea * 1.06f, s.look.ground, s.look.groundSide),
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
    // Loose blocks are met only by the runners and the floor: a block lying
    // in a trail or on a territory means nothing to either, and the blocks
    // of a burst fly apart without knocking into each other or into piles.
    Physics::SetLayerCollision(kBlockLayer, kTrailLayer, false);
    Physics::SetLayerCollision(kBlockLayer, kTerritoryLayer, false);
    Physics::SetLayerCollision(kBlockLayer, kBlockLayer, false);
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

    GameObject& player = BuildPlayer(scene, s);

    // After the player: first frames run in creation order, and the field
    // must see the start territory when it places its first piles.
    GameObject& blocksObj = scene.CreateGameObject("BlockContainer");
    auto& blocks = blocksObj.AddComponent<BlockContainer>();
    blocks._startStackCount = s.blocks.startStackCount;
    blocks._stackBlockPrefab = PilePrefab(s.blocks.blocksPerPile, s.look.blocks, s.blocks.blockAmount);
    blocks._oneBlockPrefab = RewardBlockPrefab(s.look.blocks, s.blocks.rewardTimeToActivateSink,
                                               s.blocks.rewardTimeToFullSink, s.blocks.rewardBlockIsPile,
                                               LowestReach(s.character));

    BuildEnemyContainer(scene, s);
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
