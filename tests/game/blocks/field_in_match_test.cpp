// The block field in the real game scene: where its piles appear on the
// first frame, and how many blocks it offers over a whole match.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/mesh_renderer.h"
#include "game/blocks/block_field.h"
#include "game/blocks/block_visuals.h"
#include "game/match/match_fixture.h"

namespace matchtest {
namespace {

class FieldInMatch : public MatchTest {
protected:
    // Blocks shown on the arena's piles now.
    static int ActivePileBlocks() { return BlockContainer::Instance ? BlockContainer::Instance->ActiveBlockCount() : 0; }
    // What they are worth, in units collected.
    static int ActivePileUnits() {
        int n = 0;
        if (!BlockContainer::Instance) return 0;
        for (const auto& pile : BlockContainer::Instance->_blockStaks) {
            if (!pile || !pile->isActiveAndEnabled()) continue;
            for (const auto& b : pile->_blocks)
                if (b && b->gameObject().activeInHierarchy()) n += b->BlockAmount();
        }
        return n;
    }
};

TEST_F(FieldInMatch, NoPileIsShownInsideThePlayersStartTerritory) {
    // The player stands at the centre; piles land anywhere on the arena.
    // Over a few seeds some would fall inside its start territory if the
    // field could not see it.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        engine.random().Seed(seed);
        Load(LoneSettings());
        Frames(1);
        ASSERT_NE(BlockContainer::Instance.get(), nullptr);
        int shown = 0;
        for (const auto& pile : BlockContainer::Instance->_blockStaks) {
            if (!pile || !pile->isActiveAndEnabled()) continue;
            ++shown;
            EXPECT_FALSE(player()->IsInsideTerritory(pile->transform().position() + engine::Vec3(0, 0.5f, 0)))
                << "a pile at " << pile->transform().position().x << ", " << pile->transform().position().z;
        }
        EXPECT_GT(shown, 0);
    }
}

TEST_F(FieldInMatch, TheSceneFilesFadeTimeIsTheBlocksFadeTime) {
    SceneSettings s = LoneSettings();
    s.blocks.timeToSetColor = 0.5f;
    Load(s);
    StartFirstMatch();
    auto setters = scene().FindObjectsOfType<BlockColorSetter>(true);
    ASSERT_FALSE(setters.empty());
    for (auto* setter : setters) EXPECT_FLOAT_EQ(setter->_timeToSetColor, 0.5f);
    // The column's first block settles on the shared material half a
    // second after its first frame, not two.
    BlockColorSetter& first = *setters.front();
    ASSERT_TRUE(first.FinalMaterial());
    Seconds(0.6);
    EXPECT_EQ(first.GetComponent<engine::MeshRenderer>()->sharedMaterial(), first.FinalMaterial());
}

// A whole match of the shipped scene, the bot playing the player's side
// against the roster: the field must keep offering blocks to the end, not
// drain once the first piles are eaten.
TEST_F(FieldInMatch, TheFieldStaysAliveThroughAWholeMatch) {
    engine.random().Seed(1);
    settings = ShippedSettings();
    GameSceneOptions options;
    options.autopilot = true;
    RegisterGameScene(engine.scene(), settings, options);
    engine.scene().LoadSceneNow(kGameSceneName);
    std::vector<int> blocks, units;
    const int seconds = settings.match.startValue;
    for (int s = 1; s <= seconds; ++s) {
        Seconds(1);
        if (s % 10 != 0) continue;
        blocks.push_back(ActivePileBlocks());
        units.push_back(ActivePileUnits());
    }
    std::string shown;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        shown += std::to_string(blocks[i]) + " (" + std::to_string(units[i]) + " units) ";
    RecordProperty("activePileBlocksEvery10s", shown);
    std::printf("active pile blocks every 10 s: %s\n", shown.c_str());
    ASSERT_FALSE(units.empty());
    // Never down to less than half of what it offered at 10 s.
    for (int u : units) EXPECT_GE(2 * u, units.front()) << shown;
}

}  // namespace
}  // namespace matchtest
