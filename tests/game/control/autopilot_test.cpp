// The bot that plays the player's side in headless runs and the attract
// mode: short of blocks it waits at home rather than run a loop it cannot
// finish; at home it leaves towards the nearest block in reach, even one
// that has only just come near.

#include "game/control/autopilot.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/block_field.h"

#include "game/match/match_fixture.h"

namespace matchtest {
namespace {

class AutopilotTest : public MatchTest {
  protected:
    void LoadWithBot(const SceneSettings& s) {
        settings = s;
        GameSceneOptions options;
        options.autopilot = true;
        RegisterGameScene(engine.scene(), s, options);
        engine.scene().LoadSceneNow(kGameSceneName);
    }
};

TEST_F(AutopilotTest, ShortOfBlocksItCirclesAtHomeWithoutLeaving) {
    SceneSettings s = ShippedSettings();
    s.stack.startBlocksCount = 1;  // a column of two: no loop can be paid for
    LoadWithBot(s);
    ASSERT_TRUE(RunUntil([&] { return player() && player()->IsAlive(); }, 3)) << "the bot taps the start page";
    PlayerMovement& p = *player();
    // A long, narrow home, the bot near one end of it: circling round the
    // middle must not carry it out over the long sides.
    const engine::Vec3 c = p.transform().position();
    const float y = p.AreaVertices().front().y;
    std::vector<engine::Vec3> home;
    for (float x = -6; x < 6; x += 0.25f) home.emplace_back(c.x + x, y, c.z + 1.5f);
    for (float x = 6; x > -6; x -= 0.25f) home.emplace_back(c.x + x, y, c.z - 1.5f);
    p.SetAreaVertices(home);
    p.UpdateArea();
    p.transform().SetPosition(c + engine::Vec3(5, 0, 0));
    for (int frame = 0; frame < 10 * kFramesPerSecond; ++frame) {
        Frames(1);
        ASSERT_TRUE(p.IsAlive()) << "frame " << frame;
        ASSERT_TRUE(p.newAreaVertices.empty()) << "left home at frame " << frame;
    }
    // It kept moving all the while: it circles, it does not stand.
    const engine::Vec3 before = p.transform().position();
    Frames(10);
    EXPECT_GT(glm::distance(before, p.transform().position()), 0.1f);
}

TEST_F(AutopilotTest, AtHomeItHeadsForABlockThatHasJustComeNear) {
    LoadWithBot(LoneSettings());
    ASSERT_TRUE(RunUntil([&] { return player() && player()->IsAlive() && GameManager::gm && gm().IsPlaying(); }, 3));
    Frames(2);  // the bot has looked for blocks from home
    PlayerMovement& p = *player();
    auto* bot = scene().FindObjectOfType<Autopilot>(true);
    ASSERT_NE(bot, nullptr);
    const engine::Vec3 pos = p.transform().position();
    auto gap = [&](const engine::Vec3& q) { return std::max(std::abs(q.x - pos.x), std::abs(q.z - pos.z)); };
    // A block far off, and none of the others near.
    Block* far = nullptr;
    for (Block* b : Block::FreeBlocks()) {
        const engine::Vec3 q = b->transform().position();
        if (!far && gap(q) > 12.f) far = b;
        else
            ASSERT_GT(gap(q), 3.f) << "a block already lies by the bot";
    }
    ASSERT_NE(far, nullptr);
    // Carried right beside the bot between two of its searches: the next
    // one finds it.
    const engine::Vec3 q = far->transform().position();
    far->transform().SetPosition(engine::Vec3(pos.x + 1.5f, q.y, pos.z));
    Frames(1);
    ASSERT_TRUE(p.IsInsideTerritory(p.transform().position())) << "still at home";
    const engine::Vec3 to = far->transform().position() - p.transform().position();
    const engine::Vec3 want = glm::normalize(engine::Vec3(to.x, 0, to.z));
    EXPECT_GT(glm::dot(bot->desired(), want), 0.99f);
}

}  // namespace
}  // namespace matchtest
