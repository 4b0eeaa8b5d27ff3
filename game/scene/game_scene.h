#pragma once
// The game scene: every object of a match, put together from the designer
// settings. Registered under the name "Game"; every reload builds it anew.

#include "engine/scene/scene.h"
#include "game/scene/scene_settings.h"

namespace Kestrelbay::Gameplay {

struct GameSceneOptions {
    bool autopilot = false;  // a bot plays the player's side
};

inline constexpr const char* kGameSceneName = "Game";

// Physics layers of the game.
inline constexpr int kDefaultLayer = 0;
inline constexpr int kTrailLayer = 8;
inline constexpr int kObstacleLayer = 9;
inline constexpr int kTerritoryLayer = 10;
inline constexpr int kBlockLayer = 12;

void RegisterGameScene(engine::Scene& scene, const SceneSettings& settings, GameSceneOptions options = {});
// Builds the scene into `scene` now (what the registered builder runs).
void BuildGameScene(engine::Scene& scene, const SceneSettings& settings, const GameSceneOptions& options);

}  // namespace Kestrelbay::Gameplay
