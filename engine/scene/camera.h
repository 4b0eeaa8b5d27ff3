#pragma once
// The camera as the scene sees it: where it looks from, its field of view,
// and the projection of world points to the screen. No GL here: the renderer
// draws through it, the UI and the game project through it.

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

// The size of the screen (or window, or off-screen target) in pixels.
// Headless runs keep the phone-portrait default.
class Screen {
public:
    static int width();
    static int height();
    static void SetSize(int width, int height);
};

class Camera : public Component {
public:
    // Vertical field of view in degrees.
    float fieldOfView = 60.f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    // The main camera is the first enabled, active camera marked main.
    bool isMain = true;

    ~Camera() override;

    // The main camera, or null.
    static Camera* main();

    float aspect() const;
    // Left-handed view (+z into the screen) and perspective projection.
    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const;

    // The camera's projection as it stands, for projecting many points:
    // the same numbers as WorldToScreenPoint, the matrices made once.
    struct Projection {
        Mat4 view{1}, projection{1};
        float width = 1, height = 1;  // the screen, in pixels
        Vec3 WorldToViewportPoint(const Vec3& world) const;
        Vec3 WorldToScreenPoint(const Vec3& world) const;
    };
    Projection projection() const;

    // Screen pixels from the bottom-left, z = depth along the view direction
    // (negative behind the camera).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // x, y in 0..1 from the bottom-left, z as above.
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    // The world point at screen pixel (x, y) and depth z along the view.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
