#pragma once
// The game's models, made in code: meshes as plain data, and templates that
// put them on scene objects with their renderers.
//
// Sizes are in world units, y up, +z forward. Every mesh has normals and
// white vertex colours unless told otherwise, so a material's colour tints
// it. The Shared* meshes are built once and shared by every object that
// shows them, which is what lets the renderer draw them all in one call.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/geometry/mesh.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene.h"

namespace engine::models {

// ---- Mesh builders ----

// A box of `size` centred on `center` whose edges and corners are rounded
// with `radius` (clamped to half the smallest side), each rounded band cut
// into `segments` steps. Radius 0 gives a plain box of 24 vertices; a cube
// whose radius is half its side is a ball.
Mesh RoundedBox(Vec3 size, float radius = 0.f, int segments = 1, Vec3 center = Vec3(0),
                Color color = Color::White());
Mesh Box(Vec3 size, Vec3 center = Vec3(0), Color color = Color::White());
Mesh Ball(float radius, int segments = 4, Vec3 center = Vec3(0), Color color = Color::White());
// An upright cylinder standing on y = 0 (a negative height hangs it below),
// with `sides` faces around; top and side colours may differ.
Mesh Cylinder(float radius, float height, int sides, Color top = Color::White(), Color side = Color::White());
// `part` moved by `transform`, added to `into`.
void Append(Mesh& into, const Mesh& part, const Mat4& transform = Mat4(1));

// One block of a runner's column: a flat, slightly rounded tile.
inline constexpr Vec3 kBlockSize{0.44f, 0.11f, 0.44f};
Mesh BuildBlock();
// A heap of `count` blocks around the origin, resting on y = 0, the same
// heap for the same seed.
Mesh BuildBlockPile(int count = 6, std::uint64_t seed = 1);
// The arena: a flat disc whose top is at y = 0.
Mesh BuildArena(float radius = 24.5f, Color top = Color::White(), Color side = Color::White());
// One post of the ring of obstacles around the arena, standing on y = 0.
Mesh BuildObstacle();

// Runner parts (see RunnerPrefab).
Mesh BuildRunnerBody();
Mesh BuildRunnerHead();
Mesh BuildRunnerArm();  // hangs from its top at the origin
Mesh BuildRunnerLeg();  // hangs from its top at the origin
Mesh BuildRunnerEye();
// A soft dark oval under a runner and its column.
Mesh BuildBlobShadow();

// The same meshes, built once and shared.
std::shared_ptr<Mesh> SharedBlock();
std::shared_ptr<Mesh> SharedObstacle();
std::shared_ptr<Mesh> SharedRunnerBody();
std::shared_ptr<Mesh> SharedRunnerHead();
std::shared_ptr<Mesh> SharedRunnerArm();
std::shared_ptr<Mesh> SharedRunnerLeg();
std::shared_ptr<Mesh> SharedRunnerEye();
std::shared_ptr<Mesh> SharedBlobShadow();

// ---- Templates ----

// Puts a MeshFilter with `mesh` and a MeshRenderer with `material` on `go`.
MeshRenderer& AttachMesh(GameObject& go, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material);

// The runner: about 1.4 tall, feet on y = 0, facing +z.
//   Runner (Animator with RunnerMotion, ModelRenderer)
//     Rig
//       Body, Head (EyeL, EyeR), ArmL, ArmR, LegL, LegR
//     Shadow (a see-through dark disc just above the ground; switch its
//             renderer off where the game has no use for it)
// Every runner made from one template shares its material until its
// ModelRenderer is asked for the model's own instance.
Prefab RunnerPrefab(Color color = Color{0.18f, 0.55f, 1.f, 1.f});
// The height of the runner's back where its column of blocks starts, and
// how far behind its centre the column stands.
inline constexpr float kRunnerBackHeight = 0.55f;
inline constexpr float kRunnerBackOffset = 0.4f;
inline constexpr float kRunnerShadowHeight = 0.07f;

Prefab BlockPrefab(Color color = Color::White());
Prefab BlockPilePrefab(Color color = Color::White(), int count = 6, std::uint64_t seed = 1);
Prefab ArenaPrefab(float radius = 24.5f, Color top = Color{0.93f, 0.9f, 0.84f, 1.f},
                   Color side = Color{0.62f, 0.58f, 0.55f, 1.f});
Prefab ObstaclePrefab(Color color = Color{0.95f, 0.45f, 0.35f, 1.f});

}  // namespace engine::models
