#include "game/scene/scene_settings.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "engine/render/shader.h"
#include "game/scene/json_fields.h"

namespace Kestrelbay::Gameplay {

std::variant<SceneSettings, std::string> ParseSceneSettings(const std::string& text, const std::string& fileName) {
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded()) return fmt::format("{}: not valid JSON", fileName);
    if (!root.is_object()) return fmt::format("{}: expected a JSON object at the top", fileName);
    JsonFields f(root, fileName);
    SceneSettings s;

    s.match.gameSpeed = f.Float("match.gameSpeed", 0, 100);
    s.match.startValue = f.Int("match.startValue", 1, 3600);
    s.match.targetFrameRate = f.Int("match.targetFrameRate", 10, 240);
    s.match.showFps = f.Bool("match.showFps");

    CharacterSettings& c = s.character;
    c.startAreaPoints = f.Int("character.startAreaPoints", 0, 1000);
    c.startAreaRadius = f.Float("character.startAreaRadius", 0.1f, 20);
    c.minPointDistance = f.Float("character.minPointDistance", 0, 10);
    c.speed = f.Float("character.speed", 0, 100);
    c.drag = f.Float("character.drag", 0.01f, 1000);
    c.turnSpeed = f.Float("character.turnSpeed", 0, 360);
    c.minDistanceSetBlock = f.Float("character.minDistanceSetBlock", 0.01f, 100);
    c.trailWidth = f.Float("character.trailWidth", 0.01f, 10);
    c.trailTime = f.Float("character.trailTime", 0.1f, 1000);
    c.heightMesh = f.Float("character.heightMesh", 0, 10);
    c.offsetMesh = f.Vec3("character.offsetMesh", -100, 100);
    c.bodyRadius = f.Float("character.bodyRadius", 0.05f, 5);

    s.player.color = f.Color("player.color");

    StackSettings& st = s.stack;
    st.startBlocksCount = f.Int("stack.startBlocksCount", 0, 1000);
    st.addBlockModifier = f.Int("stack.addBlockModifier", 0, 100);
    st.stackStep = f.Vec3("stack.stackStep", -10, 10);
    st.alarmColor = f.Color("stack.alarmColor");
    st.speedChanging = f.Float("stack.speedChanging", 0.01f, 100);
    st.stackCountToAlarm = f.Int("stack.stackCountToAlarm", 0, 10000);

    BlockFieldSettings& b = s.blocks;
    b.startStackCount = f.Int("blocks.startStackCount", 0, 1000);
    b.blocksPerPile = f.Int("blocks.blocksPerPile", 1, 50);
    b.rewardTimeToActivateSink = f.Float("blocks.rewardTimeToActivateSink", 0, 1000);
    b.rewardTimeToFullSink = f.Float("blocks.rewardTimeToFullSink", 0, 1000);
    b.timeToSetColor = f.Float("blocks.timeToSetColor", 0, 100);

    ArenaSettings& a = s.arena;
    a.radiusGameArea = f.Float("arena.radiusGameArea", 1, 1000);
    a.radiusCharacterSpawn = f.Float("arena.radiusCharacterSpawn", 0, 100);
    a.radiusStackAreaSpawn = f.Float("arena.radiusStackAreaSpawn", 0, 100);
    a.characterAreaLayer = f.LayerMask("arena.characterAreaLayer");
    a.stackBlockAreaLayer = f.LayerMask("arena.stackBlockAreaLayer");
    a.is3D = f.Bool("arena.is3D");

    EnemySettings& e = s.enemies;
    e.colors = f.Colors("enemies.colors", 0);
    e.nicknames = f.Strings("enemies.nicknames", e.colors.size());
    e.materials = f.Strings("enemies.materials", e.colors.size());
    for (std::size_t i = 0; i < e.materials.size(); ++i)
        if (!engine::Shader::Find(e.materials[i]) && f.ok())
            return fmt::format("{}: field 'enemies.materials': entry {} names no known shader: \"{}\"", fileName, i,
                               e.materials[i]);
    e.minMaxMovementRadius = f.Vec2("enemies.minMaxMovementRadius", 0, 1000);
    e.positionsTillReturningRange = f.Vec2("enemies.positionsTillReturningRange", 0, 100);
    e.minAdditionAngle = f.Float("enemies.minAdditionAngle", 0, 360);
    e.minBlocksAmount = f.Int("enemies.minBlocksAmount", 0, 10000);
    e.turnSpeed = f.Float("enemies.turnSpeed", 0, 180);
    for (const std::string& n : e.nicknames)
        if (n == "Player") {
            if (f.ok()) return fmt::format("{}: field 'enemies.nicknames': \"Player\" is the player's name", fileName);
        }
    for (std::size_t i = 0; i < e.nicknames.size(); ++i)
        for (std::size_t j = i + 1; j < e.nicknames.size(); ++j)
            if (e.nicknames[i] == e.nicknames[j] && f.ok())
                return fmt::format("{}: field 'enemies.nicknames': \"{}\" appears twice", fileName, e.nicknames[i]);
    for (std::size_t i = 0; i < e.colors.size(); ++i)
        for (std::size_t j = i + 1; j < e.colors.size(); ++j)
            if (e.colors[i] == e.colors[j] && f.ok())
                return fmt::format("{}: field 'enemies.colors': entries {} and {} are the same colour", fileName, i, j);

    CameraSettings& cam = s.camera;
    cam.offset = f.Vec3("camera.offset", -1000, 1000);
    cam.pitch = f.Float("camera.pitch", -90, 90);
    cam.startFov = f.Float("camera.startFov", 1, 179);
    cam.maxFov = f.Float("camera.maxFov", 1, 179);
    cam.speedFov = f.Float("camera.speedFov", 0, 100);
    cam.minStackBlockCount = f.Int("camera.minStackBlockCount", 0, 100000);
    cam.maxStackBlockCount = f.Int("camera.maxStackBlockCount", 1, 100000);

    HudSettings& h = s.hud;
    h.flySpeed = f.Float("hud.flySpeed", 0, 10000);
    h.fadeSpeed = f.Float("hud.fadeSpeed", 0.0001f, 1);
    h.progressBarWidth = f.Float("hud.progressBarWidth", 1, 10000);
    h.killScoreWaitTime = f.Float("hud.killScoreWaitTime", 0, 100);
    h.killScoreFlySpeed = f.Float("hud.killScoreFlySpeed", 0, 10000);
    h.killScoreFadeSpeed = f.Float("hud.killScoreFadeSpeed", 0.0001f, 1);
    h.killScoreOffset = f.Vec3("hud.killScoreOffset", -10000, 10000);
    h.enemyArrows = f.Int("hud.enemyArrows", 0, 64);
    if (f.ok() && static_cast<std::size_t>(h.enemyArrows) < e.colors.size())
        return fmt::format("{}: field 'hud.enemyArrows': {} arrows for {} enemy colours, needs one per colour",
                           fileName, h.enemyArrows, e.colors.size());

    s.areaColorMultiplier = f.Float("areaColorMultiplier", 0, 10);
    s.stackBlockMultiplier = f.Float("stackBlockMultiplier", 0, 10);

    f.CheckUnknown();
    if (!f.ok()) return f.error();
    return s;
}

std::variant<SceneSettings, std::string> LoadSceneSettings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fmt::format("{}: cannot be read", file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseSceneSettings(ss.str(), file.string());
}

}  // namespace Kestrelbay::Gameplay
