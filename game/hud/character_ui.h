#pragma once
// A label in the world, such as a name tag riding over a runner, kept
// turned away from the camera so that it reads from where the camera is
// (in the frames that are drawn).

#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace engine {
class Camera;
}

namespace Kestrelbay::UI {

class CharacterUI : public engine::Behaviour {
  public:
    // The main camera, taken on the first frame; its transform is what counts.
    engine::Ref<engine::Camera> _cam;

  protected:
    void Start() override;
    void Update() override;
};

}  // namespace Kestrelbay::UI
