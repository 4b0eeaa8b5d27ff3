#include "engine/geometry/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

Mesh MakeMesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
    Mesh m;
    m.Set(std::move(vertices), std::move(triangles));
    return m;
}

// The unit cube, every face wound to face outwards.
Mesh UnitCube() {
    std::vector<Vec3> v;
    for (int i = 0; i < 8; ++i) v.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    return MakeMesh(v, {0, 2, 3, 0, 3, 1,    // z = 0
                        4, 5, 7, 4, 7, 6,    // z = 1
                        0, 1, 5, 0, 5, 4,    // y = 0
                        2, 6, 7, 2, 7, 3,    // y = 1
                        0, 4, 6, 0, 6, 2,    // x = 0
                        1, 3, 7, 1, 7, 5});  // x = 1
}

TEST(Mesh, ClockwiseSeenFromAboveFacesUp) {
    struct Case {
        const char* what;
        Vec3 a, b, c, normal;
    };
    const Case cases[] = {
        // Origin, then +z (up the screen), then +x (right): clockwise.
        {"clockwise from above", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"counter-clockwise from above", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"raised and moved", {5, 2, 5}, {5, 2, 9}, {7, 2, 5}, {0, 1, 0}},
        {"upright, facing back", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        Mesh m = MakeMesh({c.a, c.b, c.c}, {0, 1, 2});
        m.RecalculateNormals();
        ASSERT_EQ(m.normals().size(), 3u) << c.what;
        for (const Vec3& n : m.normals()) ExpectVec(n, c.normal);
    }
}

TEST(Mesh, NormalsAreWeightedByArea) {
    // A big triangle facing up (area 2) and a small one facing +x (area 0.5)
    // share the origin; the other vertices see one face each.
    Mesh m = MakeMesh({{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 3, 4});
    m.RecalculateNormals();
    ExpectVec(m.normals()[0], glm::normalize(Vec3(1, 4, 0)));
    ExpectVec(m.normals()[1], {0, 1, 0});
    ExpectVec(m.normals()[3], {1, 0, 0});
    // A vertex no triangle uses has no direction to take.
    Mesh loose = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {9, 9, 9}}, {0, 1, 2});
    loose.RecalculateNormals();
    ExpectVec(loose.normals()[3], {0, 0, 0});
    // All at one height (the territories' fast path): a face up and an equal
    // face down cancel at the corners they share, and an unused point at that
    // height has no direction either.
    Mesh flat = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {5, 0, 5}}, {0, 1, 2, 0, 3, 2});
    flat.RecalculateNormals();
    ExpectVec(flat.normals()[0], {0, 0, 0});
    ExpectVec(flat.normals()[1], {0, 1, 0});
    ExpectVec(flat.normals()[2], {0, 0, 0});
    ExpectVec(flat.normals()[3], {0, -1, 0});
    ExpectVec(flat.normals()[4], {0, 0, 0});
}

TEST(Mesh, NormalsFollowNewVertices) {
    // Whether the vertices lie at one height is worked out again with every
    // new set of them: a flat triangle faces up, the same one with a corner
    // raised leans, and a corner out at infinity gives no direction.
    const float inf = std::numeric_limits<float>::infinity();
    Mesh m = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    m.RecalculateNormals();
    ExpectVec(m.normals()[0], {0, 1, 0});
    m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 1, 0}});
    m.RecalculateNormals();
    ExpectVec(m.normals()[0], glm::normalize(Vec3(-1, 1, 0)));
    m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    m.RecalculateNormals();
    ExpectVec(m.normals()[2], {0, 1, 0});
    m.SetVertices({{0, 0, 0}, {0, 0, 1}, {inf, 0, 0}});
    m.RecalculateNormals();
    for (const Vec3& n : m.normals()) ExpectVec(n, {0, 0, 0});
    m.Clear();
    m.RecalculateNormals();
    EXPECT_TRUE(m.normals().empty());
}

TEST(Mesh, NormalsAreThoseOfTheMeshWhenAskedFor) {
    // Normals are worked out when first read, but they are those of the
    // vertices and triangles at the RecalculateNormals() call: changing
    // either before the first read does not change them, and normals set
    // afterwards replace them.
    Mesh m = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    m.RecalculateNormals();
    m.SetTriangles({0, 2, 1});
    ExpectVec(m.normals()[0], {0, 1, 0});
    m.RecalculateNormals();
    m.SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 1, 0}});
    ExpectVec(m.normals()[1], {0, -1, 0});
    m.RecalculateNormals();
    m.SetNormals({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    ExpectVec(m.normals()[2], {1, 0, 0});
    // A copy taken before the first read gives the same normals.
    m.RecalculateNormals();
    const Mesh copy = m;
    ExpectVec(copy.normals()[0], m.normals()[0]);
    EXPECT_EQ(m.normals().size(), 3u);
    // Asking for normals changes the mesh in no way a holder would see.
    Mesh fresh = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    fresh.RecalculateNormals();
    const auto version = fresh.version();
    (void)fresh.normals();
    EXPECT_EQ(fresh.version(), version);
}

TEST(Mesh, SurfaceAreaOfKnownMeshes) {
    struct Case {
        const char* what;
        Mesh mesh;
        float area;
    };
    const Case cases[] = {
        {"empty", Mesh(), 0},
        {"unit square", MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {0, 1, 2, 0, 2, 3}), 1},
        {"3-4-5 triangle", MakeMesh({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {0, 1, 2}), 6},
        {"either winding", MakeMesh({{0, 0, 0}, {0, 4, 0}, {3, 0, 0}}, {0, 1, 2}), 6},
        {"degenerate triangle adds nothing", MakeMesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 1, 2}), 0},
        {"unit cube", UnitCube(), 6},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.mesh.SurfaceArea(), c.area, 1e-5f) << c.what;
}

TEST(Mesh, BoundsFollowTheVertices) {
    Mesh m;
    EXPECT_EQ(m.bounds(), Bounds{});
    m.SetVertices({{1, -2, 3}, {-4, 5, 0}, {2, 2, 2}});
    ExpectVec(m.bounds().min, {-4, -2, 0});
    ExpectVec(m.bounds().max, {2, 5, 3});
    ExpectVec(m.bounds().Center(), {-1, 1.5f, 1.5f});
    ExpectVec(m.bounds().Size(), {6, 7, 3});
    m.SetVertices({});
    EXPECT_EQ(m.bounds(), Bounds{});
}

TEST(Mesh, EveryChangeMovesTheVersion) {
    auto shared = std::make_shared<Mesh>(UnitCube());
    const std::shared_ptr<Mesh> renderer = shared, collider = shared;
    const std::vector<std::pair<const char*, std::function<void(Mesh&)>>> edits = {
        {"SetVertices", [](Mesh& m) { m.SetVertices(std::vector<Vec3>(m.vertices())); }},
        {"SetTriangles", [](Mesh& m) { m.SetTriangles(std::vector<int>(m.triangles())); }},
        {"SetColors", [](Mesh& m) { m.SetColors(std::vector<Color>(m.vertexCount(), Color::Red())); }},
        {"SetColor", [](Mesh& m) { m.SetColor(Color::Blue()); }},
        {"SetNormals", [](Mesh& m) { m.SetNormals(std::vector<Vec3>(m.vertexCount(), math::kUp)); }},
        {"RecalculateNormals", [](Mesh& m) { m.RecalculateNormals(); }},
        {"RecalculateBounds", [](Mesh& m) { m.RecalculateBounds(); }},
        {"Set", [](Mesh& m) { m.Set(std::vector<Vec3>(m.vertices()), std::vector<int>(m.triangles())); }},
        {"Clear", [](Mesh& m) { m.Clear(); }},
    };
    for (const auto& [what, edit] : edits) {
        const std::uint64_t seen = renderer->version();
        edit(*collider);
        EXPECT_GT(renderer->version(), seen) << what;
    }
}

TEST(Mesh, RejectsBadInputAndStaysAsItWas) {
    const std::vector<std::pair<const char*, std::function<void(Mesh&)>>> bad = {
        {"index count not a multiple of 3", [](Mesh& m) { m.SetTriangles({0, 1}); }},
        {"negative index", [](Mesh& m) { m.SetTriangles({0, 1, -1}); }},
        {"index past the end", [](Mesh& m) { m.SetTriangles({0, 1, 8}); }},
        {"too few colours", [](Mesh& m) { m.SetColors({Color::Red()}); }},
        {"too many normals", [](Mesh& m) { m.SetNormals(std::vector<Vec3>(9)); }},
        {"Set with a bad index", [](Mesh& m) { m.Set({{0, 0, 0}}, {0, 0, 1}); }},
    };
    for (const auto& [what, edit] : bad) {
        Mesh m = UnitCube();
        const std::uint64_t version = m.version();
        EXPECT_THROW(edit(m), std::invalid_argument) << what;
        EXPECT_EQ(m.version(), version) << what;
        EXPECT_EQ(m.vertexCount(), 8u) << what;
        EXPECT_EQ(m.triangleCount(), 12u) << what;
    }
}

TEST(Mesh, NewVerticesDropWhatNoLongerFits) {
    Mesh m = UnitCube();
    m.SetColor(Color::Green());
    m.RecalculateNormals();
    m.SetVertices(std::vector<Vec3>(m.vertices()));  // same count: everything stays
    EXPECT_EQ(m.triangleCount(), 12u);
    EXPECT_EQ(m.colors().size(), 8u);
    EXPECT_EQ(m.normals().size(), 8u);
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});  // fewer: triangles refer to vertices gone
    EXPECT_EQ(m.triangleCount(), 0u);
    EXPECT_TRUE(m.colors().empty());
    EXPECT_TRUE(m.normals().empty());
}

}  // namespace
