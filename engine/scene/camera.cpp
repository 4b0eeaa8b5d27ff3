/*
 * Keeps the screen size and the list of enabled cameras, and converts points between world and
 * screen. Projection holds the matrices and screen size of one moment; the camera's own WorldTo
 * methods build a fresh one per call, while ScreenToWorldPoint goes the other way from the field
 * of view and the inverse view matrix.
 */
#include "engine/scene/camera.h"

#include <algorithm>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/game_object.h"

namespace engine {

namespace {
int g_width = 720, g_height = 1280;
std::vector<Camera*> g_cameras;  // enabled cameras in the order they were enabled
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
void Screen::SetSize(int w, int h) {
    // At least 1, so that aspect() never divides by zero: SetSize(0, 0) leaves a 1 x 1 screen.
    g_width = std::max(1, w);
    g_height = std::max(1, h);
}

Camera* Camera::main() {
    for (Camera* c : g_cameras)
        if (c->isMain && c->isActiveAndEnabled()) return c;
    return nullptr;
}

// A scene torn down at exit skips OnDisable: never keep a dangling camera.
Camera::~Camera() { std::erase(g_cameras, this); }

// A camera enabled again goes to the back, so main() then prefers another main camera that stayed
// enabled.
void Camera::OnEnable() { g_cameras.push_back(this); }
void Camera::OnDisable() { std::erase(g_cameras, this); }

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    Vec3 eye = t.position();
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

Mat4 Camera::projectionMatrix() const {
    // NO means depth runs from -1 to 1, OpenGL's clip range.
    return glm::perspectiveLH_NO(fieldOfView * math::kDeg2Rad, aspect(), nearClipPlane, farClipPlane);
}

Camera::Projection Camera::projection() const {
    return {viewMatrix(), projectionMatrix(), static_cast<float>(Screen::width()),
            static_cast<float>(Screen::height())};
}

Vec3 Camera::Projection::WorldToViewportPoint(const Vec3& world) const {
    Vec4 v = view * Vec4(world, 1);
    Vec4 clip = projection * v;
    float w = clip.w;
    // A point level with the eye has w = 0; a tiny value of the same sign keeps the division
    // finite.
    if (std::abs(w) < 1e-12f) w = w < 0 ? -1e-12f : 1e-12f;
    Vec3 ndc = Vec3(clip) / w;
    return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, v.z};
}

Vec3 Camera::Projection::WorldToScreenPoint(const Vec3& world) const {
    Vec3 v = WorldToViewportPoint(world);
    return {v.x * width, v.y * height, v.z};
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const { return projection().WorldToViewportPoint(world); }

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const { return projection().WorldToScreenPoint(world); }

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    float ndcX = screen.x / Screen::width() * 2 - 1;
    float ndcY = screen.y / Screen::height() * 2 - 1;
    // Point in view space at depth z along the view direction.
    float tanHalf = std::tan(fieldOfView * math::kDeg2Rad * 0.5f);
    // Half the visible height at depth z is tanHalf * z. With a 60 degree view, z = 10 and y = 960
    // of 1280, ndcY is 0.5 and the point lies about 2.89 above the centre.
    Vec3 view(ndcX * tanHalf * aspect() * screen.z, ndcY * tanHalf * screen.z, screen.z);
    return Vec3(glm::inverse(viewMatrix()) * Vec4(view, 1));
}

}  // namespace engine
