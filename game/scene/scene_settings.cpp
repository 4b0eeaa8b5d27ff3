/*
 * Turns the text of a designer file into a filled settings struct, or into one line saying what is
 * wrong. The text is parsed first, then a field reader copies each setting out within its own
 * range and remembers the first problem instead of stopping. Checks that compare several fields
 * run only while no problem is recorded, since they need real values and not fallbacks. The
 * unknown-field check has to follow the last read, and the struct is returned only when everything
 * has passed.
 */
#include "game/scene/scene_settings.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <string_view>
#include <unordered_set>

#include "engine/render/shader.h"
#include "game/scene/json_fields.h"

namespace Kestrelbay::Gameplay {

namespace {

// One enemy per palette colour stands on the arena at once.
constexpr std::size_t kMaxEnemies = 64;
// Enemies start this far out at most, as a share of the arena's radius.
constexpr double kSpawnShare = 0.85;

// Settings that each pass their own range but cannot make a game together:
// start territories reaching out of the arena (its land would count towards
// percentages above 100) and spawn tests wider than the arena itself.
std::string CheckArenaFits(const SceneSettings& s, const std::string& fileName) {
    // Enemies start up to 0.85 of the radius out, which leaves 0.15 of it for their territory: an
    // arena of 24.5 allows a start radius of 3.675. The small tolerance absorbs float rounding.
    // With an arena of 1, a start radius of 0.15 is stored as about 0.150000006 and would
    // otherwise be refused.
    const float arena = s.arena.radiusGameArea;
    const double reach = double(arena) * (1 - double(kSpawnShare));
    if (s.character.startAreaRadius > reach * (1 + 1e-6))
        return fmt::format(
            "{}: fields 'character.startAreaRadius' and 'arena.radiusGameArea': a start territory of radius {} "
            "does not fit in an arena of radius {} (enemies start up to {} of the radius out, so at most {:g})",
            fileName, s.character.startAreaRadius, arena, kSpawnShare, reach);
    // A spawn radius may equal the arena's. The separate ranges cannot ensure this, as they allow
    // a spawn radius of 100 in an arena of 1.
    for (auto [field, radius] : {std::pair("arena.radiusCharacterSpawn", s.arena.radiusCharacterSpawn),
                                 std::pair("arena.radiusStackAreaSpawn", s.arena.radiusStackAreaSpawn)})
        if (radius > arena)
            return fmt::format("{}: fields '{}' and 'arena.radiusGameArea': a spawn radius of {} is wider than "
                               "the arena's radius {}",
                               fileName, field, radius, arena);
    return {};
}

}  // namespace

std::variant<SceneSettings, std::string> ParseSceneSettings(const std::string& text, const std::string& fileName) {
    auto parsed = ParseDesignerJson(text, fileName);
    if (auto* problem = std::get_if<std::string>(&parsed)) return *problem;
    const nlohmann::json& root = std::get<nlohmann::json>(parsed);
    if (!root.is_object()) return fmt::format("{}: expected a JSON object at the top", fileName);
    // The reader keeps a reference to root, which lives inside parsed, so parsed must stay alive
    // and unchanged until the last use of f.
    JsonFields f(root, fileName);
    SceneSettings s;

    // A missing field is an error, so the defaults in the settings structs never stand in for one.
    // A failed read puts a fallback into s and carries on, which means nothing in s can be relied
    // on until f.ok() has been checked.
    s.match.gameSpeed = f.Float("match.gameSpeed", 0, 100);
    // 0 or less is a match that ends one second after it begins.
    s.match.startValue = f.Int("match.startValue", -3600, 3600);
    s.match.targetFrameRate = f.Int("match.targetFrameRate", 10, 240);
    s.match.showFps = f.Bool("match.showFps");

    CharacterSettings& c = s.character;
    c.startAreaPoints = f.Int("character.startAreaPoints", 0, 1000);
    c.startAreaRadius = f.Float("character.startAreaRadius", 0.1f, 20);
    c.minPointDistance = f.Float("character.minPointDistance", 0, 10);
    c.speed = f.Float("character.speed", 0, 100);
    // The lower bound stays above zero because the run speed is speed divided by drag times the
    // fixed step.
    c.drag = f.Float("character.drag", 0.01f, 1000);
    c.turnSpeed = f.Float("character.turnSpeed", 0, 360);
    c.minDistanceSetBlock = f.Float("character.minDistanceSetBlock", 0.01f, 100);
    c.trailWidth = f.Float("character.trailWidth", 0.01f, 10);
    c.trailTime = f.Float("character.trailTime", 0.1f, 1000);
    c.heightMesh = f.Float("character.heightMesh", 0, 10);
    c.offsetMesh = f.Vec3("character.offsetMesh", -100, 100);
    c.bodyRadius = f.Float("character.bodyRadius", 0.05f, 5);

    s.player.color = f.Color("player.color");

    s.look.ground = f.Color("look.ground");
    s.look.groundSide = f.Color("look.groundSide");
    s.look.rim = f.Color("look.rim");
    s.look.sky = f.Color("look.sky");
    s.look.blocks = f.Color("look.blocks");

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
    b.blockAmount = f.Int("blocks.blockAmount", 1, 100);
    b.rewardBlockIsPile = f.Bool("blocks.rewardBlockIsPile");
    b.rewardTimeToActivateSink = f.Float("blocks.rewardTimeToActivateSink", 0, 1000);
    b.rewardTimeToFullSink = f.Float("blocks.rewardTimeToFullSink", 0, 1000);
    b.timeToSetColor = f.Float("blocks.timeToSetColor", 0, 100);

    ArenaSettings& a = s.arena;
    a.radiusGameArea = f.Float("arena.radiusGameArea", 1, 1000);
    a.radiusCharacterSpawn = f.Float("arena.radiusCharacterSpawn", 0, 100);
    a.radiusStackAreaSpawn = f.Float("arena.radiusStackAreaSpawn", 0, 100);
    // The file lists layer numbers: [10, 12] becomes (1 << 10) | (1 << 12), which is 5120.
    a.characterAreaLayer = f.LayerMask("arena.characterAreaLayer");
    a.stackBlockAreaLayer = f.LayerMask("arena.stackBlockAreaLayer");
    a.is3D = f.Bool("arena.is3D");

    EnemySettings& e = s.enemies;
    // Colours are read first because their count is the least number of nicknames and materials
    // accepted. Longer lists pass, and the checks below cover their extra entries too.
    e.colors = f.Colors("enemies.colors", 0, kMaxEnemies);
    e.nicknames = f.Strings("enemies.nicknames", e.colors.size());
    e.materials = f.Strings("enemies.materials", e.colors.size());
    // The f.ok() test lets an earlier problem win, so the message returned is still the first one
    // found. Entries are counted from 0.
    for (std::size_t i = 0; i < e.materials.size(); ++i)
        if (!engine::Shader::Find(e.materials[i]) && f.ok())
            return fmt::format("{}: field 'enemies.materials': entry {} names no known shader: \"{}\"", fileName, i,
                               e.materials[i]);
    e.minMaxMovementRadius = f.Vec2("enemies.minMaxMovementRadius", 0, 1000);
    e.positionsTillReturningRange = f.Vec2("enemies.positionsTillReturningRange", 0, 100);
    e.minAdditionAngle = f.Float("enemies.minAdditionAngle", 0, 360);
    e.minBlocksAmount = f.Int("enemies.minBlocksAmount", 0, 10000);
    e.turnSpeed = f.Float("enemies.turnSpeed", 0, 180);
    if (f.ok()) {
        // The set holds views into e.nicknames, so that list must not change while the set is in
        // use. Names are compared exactly, including case.
        std::unordered_set<std::string_view> names;
        for (const std::string& n : e.nicknames) {
            if (n == "Player")
                return fmt::format("{}: field 'enemies.nicknames': \"Player\" is the player's name", fileName);
            if (!names.insert(n).second)
                return fmt::format("{}: field 'enemies.nicknames': \"{}\" appears twice", fileName, n);
        }
        std::map<std::array<float, 4>, std::size_t> seen;
        for (std::size_t i = 0; i < e.colors.size(); ++i) {
            const engine::Color& c = e.colors[i];
            // Emplace leaves an existing entry alone, so at->second is the index where the colour
            // first appeared: equal colours at 0 and 2 are reported as entries 0 and 2. Alpha is
            // part of the key, so colours differing only in alpha count as different.
            auto [at, fresh] = seen.emplace(std::array<float, 4>{c.r, c.g, c.b, c.a}, i);
            if (!fresh)
                return fmt::format("{}: field 'enemies.colors': entries {} and {} are the same colour", fileName,
                                   at->second, i);
        }
    }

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
    // Alpha lost per frame, kept above zero so that a fade ends: at 0.0001 a full unit of alpha
    // takes 10000 frames.
    h.fadeSpeed = f.Float("hud.fadeSpeed", 0.0001f, 1);
    h.progressBarWidth = f.Float("hud.progressBarWidth", 1, 10000);
    h.killScoreWaitTime = f.Float("hud.killScoreWaitTime", 0, 100);
    h.killScoreFlySpeed = f.Float("hud.killScoreFlySpeed", 0, 10000);
    h.killScoreFadeSpeed = f.Float("hud.killScoreFadeSpeed", 0.0001f, 1);
    h.killScoreOffset = f.Vec3("hud.killScoreOffset", -10000, 10000);
    h.enemyArrows = f.Int("hud.enemyArrows", 0, 64);
    // The range 0 to 64 makes the cast to unsigned harmless, and its top equals kMaxEnemies, so
    // even a full palette can be matched. Eight arrows serve eight colours, but nine colours are
    // refused.
    if (f.ok() && static_cast<std::size_t>(h.enemyArrows) < e.colors.size())
        return fmt::format("{}: field 'hud.enemyArrows': {} arrows for {} enemy colours, needs one per colour",
                           fileName, h.enemyArrows, e.colors.size());

    s.areaColorMultiplier = f.Float("areaColorMultiplier", 0, 10);
    s.stackBlockMultiplier = f.Float("stackBlockMultiplier", 0, 10);

    // A setting read after this call would be reported as unknown, so new reads belong above it.
    // The call can itself record a problem, hence the f.ok() test after it.
    f.CheckUnknown();
    // error() dereferences an optional, so it may be called only when ok() is false.
    if (!f.ok()) return f.error();
    if (std::string problem = CheckArenaFits(s, fileName); !problem.empty()) return problem;
    return s;
}

std::variant<SceneSettings, std::string> LoadSceneSettings(const std::filesystem::path& file) {
    std::string text, error;
    // The path doubles as the name shown in messages, whether reading or parsing fails.
    if (!ReadDesignerFile(file.string(), text, error)) return error;
    return ParseSceneSettings(text, file.string());
}

}  // namespace Kestrelbay::Gameplay
