#pragma once
// The match manager: start page, starting and ending matches, the overlay,
// the advert, the reload into the next level and the stored level number.
// One lives for the whole run; the copies in reloaded scenes step aside.

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

class Character;
class MainMenu;

class GameManager : public engine::Behaviour {
public:
    float _gameSpeed = 1;
    engine::Ref<engine::GameObject> _startPopUp;
    engine::Ref<engine::GameObject> _buttonReplay;
    int _currentLevel = 1;
    static engine::Ref<GameManager> gm;
    engine::Ref<MainMenu> mm;
    float AreaColorMultiplier = 1;
    float StackBlockMultiplier = 1;

    bool IsPlaying() const { return _isPlaying; }
    void SetIsPlaying(bool on) { _isPlaying = on; }
    bool IsFirstRound() const { return _isFirstRound; }
    int CurrentLevel() const { return _currentLevel; }

    void StartGame();
    void TryToStartRound();
    void GameOver(bool needShowLeaderboard);
    void RestartScene();
    void ClearSaves();

    // How the match ended, for the run report: 0 playing or not started,
    // 1 by time-out, 2 by the player's death. Kept across reloads.
    enum class Ending { None, TimeOut, Death };
    Ending ending() const { return _ending; }
    double endedAtSeconds() const { return _endedAt; }

    // The capture step: splices a chain of points into a character's
    // territory (or cuts it) and rebuilds the territory.
    static void DeformCharacterArea(Character& character, const std::vector<engine::Vec3>& points);
    static bool IsPointInPolygon(engine::Vec2 point, std::span<const engine::Vec2> polygon);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void ShowReplayButton();

    bool _isPlaying = false;
    bool _isFirstRound = true;
    Ending _ending = Ending::None;
    double _endedAt = -1;
    std::shared_ptr<std::function<void()>> _interstitialCallback;
};

class MainMenu : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> _buttonNext;
    engine::Ref<engine::GameObject> gameOver;

    void Retry();
    void GameOver();
    void ShowOff();
    void ShowButtonNext();

protected:
    void Awake() override;
};

namespace Kestrelbay::Gameplay {

class SceneController {
public:
    // Loads the active scene again by its build index; the level stays.
    static void ReloadScene();
};

class GameEvents : public engine::Component {};

}  // namespace Kestrelbay::Gameplay
