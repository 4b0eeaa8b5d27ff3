/*
 * Builds the game's meshes from vertex, normal, colour and index arrays, then wraps them in
 * templates that put them on scene objects. RoundedBox and Cylinder supply most shapes, and Append
 * merges moved copies into one mesh for the block pile. The Shared* functions keep one mesh per
 * shape. A template function makes its materials when called and captures them, so every object
 * made from that template points at the same ones.
 */
#include "engine/render/models.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/platform/random.h"
#include "engine/render/animator.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/game_object.h"

namespace engine::models {

namespace {

// Appends triangle (a, b, c), turned round if needed so that its front
// faces `outward`.
void AddTriangle(std::vector<int>& tris, const std::vector<Vec3>& v, int a, int b, int c, const Vec3& outward) {
    // The cross product points to the side from which a, b, c run counter-clockwise; a negative
    // dot means that side faces inwards.
    const Vec3 face = glm::cross(v[b] - v[a], v[c] - v[a]);
    if (glm::dot(face, outward) < 0) std::swap(b, c);
    tris.insert(tris.end(), {a, b, c});
}

// Grid lines along one axis of a box: `segments` steps through each rounded band and one step
// across the flat middle. With half 0.5, r 0.1 and 1 segment it returns -0.5, -0.4, 0.4, 0.5.
std::vector<float> BandCoordinates(float half, float r, int segments) {
    std::vector<float> c;
    if (r <= 0) return {-half, half};
    for (int j = 0; j <= segments; ++j) c.push_back(-half + r * static_cast<float>(j) / segments);
    const float inner = half - r;
    for (int j = 0; j <= segments; ++j) {
        const float x = inner + r * static_cast<float>(j) / segments;
        // When r equals half, the bands meet at 0; without this test that line would appear twice.
        if (x > c.back() + 1e-6f) c.push_back(x);
    }
    return c;
}

Mat4 Trs(const Vec3& t, const Quat& r = Quat(1, 0, 0, 0), const Vec3& s = Vec3(1)) {
    return glm::translate(Mat4(1), t) * glm::mat4_cast(r) * glm::scale(Mat4(1), s);
}

}  // namespace

// Lays a flat grid on each of the six faces, then pulls the points onto the rounded surface. Faces
// share no vertices, so a plain box keeps a flat normal on each side of an edge.
Mesh RoundedBox(Vec3 size, float radius, int segments, Vec3 center, Color color) {
    const Vec3 h = glm::max(size * 0.5f, Vec3(0));
    const float r = std::clamp(radius, 0.f, std::min({h.x, h.y, h.z}));
    segments = std::max(1, segments);
    const Vec3 inner = h - Vec3(r);
    std::vector<float> coords[3];
    for (int a = 0; a < 3; ++a) coords[a] = BandCoordinates(h[a], r, segments);

    std::vector<Vec3> verts, normals;
    std::vector<int> tris;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (float sign : {-1.f, 1.f}) {
            Vec3 faceNormal(0);
            faceNormal[axis] = sign;
            const int base = static_cast<int>(verts.size());
            const int nu = static_cast<int>(coords[u].size()), nv = static_cast<int>(coords[v].size());
            for (int i = 0; i < nu; ++i) {
                for (int j = 0; j < nv; ++j) {
                    Vec3 p(0);
                    p[axis] = sign * h[axis];
                    p[u] = coords[u][i];
                    p[v] = coords[v][j];
                    Vec3 n = faceNormal;
                    if (r > 0) {
                        // The nearest point of the inner box is the centre of the rounding, so
                        // moving out from it by r gives position and normal at once. For a unit
                        // cube with r 0.1, the corner at 0.5 on each axis clamps to 0.4 and ends
                        // near 0.458.
                        const Vec3 cl = glm::clamp(p, -inner, inner);
                        n = math::Normalized(p - cl);
                        p = cl + n * r;
                    }
                    verts.push_back(p + center);
                    normals.push_back(n);
                }
            }
            for (int i = 0; i + 1 < nu; ++i) {
                for (int j = 0; j + 1 < nv; ++j) {
                    const int a = base + i * nv + j, b = a + nv, c = b + 1, d = a + 1;
                    // Decide the winding on the flat grid: rounded corners
                    // can squeeze a quad to nothing.
                    Vec3 du(0), dv(0);
                    du[u] = 1;
                    dv[v] = 1;
                    // u and v follow axis in cyclic order, so du x dv points along +axis: faces
                    // with sign 1 take the first order, the others the reverse.
                    if (glm::dot(glm::cross(du, dv), faceNormal) >= 0)
                        tris.insert(tris.end(), {a, b, c, a, c, d});
                    else
                        tris.insert(tris.end(), {a, c, b, a, d, c});
                }
            }
        }
    }
    Mesh m;
    std::vector<Color> colors(verts.size(), color);
    m.Set(std::move(verts), std::move(tris), std::move(colors), std::move(normals));
    return m;
}

Mesh Box(Vec3 size, Vec3 center, Color color) { return RoundedBox(size, 0.f, 1, center, color); }

Mesh Ball(float radius, int segments, Vec3 center, Color color) {
    return RoundedBox(Vec3(2 * radius), radius, segments, center, color);
}

Mesh Cylinder(float radius, float height, int sides, Color top, Color side) {
    sides = std::max(3, sides);
    // Sorting the two ends allows a negative height: -0.6 gives hi 0 and lo -0.6, so the top stays
    // at y = 0.
    const float lo = std::min(0.f, height), hi = std::max(0.f, height);
    std::vector<Vec3> v, n;
    std::vector<Color> c;
    std::vector<int> t;
    auto ring = [&](int i) {
        const float a = 2.f * math::kPi * static_cast<float>(i) / sides;
        return Vec3(std::sin(a), 0, std::cos(a));
    };
    // Caps: a centre and a ring each.
    for (float y : {hi, lo}) {
        const Vec3 out = y == hi ? math::kUp : -math::kUp;
        const Color col = y == hi ? top : side;
        const int centre = static_cast<int>(v.size());
        v.emplace_back(0, y, 0);
        n.push_back(out);
        c.push_back(col);
        for (int i = 0; i < sides; ++i) {
            v.push_back(ring(i) * radius + Vec3(0, y, 0));
            n.push_back(out);
            c.push_back(col);
        }
        for (int i = 0; i < sides; ++i) AddTriangle(t, v, centre, centre + 1 + i, centre + 1 + (i + 1) % sides, out);
    }
    // Side, smooth round.
    const int base = static_cast<int>(v.size());
    // The side needs its own vertices, as its normals point outwards and the caps' up or down. The
    // extra pair at i == sides repeats the first, so the faces below need no wrap.
    for (int i = 0; i <= sides; ++i) {
        const Vec3 d = ring(i % sides);
        v.push_back(d * radius + Vec3(0, hi, 0));
        v.push_back(d * radius + Vec3(0, lo, 0));
        n.insert(n.end(), 2, d);
        c.insert(c.end(), 2, side);
    }
    for (int i = 0; i < sides; ++i) {
        const int a = base + 2 * i, b = a + 1, cc = a + 2, d = a + 3;
        // Points out through the middle of the face; only the sign of its dot product is used, so
        // it needs no normalizing.
        const Vec3 out = ring(i) + ring(i + 1);
        AddTriangle(t, v, a, b, d, out);
        AddTriangle(t, v, a, d, cc, out);
    }
    Mesh m;
    m.Set(std::move(v), std::move(t), std::move(c), std::move(n));
    return m;
}

// Gathers both meshes in copies and stores them with one Set at the end, so `part` may be the same
// mesh as `into`.
void Append(Mesh& into, const Mesh& part, const Mat4& transform) {
    std::vector<Vec3> v = into.vertices();
    std::vector<int> t = into.triangles();
    std::vector<Color> c = into.colors();
    std::vector<Vec3> n = into.normals();
    const int base = static_cast<int>(v.size());
    if (c.size() != v.size()) c.assign(v.size(), Color::White());
    Mesh withNormals;
    const Mesh* src = &part;
    if (part.normals().size() != part.vertexCount()) {
        withNormals = part;
        withNormals.RecalculateNormals();
        src = &withNormals;
    }
    if (n.size() != v.size()) {
        Mesh tmp = into;
        tmp.RecalculateNormals();
        n = tmp.normals();
    }
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling,
    // where the plain matrix would not; the transform must be invertible.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(transform)));
    for (std::size_t i = 0; i < src->vertexCount(); ++i) {
        v.push_back(Vec3(transform * Vec4(src->vertices()[i], 1)));
        n.push_back(math::Normalized(nm * src->normals()[i]));
        c.push_back(src->colors().size() == src->vertexCount() ? src->colors()[i] : Color::White());
    }
    for (int i : src->triangles()) t.push_back(base + i);
    into.Set(std::move(v), std::move(t), std::move(c), std::move(n));
}

// The radius is below half the 0.11 height, so it is not clamped; one segment gives four grid
// lines per axis and 96 vertices in all.
Mesh BuildBlock() { return RoundedBox(kBlockSize, 0.025f, 1); }

Mesh BuildBlockPile(int count, std::uint64_t seed) {
    Random rng(seed, 0x70696c65);  // "pile"
    const Mesh block = BuildBlock();
    Mesh pile;
    int placed = 0;
    for (int layer = 0; placed < count; ++layer) {
        // Layers hold 4, 3, 2 and then 1 block each, so 6 blocks fill the first layer and put two
        // on the second.
        const int room = std::max(1, 4 - layer);
        const float spread = 0.28f * static_cast<float>(room - 1) / 3.f + 0.04f;
        for (int k = 0; k < room && placed < count; ++k, ++placed) {
            // Even spacing round the ring, shifted by up to 0.08 of a turn. Each block's draws
            // must keep their order (this, tiltZ, yaw, tiltX), or a seed gives another heap.
            const float a = (static_cast<float>(k) / room + rng.Range(-0.08f, 0.08f)) * 2.f * math::kPi;
            const Vec3 at(std::sin(a) * spread, kBlockSize.y * (layer + 0.5f), std::cos(a) * spread);
            // One draw at a time (the order of a call's arguments is the compiler's).
            const float tiltZ = rng.Range(-5.f, 5.f);
            const float yaw = rng.Range(0.f, 90.f);
            const float tiltX = rng.Range(-5.f, 5.f);
            const Quat rot = math::Euler(tiltX, yaw, tiltZ);
            Append(pile, block, Trs(at, rot));
        }
    }
    return pile;
}

Mesh BuildArena(float radius, Color top, Color side) { return Cylinder(radius, -0.6f, 128, top, side); }

Mesh BuildObstacle() { return RoundedBox({0.7f, 0.9f, 0.7f}, 0.28f, 3, {0, 0.45f, 0}); }

Mesh BuildRunnerBody() { return RoundedBox({0.46f, 0.52f, 0.32f}, 0.13f, 3); }
Mesh BuildRunnerHead() { return Ball(0.21f, 4); }
Mesh BuildRunnerArm() { return RoundedBox({0.13f, 0.44f, 0.13f}, 0.065f, 2, {0, -0.19f, 0}); }
Mesh BuildRunnerLeg() { return RoundedBox({0.16f, 0.6f, 0.16f}, 0.08f, 2, {0, -0.27f, 0}); }
Mesh BuildRunnerEye() { return RoundedBox({0.06f, 0.085f, 0.04f}, 0.02f, 1); }
// A soft, flat oval: dark in the middle, fading to nothing at the edge
// (vertex alpha), long enough behind the runner to lie under its column.
Mesh BuildBlobShadow() {
    constexpr int kSides = 32;
    // One centre vertex at index 0, then two rings of 32: indices 1 to 32 at 0.28 and 33 to 64 at
    // 0.55.
    const float rings[] = {0.f, 0.28f, 0.55f};  // across the oval, to its edge at 0.55
    const float alpha[] = {1.f, 0.8f, 0.f};
    std::vector<Vec3> v, n;
    std::vector<Color> c;
    std::vector<int> t;
    for (int r = 0; r < 3; ++r) {
        const int count = r == 0 ? 1 : kSides;
        for (int i = 0; i < count; ++i) {
            const float a = 2.f * math::kPi * static_cast<float>(i) / kSides;
            // Stretched by 1.35 along z and moved back 0.18, the oval reaches from about z = -0.92
            // to 0.56.
            v.emplace_back(std::sin(a) * rings[r], 0, std::cos(a) * rings[r] * 1.35f - 0.18f);
            n.push_back(math::kUp);
            c.push_back({1, 1, 1, alpha[r]});
        }
    }
    for (int i = 0; i < kSides; ++i) {
        const int j = (i + 1) % kSides;
        AddTriangle(t, v, 0, 1 + i, 1 + j, math::kUp);
        const int a = 1 + i, b = 1 + j, d = 1 + kSides + i, e = 1 + kSides + j;
        AddTriangle(t, v, a, d, e, math::kUp);
        AddTriangle(t, v, a, e, b, math::kUp);
    }
    Mesh m;
    m.Set(std::move(v), std::move(t), std::move(c), std::move(n));
    return m;
}

// The local static is built on the first call, once even when threads race for it. Changing the
// mesh through one pointer changes it for every holder.
#define TURFSTACK_SHARED_MESH(Name, Build)                         \
    std::shared_ptr<Mesh> Name() {                                 \
        static const auto mesh = std::make_shared<Mesh>(Build());  \
        return mesh;                                               \
    }
TURFSTACK_SHARED_MESH(SharedBlock, BuildBlock)
TURFSTACK_SHARED_MESH(SharedObstacle, BuildObstacle)
TURFSTACK_SHARED_MESH(SharedRunnerBody, BuildRunnerBody)
TURFSTACK_SHARED_MESH(SharedRunnerHead, BuildRunnerHead)
TURFSTACK_SHARED_MESH(SharedRunnerArm, BuildRunnerArm)
TURFSTACK_SHARED_MESH(SharedRunnerLeg, BuildRunnerLeg)
TURFSTACK_SHARED_MESH(SharedRunnerEye, BuildRunnerEye)
TURFSTACK_SHARED_MESH(SharedBlobShadow, BuildBlobShadow)
#undef TURFSTACK_SHARED_MESH

MeshRenderer& AttachMesh(GameObject& go, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material) {
    go.AddComponent<MeshFilter>().mesh = std::move(mesh);
    MeshRenderer& r = go.AddComponent<MeshRenderer>();
    r.SetSharedMaterial(std::move(material));
    return r;
}

Prefab RunnerPrefab(Color color) {
    auto skin = Material::Create("Diffuse", color);
    skin->name = "Runner";
    auto eyes = Material::Create("Unlit", Color{0.08f, 0.09f, 0.12f, 1});
    eyes->name = "Runner eyes";
    auto shadow = Material::Create("Unlit", Color{0.16f, 0.12f, 0.1f, 0.32f});
    shadow->name = "Runner shadow";
    // Needed for the alpha to blend: the colour's 0.32 multiplies the vertex alpha, giving 0.32 in
    // the middle, 0.256 on the inner ring and 0 at the edge.
    shadow->transparent = true;
    return {"Runner", [skin, eyes, shadow](GameObject& root) {
                Scene& s = root.scene();
                // ModelRenderer finds the tinted parts by comparing material pointers, so they
                // must be given this very `skin`, not an equal copy.
                root.AddComponent<ModelRenderer>().SetBaseMaterial(skin);
                auto& rig = s.CreateGameObject("Rig", &root.transform());
                // Part positions are relative to the rig: a leg's lower end comes to 0.55 + 0.04 -
                // 0.57 = 0.02 above the ground.
                rig.transform().SetLocalPosition({0, 0.55f, 0});
                auto part = [&](const char* name, Transform* parent, Vec3 at, std::shared_ptr<Mesh> mesh,
                                const std::shared_ptr<Material>& mat) -> GameObject& {
                    auto& g = s.CreateGameObject(name, parent);
                    g.transform().SetLocalPosition(at);
                    AttachMesh(g, std::move(mesh), mat);
                    return g;
                };
                part("Body", &rig.transform(), {0, 0.3f, 0}, SharedRunnerBody(), skin);
                auto& head = part("Head", &rig.transform(), {0, 0.74f, 0}, SharedRunnerHead(), skin);
                // Children of the head, so they move with it. The ball's surface is near z = 0.194
                // at this offset, so an eye centred at 0.195 stands half out.
                part("EyeL", &head.transform(), {-0.075f, 0.03f, 0.195f}, SharedRunnerEye(), eyes);
                part("EyeR", &head.transform(), {0.075f, 0.03f, 0.195f}, SharedRunnerEye(), eyes);
                part("ArmL", &rig.transform(), {-0.3f, 0.5f, 0}, SharedRunnerArm(), skin);
                part("ArmR", &rig.transform(), {0.3f, 0.5f, 0}, SharedRunnerArm(), skin);
                part("LegL", &rig.transform(), {-0.11f, 0.04f, 0}, SharedRunnerLeg(), skin);
                part("LegR", &rig.transform(), {0.11f, 0.04f, 0}, SharedRunnerLeg(), skin);
                // A child of the root, not the rig, so moving the rig leaves the shadow in place.
                part("Shadow", &root.transform(), {0, kRunnerShadowHeight, 0}, SharedBlobShadow(), shadow);
                root.AddComponent<Animator>().SetMotion(std::make_unique<RunnerMotion>());
            }};
}

Prefab BlockPrefab(Color color) {
    auto mat = Material::Create("Diffuse", color);
    mat->name = "Block";
    return {"Block", [mat](GameObject& root) { AttachMesh(root, SharedBlock(), mat); }};
}

Prefab BlockPilePrefab(Color color, int count, std::uint64_t seed) {
    auto mat = Material::Create("Diffuse", color);
    mat->name = "Block pile";
    // Built once here, not per object, so every pile from this template is the same heap.
    auto mesh = std::make_shared<Mesh>(BuildBlockPile(count, seed));
    return {"Block pile", [mat, mesh](GameObject& root) { AttachMesh(root, mesh, mat); }};
}

Prefab ArenaPrefab(float radius, Color top, Color side) {
    // Left white so the mesh's own top and side colours show unchanged.
    auto mat = Material::Create("Diffuse");
    mat->name = "Arena";
    auto mesh = std::make_shared<Mesh>(BuildArena(radius, top, side));
    return {"Arena", [mat, mesh](GameObject& root) { AttachMesh(root, mesh, mat); }};
}

Prefab ObstaclePrefab(Color color) {
    auto mat = Material::Create("Diffuse", color);
    mat->name = "Obstacle";
    return {"Obstacle", [mat](GameObject& root) { AttachMesh(root, SharedObstacle(), mat); }};
}

}  // namespace engine::models
