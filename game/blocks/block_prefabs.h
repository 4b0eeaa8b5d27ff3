#pragma once
// Templates of the blocks, for the scene builder: the column block a
// character carries, the marker it drops, a pile to collect and the reward
// block a dying character leaves.
//
// Collectible blocks (pile blocks, reward blocks) sit on
// kCollectibleBlockLayer with a box collider of one block, so the arena's
// free-spot test for piles sees them and a character running into one gets
// its trigger entry. Column blocks and markers have no collider.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/scene/scene.h"

namespace Kestrelbay::Gameplay {

// The colour a new block shows before it fades to its character's colour.
inline constexpr engine::Color kFreshBlockColor{1.f, 1.f, 1.f, 1.f};

// One block of a carried column: mesh and a BlockColorSetter that fades
// over `timeToSetColor` seconds.
engine::Prefab ColumnBlockPrefab(engine::Color freshColor = kFreshBlockColor, float timeToSetColor = 2);
// One block dropped on the ground: mesh and a BlockColorSetter.
engine::Prefab GroundBlockPrefab(engine::Color freshColor = kFreshBlockColor, float timeToSetColor = 2);

// A pile of `blockCount` blocks (at least one) heaped around the root, each
// its own object with a trigger box collider and a Block worth `blockAmount`;
// the root carries the BlockStack and the ParticleSystem it plays when shown.
// The same seed gives the same heap.
engine::Prefab PilePrefab(int blockCount, engine::Color color, int blockAmount = 1, std::uint64_t seed = 1);

// A reward block: rigid body, solid box collider and RewardBlock on the root.
// As a pile, the root also carries a BlockStack: the reward block is then a
// one-block pile of its own, and collecting it shows a pile of the field.
// Nothing on the arena reaches below `outOfReachY`: a sinking block drops
// its collider once its top is lower.
engine::Prefab RewardBlockPrefab(engine::Color color, float timeToActivateSink, float timeToFullSink,
                                 bool asPile = false, float outOfReachY = -1.f);

// Where block i of a pile of `count` rests, relative to the pile's root.
engine::Vec3 PileBlockPosition(int i, int count);

}  // namespace Kestrelbay::Gameplay
