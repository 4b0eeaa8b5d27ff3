#include "game/hud/character_ui.h"

#include "engine/scene/camera.h"
#include "engine/scene/game_object.h"

using namespace engine;

namespace Kestrelbay::UI {

void CharacterUI::Start() {
    _cam = Camera::main();
}

void CharacterUI::Update() {
    if (!_cam) return;
    const Vec3 d = transform().position() - _cam->transform().position();
    transform().SetRotation(math::LookRotation(d));
}

}  // namespace Kestrelbay::UI
