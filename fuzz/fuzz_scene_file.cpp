// The scene file reader on any text: it never crashes and never hangs, a
// refusal is one line naming the file (and where in it), and a scene it takes is one the game
// can play (every cross-field limit holds).

#include <cmath>
#include <string>

#include "fuzz_input.h"
#include "game/scene/scene_settings.h"

using namespace Kestrelbay::Gameplay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto result = ParseSceneSettings(text, "scene.json");
    if (auto* problem = std::get_if<std::string>(&result)) {
        FUZZ_CHECK(problem->rfind("scene.json:", 0) == 0);  // then the line and column, or a space
        FUZZ_CHECK(problem->find('\n') == std::string::npos);
        return 0;
    }
    const SceneSettings& s = std::get<SceneSettings>(result);
    const float arena = s.arena.radiusGameArea;
    FUZZ_CHECK(std::isfinite(arena) && arena > 0);
    FUZZ_CHECK(s.character.startAreaRadius <= arena * 0.15f * (1 + 1e-5f));
    FUZZ_CHECK(s.arena.radiusCharacterSpawn <= arena && s.arena.radiusStackAreaSpawn <= arena);
    FUZZ_CHECK(s.enemies.nicknames.size() >= s.enemies.colors.size());
    for (const std::string& n : s.enemies.nicknames) FUZZ_CHECK(!n.empty() && n != "Player");
    return 0;
}
