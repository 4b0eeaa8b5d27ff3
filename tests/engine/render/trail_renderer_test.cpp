/*
 * Moves an object through a headless engine frame by frame and checks the points its trail keeps
 * and the ribbon mesh built from them. Each test calls StepTo, whose frame lets the trail lay or
 * drop points, then reads the points or calls BuildMesh with a camera position. Point 0 is the
 * oldest, and age is measured on the engine's clock, so the number of frames stepped decides which
 * points remain.
 */
#include <gtest/gtest.h>

#include "engine/render/trail_renderer.h"
#include "engine/scene/engine.h"

using namespace engine;

namespace {

class TrailTest : public ::testing::Test {
protected:
    void SetUp() override {
        obj = &e.scene().CreateGameObject("Runner");
        trail = &obj->AddComponent<TrailRenderer>();
        trail->time = 1.f;
        trail->minVertexDistance = 0.1f;
    }
    // One frame of 0.1 s with the object at `z`.
    void StepTo(float z) {
        obj->transform().SetPosition({0, 0, z});
        e.RunFrame(0.1);
    }
    Engine e;  // headless: nothing is drawn, the trail still keeps its points
    GameObject* obj = nullptr;
    TrailRenderer* trail = nullptr;
};

}  // namespace

TEST_F(TrailTest, LaysPointsAsTheObjectMovesAndDropsThemWhenTheyExpire) {
    StepTo(0);
    StepTo(0.05f);  // not far enough for a new point
    EXPECT_EQ(trail->positionCount(), 1);
    for (int i = 1; i <= 5; ++i) StepTo(0.2f * i);
    // Seven frames have run, so the first point is 0.6 s old and inside its 1 s life: it and the
    // five laid 0.2 apart are still there.
    ASSERT_EQ(trail->positionCount(), 6);
    EXPECT_EQ(trail->GetPosition(0), Vec3(0, 0, 0));
    EXPECT_EQ(trail->GetPosition(5), Vec3(0, 0, 1));

    // Standing still, the oldest points age out one by one, then all of them.
    const int before = trail->positionCount();
    for (int i = 0; i < 4; ++i) StepTo(1);
    EXPECT_LT(trail->positionCount(), before);
    EXPECT_GT(trail->positionCount(), 0);
    // With the four before them these make 1.6 s at rest, longer than the 1 s life, so the one
    // point left must carry a newer time than those laid on the way.
    for (int i = 0; i < 12; ++i) StepTo(1);
    ASSERT_EQ(trail->positionCount(), 1) << "only where it stands";
    EXPECT_EQ(trail->GetPosition(0), Vec3(0, 0, 1));
    EXPECT_EQ(trail->BuildMesh(Vec3(0, 10, 0)), nullptr) << "one point is no ribbon";
    for (const auto& p : trail->points()) EXPECT_LE(e.clock().time() - p.time, trail->time);
}

TEST_F(TrailTest, StopsLayingWhileNotEmittingAndClearForgetsEverything) {
    for (int i = 0; i < 4; ++i) StepTo(0.2f * i);
    ASSERT_EQ(trail->positionCount(), 4);
    trail->emitting = false;
    StepTo(2);
    StepTo(3);
    // The oldest point is 0.5 s old here, so none has expired and an unchanged count means that
    // nothing was laid at 2 or 3.
    EXPECT_EQ(trail->positionCount(), 4);
    EXPECT_EQ(trail->points().back().position, Vec3(0, 0, 0.6f));
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
    EXPECT_EQ(trail->BuildMesh(Vec3(0, 10, 0)), nullptr);
    trail->emitting = true;
    StepTo(4);
    EXPECT_EQ(trail->positionCount(), 1);
}

TEST_F(TrailTest, RibbonNarrowsFromTheObjectToTheOldestPointAndLiesFlatFacingUp) {
    trail->alignment = TrailAlignment::Flat;
    // Eleven frames take 1.1 s, which would outlast the fixture's 1 s life; the longer one keeps
    // all 11 points for the counts below.
    trail->time = 10.f;
    trail->startWidth = 1.f;
    trail->endWidth = 0.f;
    trail->startColor = Color::White();
    trail->endColor = Color(1, 1, 1, 0);
    for (int i = 0; i <= 10; ++i) StepTo(0.5f * i);
    auto mesh = trail->BuildMesh(Vec3(0, 10, -5));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertexCount(), 22u);  // two a point
    ASSERT_EQ(mesh->triangleCount(), 20u);
    // Vertices 2i and 2i + 1 are the two edges of the ribbon at point i, so their distance is its
    // width there.
    auto width = [&](int i) { return math::Distance(mesh->vertices()[2 * i], mesh->vertices()[2 * i + 1]); };
    EXPECT_NEAR(width(10), 1.f, 1e-4f) << "full width at the object";
    EXPECT_LT(width(0), width(5));
    EXPECT_LT(width(5), width(10));
    EXPECT_LT(mesh->colors()[0].a, mesh->colors()[20].a);
    // Across the path (x), flat on the ground, every triangle facing up.
    EXPECT_NEAR(mesh->vertices()[20].y, 0.f, 1e-5f);
    EXPECT_NEAR(std::abs(mesh->vertices()[20].x - mesh->vertices()[21].x), 1.f, 1e-4f);
    const auto& v = mesh->vertices();
    const auto& t = mesh->triangles();
    for (std::size_t k = 0; k < t.size(); k += 3)
        EXPECT_GT(glm::cross(v[t[k + 1]] - v[t[k]], v[t[k + 2]] - v[t[k]]).y, 0.f) << "triangle " << k / 3;
    // Unchanged trail, same camera: the same mesh, not rebuilt.
    const auto version = mesh->version();
    EXPECT_EQ(trail->BuildMesh(Vec3(0, 10, -5))->version(), version);
}
