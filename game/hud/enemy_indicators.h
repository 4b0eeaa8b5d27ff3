#pragma once
// Arrows at the screen border for the enemies the camera does not show.
//
// Arrow i serves the enemy at position i of the roster. An enemy on screen
// hides its arrow; one off screen (or behind the camera) gets its arrow
// pinned near the border, 70 pixels in from the edge, turned towards it,
// tinted with its colour and labelled with its name. Frames that draw
// nothing (headless) leave the arrows as they are: only the picture shows
// them, and each drawn frame sets them all afresh.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/ui/rect_transform.h"

namespace engine {
class Image;
class Text;
class Transform;
}  // namespace engine

namespace Kestrelbay::UI {

// One arrow: its image (its up axis points at the enemy) and the enemy's
// name beside it.
class EnemyIndicatorItem : public engine::Behaviour {
  public:
    engine::Ref<engine::Image> _arrowImage;
    engine::Ref<engine::Text> _enemyName;
    // Canvas units between the arrow's tail and the name.
    float nameGap = 6;

    // Tints the arrow and the name, and writes the name; the name stays
    // level beside the arrow.
    void UpdateValue(const engine::Color& color, const std::string& name);

  private:
    void KeepNameLevel();

    // What the name was last placed for, and where it was put.
    struct Placed {
        engine::Quat turn;
        engine::Vec2 nameSize;
        float arrowHeight;
        float gap;
        engine::Quat nameTurn;
        engine::Vec2 namePosition;
    };
    bool placed_ = false;
    Placed placedFor_{};
};

// Where an arrow goes for an enemy seen at a screen point.
struct IndicatorPlacement {
    enum class Kind {
        Keep,    // depth zero: the arrow stays as it was
        Hidden,  // on screen: no arrow needed
        Shown,   // off screen or behind the camera
    };
    Kind kind = Kind::Keep;
    engine::Vec2 position{0, 0};   // screen pixels from the bottom-left (Hidden and Shown)
    engine::Vec2 direction{0, 0};  // where the arrow's up axis points (Shown)
};

// The placement for a screen point (x, y in pixels from the bottom-left, z
// the depth along the view, negative behind the camera) on a screen of
// `width` x `height` pixels. The arrow goes where the ray from the
// reference point C = (width / 1.1, height / 1.1) towards the point (away
// from it, behind the camera) leaves the rectangle centred on C with half
// sides C, pulled onto the screen at least 70 pixels from every edge.
IndicatorPlacement PlaceIndicator(const engine::Vec3& screenPoint, float width, float height);

class EnemyIndicatorController : public engine::Behaviour {
  public:
    // One per roster slot; the scene gives at least one per enemy colour.
    std::vector<engine::Ref<EnemyIndicatorItem>> _arrows;
    // The main camera, taken on the first frame.
    engine::Ref<engine::Camera> _cam;

    // Hides every arrow, then shows and places one per enemy of the roster.
    void SetEnemyIndicators();
    // Places, turns, shows or hides `arrow` for the enemy at `enemy`.
    void CalculatePos(const engine::Transform& enemy, engine::Transform& arrow);

  protected:
    void Start() override;
    void LateUpdate() override { SetEnemyIndicators(); }

  private:
    // What every arrow of a frame is placed with: the camera's projection
    // and the layout of the layer the arrows lie on.
    struct FrameView {
        engine::Camera::Projection camera;
        bool drawing = true;  // the frame is drawn: arrows and names are turned
        const engine::Transform* layoutOf = nullptr;
        engine::UiLayout layout{};
        bool hasLayout = false;
    };
    // CalculatePos, telling which placement it made.
    IndicatorPlacement::Kind Place(FrameView& view, const engine::Transform& enemy, engine::Transform& arrow);
};

}  // namespace Kestrelbay::UI
