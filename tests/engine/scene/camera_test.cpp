#include <gtest/gtest.h>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"

using namespace engine;

TEST(Camera, ProjectsWorldPointsToScreenPixels) {
    Engine e;
    Screen::SetSize(720, 1280);
    auto& go = e.scene().CreateGameObject("Main Camera");
    Camera& cam = go.AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), &cam);
    // Looking along +z from the origin: straight ahead is the screen centre.
    Vec3 centre = cam.WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(centre.x, 360, 1e-3);
    EXPECT_NEAR(centre.y, 640, 1e-3);
    EXPECT_NEAR(centre.z, 10, 1e-4);
    // +x is to the right, +y up, not mirrored.
    EXPECT_GT(cam.WorldToScreenPoint({1, 0, 10}).x, 360);
    EXPECT_GT(cam.WorldToScreenPoint({0, 1, 10}).y, 640);
    // The top edge of the view at depth 10 is tan(30 deg) * 10 up.
    EXPECT_NEAR(cam.WorldToScreenPoint({0, 10 * std::tan(30 * math::kDeg2Rad), 10}).y, 1280, 1e-2);
    // Behind the camera the depth is negative.
    EXPECT_LT(cam.WorldToScreenPoint({0, 0, -5}).z, 0);
    // Screen to world and back.
    Vec3 w = cam.ScreenToWorldPoint({100, 200, 7});
    Vec3 s = cam.WorldToScreenPoint(w);
    EXPECT_NEAR(s.x, 100, 1e-2);
    EXPECT_NEAR(s.y, 200, 1e-2);
    EXPECT_NEAR(s.z, 7, 1e-3);
    go.SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}
