/*
 * Carries a match from its start to its end and on into the next level. One manager, held in the
 * static gm, outlives the scene loads, and each menu registers itself with it as mm, so gm has to
 * be set before a menu's Awake runs. StartGame and GameOver switch the playing state and the
 * screens that go with it, and RestartScene stores the next level before it loads the scene again.
 * The deform step is separate: it joins the capture geometry to a character's territory.
 */
#include "game/match/game_manager.h"

#include "engine/platform/log.h"
#include "engine/render/animator.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/hud/start_page.h"
#include "game/opponents/enemy_container.h"
#include "game/scoring/final_leader_board.h"
#include "game/territory/capture_geometry.h"
#include "game/territory/character.h"

using namespace engine;

Ref<GameManager> GameManager::gm;

namespace {
constexpr const char* kLevelKey = "CurrentLevel";
}

void GameManager::Awake() {
    if (gm) {
        // A reloaded scene brings its own copy: the manager of the run stays.
        gameObject().scene().Destroy(gameObject());
    } else {
        gm = this;
    }
    // Runs for the copy that steps aside as well, so a reload applies that copy's _gameSpeed until
    // StartGame sets the scale to 1.
    Time::SetTimeScale(_gameSpeed);
}

void GameManager::Start() {
    if (!_isFirstRound) StartGame();
    gameObject().scene().DontDestroyOnLoad(gameObject());
    int stored = Engine::Current().settings().GetInt(kLevelKey);
    // A stored 0 counts as no level yet, so numbering begins at 1.
    _currentLevel = stored == 0 ? 1 : stored;
}

void GameManager::Update() {
    if (Engine::Current().input().KeyWentDown(Key::R)) RestartScene();
}

void GameManager::StartGame() {
    _isPlaying = true;
    _ending = Ending::None;
    _endedAt = -1;
    Scene& scene = gameObject().scene();
    if (auto* page = scene.FindObjectOfType<Kestrelbay::UI::StartPage>()) page->gameObject().SetActive(false);
    Time::SetTimeScale(1);
    if (Camera* cam = Camera::main())
        if (auto* anim = cam->gameObject().GetComponentInChildren<Animator>()) anim->SetTrigger("Start");
    Engine::Current().publisher().MatchStarted(_currentLevel);
    _isFirstRound = false;
}

void GameManager::TryToStartRound() {
    // The flag is cleared by the first StartGame, so this does nothing until one match has been
    // started.
    if (!_isFirstRound) StartGame();
}

void GameManager::RestartScene() {
    // Each call moves the level on, whether it comes from the R key or from Retry. The number is
    // flushed before the load: from level 3, a 4 is stored first.
    ++_currentLevel;
    Engine::Current().settings().SetInt(kLevelKey, _currentLevel);
    Engine::Current().settings().Flush();
    Scene& scene = gameObject().scene();
    scene.LoadScene(scene.activeSceneName());
}

void GameManager::ClearSaves() {
    Engine::Current().settings().DeleteAll();
    Engine::Current().settings().Flush();
}

void GameManager::GameOver(bool needShowLeaderboard) {
    _isPlaying = false;
    _ending = needShowLeaderboard ? Ending::TimeOut : Ending::Death;
    _endedAt = Time::time();
    if (auto& roster = Kestrelbay::Gameplay::EnemyContainer::Instance) roster->KillAllCharacters();
    if (mm) mm->GameOver();
    if (!_interstitialCallback)
        _interstitialCallback = std::make_shared<std::function<void()>>([] { Log::Info("Showed inter!"); });
    // The lambda shares ownership of the callback, so it can still be called if the manager is
    // gone by then.
    auto callback = _interstitialCallback;
    Engine::Current().publisher().ShowInterstitial([callback] { (*callback)(); }, -1.0f, false);
    // The delayed calls hold their own ref and test it when they fire, since a reload within the
    // two seconds can take the menu away.
    Ref<MainMenu> menu = mm;
    if (needShowLeaderboard) {
        if (auto* board = gameObject().scene().FindObjectOfType<Kestrelbay::Gameplay::FinalLeaderBoard>(true))
            board->ShowLeaderBoardWithDelay(2.0f);
        tween::DelayedCall(2.f, [menu] {
            if (menu) menu->ShowOff();
        });
    } else {
        tween::DelayedCall(2.f, [menu] {
            if (menu) menu->ShowButtonNext();
        });
    }
}

void GameManager::ShowReplayButton() {
    if (!_buttonReplay) return;
    _buttonReplay->SetActive(true);
    _buttonReplay->transform().SetLocalScale(Vec3(0.1f));
    tween::Scale(_buttonReplay->transform(), Vec3(1), 1.f)->SetEase(Ease::InOutBack);
}

void GameManager::DeformCharacterArea(Character& character, const std::vector<Vec3>& points) {
    if (!points.empty() && !character.AreaVertices().empty()) {
        auto spliced =
            Kestrelbay::Gameplay::DeformAreaKeepingRun(character.AreaVertices(), points, character.AreaPointsDistinct());
        // The kept run and the distinct flag describe the vertices moved in beside them, so the
        // three are handed over together. With no points or no territory the vertices stay, but
        // UpdateArea still runs.
        character.SpliceAreaVertices(std::move(spliced.vertices), spliced.kept, spliced.distinct);
    } else {
        character.KeepAreaVertices();
    }
    character.UpdateArea();
}

bool GameManager::IsPointInPolygon(Vec2 point, std::span<const Vec2> polygon) {
    return Kestrelbay::Gameplay::IsPointInPolygon(point, polygon);
}

// ---- MainMenu ----

void MainMenu::Awake() {
    if (GameManager::gm) GameManager::gm->mm = this;
}

void MainMenu::Retry() {
    if (GameManager::gm) GameManager::gm->RestartScene();
}

void MainMenu::GameOver() {
    if (gameOver) gameOver->SetActive(true);
}

void MainMenu::ShowOff() {
    if (gameOver) gameOver->SetActive(false);
}

void MainMenu::ShowButtonNext() {
    if (!_buttonNext) return;
    _buttonNext->SetActive(true);
    // Shrunk before the tween is made, so that the button grows from a tenth of its size to full
    // size in one second.
    _buttonNext->transform().SetLocalScale(Vec3(0.1f));
    tween::Scale(_buttonNext->transform(), Vec3(1), 1.f)->SetEase(Ease::InOutBack);
}

namespace Kestrelbay::Gameplay {

void SceneController::ReloadScene() {
    Scene& scene = Engine::Current().scene();
    scene.LoadScene(scene.activeSceneIndex());
}

}  // namespace Kestrelbay::Gameplay
