#pragma once
// One template for every runner on the arena. The player and the enemies
// are built from it alike (body, trigger sphere, model, trail, column with
// its block templates, name tag, animator) and differ only in their
// steering component and their settings.

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"
#include "game/scene/scene_settings.h"

namespace Kestrelbay::Gameplay {

enum class CharacterRole { Player, Enemy };

// Runners run with their root at kRunHeight; their trigger sphere sits
// kBodyCenterY below it.
inline constexpr float kRunHeight = 0.5f;
inline constexpr float kBodyCenterY = -0.2f;
// The lowest a runner's trigger sphere reaches.
inline float LowestReach(const CharacterSettings& c) { return kRunHeight + kBodyCenterY - c.bodyRadius; }

// The template of the player's character (named "Player") or of one enemy
// (the roster names it and gives it its colour and block material).
engine::Prefab CharacterPrefab(const SceneSettings& settings, CharacterRole role);

// Capture and death effect templates in a character's colour.
engine::Prefab CaptureEffectPrefab(engine::Color color);
engine::Prefab DeathEffectPrefab(engine::Color color);

// Sits on a character's root next to its Character and gives the parts that
// wear the character's colour (trail, effects, the column's alarm fade) that
// colour on the first frame, once the roster has chosen it. It runs before
// the character's own first frame.
class CharacterLook : public engine::Behaviour {
public:
    float trailAlpha = 0.85f;

protected:
    void Start() override;
};

}  // namespace Kestrelbay::Gameplay
