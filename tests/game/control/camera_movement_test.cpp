// The follow camera: a fixed offset from the player and a view that widens
// with the player's column.

#include "game/control/camera_movement.h"

#include <gtest/gtest.h>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "game/blocks/stack_container.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// Runs CameraMovement through whole engine frames and checks the view and the rig's place. Make
// builds player, column, rig and camera, and must come before Frame, as the pointers are null
// until then. The goals in the case table fit a blend from the start view towards 65 between 20
// and 70 blocks: 45 blocks are halfway, so 55 gives 60 and 75 gives 70.
struct FovCase {
    int blocks;
    float startFov;
    float goal;
};

class CameraFollow : public ::testing::TestWithParam<FovCase> {
  protected:
    // A rig 11 up and 7.5 behind the target, and a column of `blocks`
    // stand-in blocks that never builds itself.
    void Make(int blocks, float startFov, float speedFov) {
        engine.scene().Batch([&] {
            target = &engine.scene().CreateGameObject("Player");
            target->transform().SetPosition({1, 0.5f, 2});
            auto& stack = target->AddComponent<Kestrelbay::Gameplay::PlayerStackContainer>();
            for (int i = 0; i < blocks; ++i)
                stack._stackBlocks.emplace_back(&engine.scene().CreateGameObject("Block"));
            stack.SetEnabled(false);
            rig = &engine.scene().CreateGameObject("CameraRig");
            rig->transform().SetPosition({1, 11.5f, -5.5f});
            rig->transform().SetRotation(engine::math::Euler(56, 0, 0));
            cam = &engine.scene()
                       .CreateGameObject("Main Camera", &rig->transform())
                       .AddComponent<engine::Camera>();
            // Set before CameraMovement is added, because the test expects this value in _startFOV
            // before a frame has run.
            cam->fieldOfView = startFov;
            follow = &rig->AddComponent<CameraMovement>();
            follow->target = target;
            follow->_speedFOV = speedFov;
        });
    }
    void Frame() { engine.RunFrame(0.02); }

    engine::Engine engine;
    GameObject* target = nullptr;
    GameObject* rig = nullptr;
    engine::Camera* cam = nullptr;
    CameraMovement* follow = nullptr;
};

TEST_P(CameraFollow, AimsTheViewByTheColumnAndLandsWhenFastEnough) {
    const FovCase& c = GetParam();
    Make(c.blocks, c.startFov, 50);  // 50 x 0.02 s: all the way in one frame
    EXPECT_EQ(follow->_startFOV, c.startFov);
    Frame();
    EXPECT_NEAR(cam->fieldOfView, c.goal, 1e-4f);
    // A second frame must not move it. Blending from the current view instead of the start one
    // would go on: 45 blocks from 55 give 60, then 62.5.
    Frame();
    EXPECT_NEAR(cam->fieldOfView, c.goal, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Control, CameraFollow,
                         ::testing::Values(FovCase{0, 55, 55}, FovCase{20, 55, 55}, FovCase{45, 55, 60},
                                           FovCase{70, 55, 65}, FovCase{120, 55, 65}, FovCase{45, 75, 70}),
                         [](const auto& info) {
                             // Two cases have 45 blocks, so the start view keeps the names apart;
                             // the cast to int drops the decimal point, which a test name may not
                             // contain.
                             return std::to_string(info.param.blocks) + "BlocksFrom" +
                                    std::to_string(int(info.param.startFov));
                         });

TEST_F(CameraFollow, EasesTowardTheGoalAndKeepsItsOffset) {
    Make(70, 55, 1.5f);
    const Vec3 offset = rig->transform().position() - target->transform().position();
    const engine::Quat turn = rig->transform().rotation();
    Frame();
    // 70 blocks aim at 65, 10 above the start; 1.5 x 0.02 s is 0.03 of the way, so one frame gives
    // 55.3.
    EXPECT_NEAR(cam->fieldOfView, 55 + 10 * 0.03f, 1e-4f);
    target->transform().SetPosition({-4, 0.5f, 9});
    Frame();
    // Exact despite the slow speed: the offset (0, 11, -7.5) puts the rig at (-4, 11.5, 1.5) at
    // once, so only the view eases.
    EXPECT_EQ(rig->transform().position(), target->transform().position() + offset);
    EXPECT_EQ(rig->transform().rotation(), turn);
}

TEST_F(CameraFollow, WithoutSpeedTheViewStaysPut) {
    Make(70, 55, 0);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(cam->fieldOfView, 55.f);
}

}  // namespace
