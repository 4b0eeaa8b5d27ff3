#pragma once
// The UI's turn in the frame: pointer events in step 4, the overlay at
// render time.
//
//   engine.AddSystem(std::make_unique<UiSystem>());   // before the renderer
//
// Render() rebuilds CurrentOverlay() (world labels first, farthest first,
// then every root canvas by sortingOrder, each in hierarchy order) so it
// must run before the renderer's Render(): add the UiSystem first. A
// renderer or app that drives frames differently can call BuildOverlay()
// itself. Headless runs skip rendering, so the overlay is not built, but
// layout, raycasts and pointer events all work without it.

#include <vector>

#include "engine/scene/engine.h"
#include "engine/scene/ref.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_events.h"

namespace engine {

class Canvas;

class UiSystem : public FrameSystem {
public:
    struct Element {
        Graphic* graphic;
        UiLayout layout;
    };

    // Reads Engine::Current().input() and delivers down, drag, up and click.
    void PointerEvents() override;
    void Render() override { BuildOverlay(); }

    // Clears CurrentOverlay() and fills it with this frame's UI.
    void BuildOverlay();
    // Every graphic that draws (active, enabled, with a RectTransform, under
    // an enabled root canvas), bottom first, with its layout.
    std::vector<Element> CollectElements() const;
    // Root canvases in draw order.
    std::vector<Canvas*> RootCanvases() const;

    // The topmost raycast target at a screen point, or null.
    Graphic* Raycast(Vec2 screen) const;
    bool IsOverUi(Vec2 screen) const { return Raycast(screen) != nullptr; }

    // The press being tracked: the raycast target hit when it began (null
    // when it began over nothing, or there is no press).
    bool pressing() const { return pressing_; }
    GameObject* pressTarget() const { return pressHit_.get(); }

private:
    void Press(Vec2 pos);
    void Drag(Vec2 pos);
    void Release(Vec2 pos);

    bool pressing_ = false;
    Vec2 pressPosition_{0, 0}, lastPosition_{0, 0};
    Ref<GameObject> pressHit_;
    Ref<GameObject> dragHandler_, upHandler_, clickHandler_;
};

}  // namespace engine
