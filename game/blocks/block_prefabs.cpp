/*
 * Builds the prefabs for the blocks: each is a name and a function that fits out an empty root
 * object. Materials are made once, when the prefab is built, and captured by that function, while
 * meshes, colliders and components are attached anew for each object. Column and ground blocks
 * share one recipe and get no collider here; pile and reward blocks get one on the collectible
 * layer.
 */
#include "game/blocks/block_prefabs.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/random.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/models.h"
#include "engine/render/particle_system.h"
#include "engine/scene/game_object.h"
#include "game/blocks/block_field.h"
#include "game/blocks/block_visuals.h"

namespace Kestrelbay::Gameplay {

using engine::Vec3;
namespace models = engine::models;

namespace {

// Each call makes a new material, so two prefabs never share one, while all objects of one prefab
// are handed the same. The captured pointer keeps it alive as long as the prefab.
std::shared_ptr<engine::Material> BlockMaterial(const char* name, engine::Color color) {
    auto mat = engine::Material::Create("Diffuse", color);
    mat->name = name;
    return mat;
}

engine::Prefab FadingBlockPrefab(const char* name, engine::Color freshColor, float timeToSetColor) {
    auto mat = BlockMaterial(name, freshColor);
    return {name, [mat, timeToSetColor](engine::GameObject& root) {
                models::AttachMesh(root, models::SharedBlock(), mat);
                root.AddComponent<BlockColorSetter>()._timeToSetColor = timeToSetColor;
            }};
}

// Pile blocks pass trigger as true; reward blocks pass false because they are thrown as rigid
// bodies.
void AddBlockCollider(engine::GameObject& go, bool trigger) {
    auto& box = go.AddComponent<engine::BoxCollider>();
    box.SetSize(models::kBlockSize);
    box.SetIsTrigger(trigger);
    go.SetLayer(kCollectibleBlockLayer);
}

}  // namespace

engine::Prefab ColumnBlockPrefab(engine::Color freshColor, float timeToSetColor) {
    return FadingBlockPrefab("StackBlock", freshColor, timeToSetColor);
}

engine::Prefab GroundBlockPrefab(engine::Color freshColor, float timeToSetColor) {
    return FadingBlockPrefab("GroundBlock", freshColor, timeToSetColor);
}

// Needs i from 0 to count - 1. For i = 5 of 10, layer 0 holds 0 to 3, so the block is k = 1 of 3
// in layer 1: 120 degrees round, about 0.227 from the axis and 1.5 block heights up.
Vec3 PileBlockPosition(int i, int count) {
    // Layers of four, three, two, then one block a layer, each a little
    // tighter than the one below.
    int layer = 0, first = 0;
    for (;; ++layer) {
        const int room = std::max(1, 4 - layer);
        if (i < first + room) break;
        first += room;
    }
    const int room = std::max(1, 4 - layer);
    // The top layer may be part full, and its blocks then share the whole circle: with 6 in all,
    // layer 1 holds two, set at 0 and 180 degrees.
    const int inLayer = std::min(room, count - first);
    const int k = i - first;
    // The radius follows the layer's room, not its fill: 0.32, 0.227, then 0.133. A block alone in
    // its layer sits on the axis.
    const float spread = inLayer > 1 ? 0.28f * static_cast<float>(room - 1) / 3.f + 0.04f : 0.f;
    const float a = static_cast<float>(k) / static_cast<float>(std::max(1, inLayer)) * 2.f * engine::math::kPi;
    return {std::sin(a) * spread, models::kBlockSize.y * (static_cast<float>(layer) + 0.5f), std::cos(a) * spread};
}

engine::Prefab PilePrefab(int blockCount, engine::Color color, int blockAmount, std::uint64_t seed) {
    const int count = std::max(1, blockCount);
    auto mat = BlockMaterial("PileBlock", color);
    return {"BlockStack", [mat, count, blockAmount, seed, color](engine::GameObject& root) {
                engine::Scene& scene = root.scene();
                // Seeded anew for each object, so all piles of one prefab have the same tilts;
                // piles that should differ need prefabs with different seeds. Reordering the draws
                // below changes the pile a seed gives.
                engine::Random rng(seed, 0x70696c65);
                for (int i = 0; i < count; ++i) {
                    auto& block = scene.CreateGameObject("Block " + std::to_string(i), &root.transform());
                    block.transform().SetLocalPosition(PileBlockPosition(i, count));
                    // One draw at a time: the order of a call's arguments is the
                    // compiler's to choose, and the game must not depend on it.
                    const float tiltZ = rng.Range(-5.f, 5.f);
                    const float yaw = rng.Range(0.f, 90.f);
                    const float tiltX = rng.Range(-5.f, 5.f);
                    block.transform().SetLocalEulerAngles(Vec3(tiltX, yaw, tiltZ));
                    models::AttachMesh(block, models::SharedBlock(), mat);
                    AddBlockCollider(block, /*trigger=*/true);
                    block.AddComponent<Block>().SetBlockAmount(blockAmount);
                }
                auto& ps = root.AddComponent<engine::ParticleSystem>();
                ps.startColor = color;
                ps.randomSeed = seed;
                // Added after the blocks: a pile collects its children only once, and one that did
                // so earlier would stay empty.
                root.AddComponent<BlockStack>()._ps = &ps;
            }};
}

engine::Prefab RewardBlockPrefab(engine::Color color, float timeToActivateSink, float timeToFullSink, bool asPile,
                                 float outOfReachY) {
    auto mat = BlockMaterial("RewardBlock", color);
    return {"RewardBlock", [mat, timeToActivateSink, timeToFullSink, asPile, outOfReachY](engine::GameObject& root) {
                models::AttachMesh(root, models::SharedBlock(), mat);
                // Must be on the root, where SpawnKillRewardBlock looks for the body to push.
                root.AddComponent<engine::Rigidbody>();
                AddBlockCollider(root, /*trigger=*/false);
                auto& reward = root.AddComponent<RewardBlock>();
                reward._timeToActivateSink = timeToActivateSink;
                reward._timeToFullSink = timeToFullSink;
                reward._outOfReachY = outOfReachY;
                // This pile has no particle system set; ReloadBlockStack checks for that before
                // playing.
                if (asPile) root.AddComponent<BlockStack>();
            }};
}

}  // namespace Kestrelbay::Gameplay
