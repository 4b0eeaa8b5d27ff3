#include "game/hud/character_ui.h"

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"

using namespace engine;

namespace Kestrelbay::UI {

void CharacterUI::Start() {
    _cam = Camera::main();
}

void CharacterUI::Update() {
    // Only the picture shows which way a tag faces: in frames that draw
    // nothing it is left as it is.
    if (!Engine::Current().renderEnabled() || !_cam) return;
    const Vec3 d = transform().position() - _cam->transform().position();
    transform().SetRotation(math::LookRotation(d));
}

}  // namespace Kestrelbay::UI
