#pragma once
// A simple bot that plays the player's side through the on-screen stick,
// the way a finger would: it presses, drags towards the heading it wants
// and lets go. It taps the start page, leaves home, runs a loop that turns
// one way, comes back to capture, and steers clear of its own trail and
// the arena's rim. Headless runs and the attract mode use it.

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

class PlayerMovement;

namespace Kestrelbay::Gameplay {
class Block;
}

namespace Kestrelbay::Gameplay {

class Autopilot : public engine::Behaviour {
public:
    // Screen point where the finger rests and presses; drags go from here.
    engine::Vec2 pressPoint{360, 320};
    float dragPixels = 90;
    // Blocks kept in reserve for the way home.
    int reserveBlocks = 3;
    int captures() const { return captures_; }

    // The heading the bot wants this frame (world x-z), for tests.
    engine::Vec3 desired() const { return desired_; }

protected:
    void Start() override;
    void Update() override;

private:
    enum class Leg { Home, Out, Across, Back };
    engine::Vec3 ChooseHeading(PlayerMovement& p);
    bool TrailAhead(const PlayerMovement& p, const engine::Vec3& dir) const;
    // A point just inside the territory that a straight run reaches without
    // passing the trail, through the nearest such border point.
    bool ClearWayHome(const PlayerMovement& p, engine::Vec3& target) const;
    const Block* NearestBlock(const engine::Vec3& from, float within);
    void Press(const engine::Vec3& worldDir);

    engine::Ref<PlayerMovement> player_;
    Leg leg_ = Leg::Home;
    engine::Vec3 outDir_{0, 0, 1};
    engine::Vec3 legStart_{0};
    engine::Vec3 exitPoint_{0};
    float turnSign_ = 1;
    float outLength_ = 3.5f, acrossLength_ = 3.f;
    float maxBlockDetour_ = 6.f;
    engine::Vec3 desired_{0};
    engine::Vec2 lastTarget_{0};
    bool tapped_ = false;
    bool wasInside_ = true;
    int captures_ = 0;
    int tripsStarted_ = 0;
    std::vector<engine::Ref<Block>> blocks_;
    double nextBlockScan_ = 0;
    engine::Vec3 homeTarget_{0};
    bool hasHomeTarget_ = false;
    double nextHomeScan_ = 0;
};

}  // namespace Kestrelbay::Gameplay
