// The bot that plays the player's side in headless runs and the attract
// mode: short of blocks it waits at home rather than run a loop it cannot
// finish.

#include "game/control/autopilot.h"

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

}  // namespace
}  // namespace matchtest
