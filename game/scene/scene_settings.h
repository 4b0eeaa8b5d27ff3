#pragma once
// The designer settings of the game scene, read from assets/scene.json.
// Every value the rules leave to the designer lives here, not in code.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.h"

namespace Kestrelbay::Gameplay {

struct MatchSettings {
    float gameSpeed = 1;         // time scale set when the match manager is created
    int startValue = 90;         // match length in seconds
    int targetFrameRate = 60;
    bool showFps = false;
};

struct CharacterSettings {
    int startAreaPoints = 45;
    float startAreaRadius = 3;
    float minPointDistance = 0.1f;
    float speed = 2;             // velocity change along the facing per fixed step
    float drag = 20;             // run speed = speed / (drag * fixed step)
    float turnSpeed = 14;
    float minDistanceSetBlock = 0.6f;
    float trailWidth = 0.5f;     // trail sphere radius is a fifth of it
    float trailTime = 60;        // seconds a trail point stays drawn
    float heightMesh = 0.3f;     // prism height in 3D mode
    engine::Vec3 offsetMesh{0, -0.45f, 0};
    float bodyRadius = 0.35f;    // the character's trigger sphere
};

struct PlayerSettings {
    engine::Color color{0.2f, 0.55f, 1.f, 1};
};

struct StackSettings {
    int startBlocksCount = 10;   // units; the column holds twice as many blocks
    int addBlockModifier = 2;
    engine::Vec3 stackStep{0, 0.12f, 0};
    engine::Color alarmColor{1, 0.15f, 0.1f, 1};
    float speedChanging = 0.3f;  // seconds of one leg of the alarm pulse
    int stackCountToAlarm = 15;
};

struct BlockFieldSettings {
    int startStackCount = 10;    // raised by 5 on the first frame
    int blocksPerPile = 3;
    int blockAmount = 1;            // units a pile block is worth
    bool rewardBlockIsPile = false;  // collecting a reward block shows a pile too
    float rewardTimeToActivateSink = 6;
    float rewardTimeToFullSink = 2;
    float timeToSetColor = 2;
};

struct ArenaSettings {
    float radiusGameArea = 24.5f;
    float radiusCharacterSpawn = 4;
    float radiusStackAreaSpawn = 1;
    std::uint32_t characterAreaLayer = 1u << 10;
    std::uint32_t stackBlockAreaLayer = (1u << 10) | (1u << 12);
    bool is3D = false;
};

struct EnemySettings {
    std::vector<engine::Color> colors;
    std::vector<std::string> nicknames;
    std::vector<std::string> materials;  // shader of each colour's block material, same index
    engine::Vec2 minMaxMovementRadius{2, 16};
    engine::Vec2 positionsTillReturningRange{2, 4};
    float minAdditionAngle = 20;
    int minBlocksAmount = 10;
    float turnSpeed = 14;        // degrees an enemy turns per fixed step at most
};

struct CameraSettings {
    engine::Vec3 offset{0, 11, -7.5f};
    float pitch = 56;
    float startFov = 55;
    float maxFov = 65;
    float speedFov = 1.5f;
    int minStackBlockCount = 20;
    int maxStackBlockCount = 50;
};

struct HudSettings {
    float flySpeed = 60;         // pixels a second for screen pop-ups
    float fadeSpeed = 0.02f;     // alpha per frame
    float progressBarWidth = 200;
    float killScoreWaitTime = 1.5f;   // quiet seconds before the kill tally lets its label go
    float killScoreFlySpeed = 40;     // canvas pixels a second the released tally rises
    float killScoreFadeSpeed = 0.02f; // alpha per frame the released tally loses
    engine::Vec3 killScoreOffset{0, 0, 0};  // a new tally label's place under the tally
    int enemyArrows = 8;              // off-screen arrows; at least one per enemy colour
};

// The look of the arena: colours chosen so that no character's colour can
// be taken for the ground, its side, the pillars of the rim or a block pile.
struct LookSettings {
    engine::Color ground{0.94f, 0.9f, 0.83f, 1};      // the arena's floor, a warm light sand
    engine::Color groundSide{0.75f, 0.66f, 0.54f, 1}; // the floor's edge
    engine::Color rim{0.66f, 0.62f, 0.57f, 1};        // the pillars around the arena, stone
    engine::Color sky{0.66f, 0.84f, 0.93f, 1};        // what the camera sees beyond the arena
    engine::Color blocks{1.f, 0.8f, 0.26f, 1};        // block piles and reward blocks
};

struct SceneSettings {
    MatchSettings match;
    CharacterSettings character;
    PlayerSettings player;
    StackSettings stack;
    BlockFieldSettings blocks;
    ArenaSettings arena;
    EnemySettings enemies;
    CameraSettings camera;
    HudSettings hud;
    LookSettings look;
    float areaColorMultiplier = 1;
    float stackBlockMultiplier = 1;
};

// Reads and checks the scene file. On any problem returns one line naming
// the file, the field and the problem; nothing is half-read.
std::variant<SceneSettings, std::string> LoadSceneSettings(const std::filesystem::path& file);
std::variant<SceneSettings, std::string> ParseSceneSettings(const std::string& text, const std::string& fileName);

}  // namespace Kestrelbay::Gameplay
