#include <gtest/gtest.h>

#include <algorithm>

#include "ui_fixture.h"

using namespace engine;

namespace {

class WorldLabels : public uitest::UiFixture {
protected:
    WorldLabels() {
        cameraObject = &engine.scene().CreateGameObject("Main Camera");
        cam = &cameraObject->AddComponent<Camera>();
    }
    // The camera list outlives the scene: take ours off it before the scene goes.
    ~WorldLabels() override { cameraObject->SetActive(false); }

    WorldLabel& Label(const char* text, Vec3 at) {
        GameObject& go = engine.scene().CreateGameObject(text);
        go.transform().SetPosition(at);
        WorldLabel& l = go.AddComponent<WorldLabel>();
        l.SetText(text);
        return l;
    }

    GameObject* cameraObject = nullptr;
    Camera* cam = nullptr;
};

Rect Bounds(const OverlayDrawList& list, std::size_t first, std::size_t count) {
    Rect b{list.vertices[first].position, list.vertices[first].position};
    for (std::size_t i = first; i < first + count; ++i) {
        b.min = glm::min(b.min, list.vertices[i].position);
        b.max = glm::max(b.max, list.vertices[i].position);
    }
    return b;
}

TEST_F(WorldLabels, ShrinkWithDistanceAndHideBehindTheCamera) {
    ASSERT_TRUE(Font::Default()) << Font::CheckDefaultFonts();
    WorldLabel& near = Label("AB", {0, 0, 10});
    WorldLabel& far = Label("AB", {0, 0, 20});
    WorldLabel& behind = Label("AB", {0, 0, -5});
    auto pn = near.Project(*cam), pf = far.Project(*cam), pb = behind.Project(*cam);
    ASSERT_TRUE(pn.visible);
    ASSERT_TRUE(pf.visible);
    EXPECT_FALSE(pb.visible);
    EXPECT_NEAR(pn.screen.x, 360, 1e-2);
    EXPECT_NEAR(pn.screen.y, 640, 1e-2);
    EXPECT_NEAR(pn.pixelSize, 2 * pf.pixelSize, 1e-3);
    // One world unit at depth 10 with a 60 degree view over 1280 pixels.
    EXPECT_NEAR(pn.pixelSize, 1280 / (2 * 10 * std::tan(30 * math::kDeg2Rad)), 1e-2);
    far.minPixelSize = 100;
    EXPECT_NEAR(far.Project(*cam).pixelSize, 100, 1e-4);

    ui->BuildOverlay();
    const OverlayDrawList& list = CurrentOverlay();
    ASSERT_EQ(list.vertices.size(), 16u) << "two letters for each visible label";
    // The farther one is drawn first, and the near one is centred on its point.
    Rect first = Bounds(list, 0, 8), second = Bounds(list, 8, 8);
    EXPECT_LT(first.height(), second.height() + 1e-3) << "the far label is held at 100 px but still under the near";
    EXPECT_NEAR(second.center().x, 360, 4);
    EXPECT_NEAR(second.center().y, 640, 12);

    // Moving the camera behind a label hides it.
    cameraObject->transform().SetPosition({0, 0, 30});
    EXPECT_FALSE(near.Project(*cam).visible);
}

TEST_F(WorldLabels, LyingInTheirTransformTheyTurnWithIt) {
    ASSERT_TRUE(Font::Default()) << Font::CheckDefaultFonts();
    WorldLabel& l = Label("AB", {0, 0, 10});
    l.facing = LabelFacing::Transform;
    l.characterSize = 2;
    ui->BuildOverlay();
    ASSERT_EQ(CurrentOverlay().vertices.size(), 8u);
    Rect a = Bounds(CurrentOverlay(), 0, 4), b = Bounds(CurrentOverlay(), 4, 4);
    EXPECT_LT(a.center().x, b.center().x) << "read left to right from in front";

    // Half a turn about y: seen from behind, the letters run the other way.
    l.transform().SetEulerAngles({0, 180, 0});
    ui->BuildOverlay();
    ASSERT_EQ(CurrentOverlay().vertices.size(), 8u);
    a = Bounds(CurrentOverlay(), 0, 4);
    b = Bounds(CurrentOverlay(), 4, 4);
    EXPECT_GT(a.center().x, b.center().x);

    // Lying flat (a pitch of 90) right under a camera looking straight down.
    cameraObject->transform().SetPosition({0, 10, 10});
    cameraObject->transform().SetRotation(math::LookRotation({0, -1, 0}, {0, 0, 1}));
    l.transform().SetEulerAngles({90, 0, 0});
    ui->BuildOverlay();
    ASSERT_EQ(CurrentOverlay().vertices.size(), 8u);
    a = Bounds(CurrentOverlay(), 0, 4);
    b = Bounds(CurrentOverlay(), 4, 4);
    EXPECT_LT(a.center().x, b.center().x);
    EXPECT_NEAR((a.center().y + b.center().y) / 2, 640, 30);

    // Straddling the camera plane: not drawn at all.
    cameraObject->transform().SetPosition({0, 0, 10});
    cameraObject->transform().SetRotation(Quat(1, 0, 0, 0));
    l.transform().SetEulerAngles({0, 90, 0});
    ui->BuildOverlay();
    EXPECT_TRUE(CurrentOverlay().vertices.empty());
}

}  // namespace
