// The block field in the real game scene: where its piles appear on the
// first frame, and how many blocks it offers over a whole match.

#include <gtest/gtest.h>

#include "game/blocks/block_field.h"
#include "game/match/match_fixture.h"

namespace matchtest {
namespace {

class FieldInMatch : public MatchTest {
protected:
    // Blocks shown on the arena's piles now.
    static int ActivePileBlocks() {
        int n = 0;
        if (!BlockContainer::Instance) return 0;
        for (const auto& pile : BlockContainer::Instance->_blockStaks) {
            if (!pile || !pile->isActiveAndEnabled()) continue;
            for (const auto& b : pile->_blocks) n += b && b->gameObject().activeInHierarchy();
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

}  // namespace
}  // namespace matchtest
