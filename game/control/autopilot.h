#pragma once
// A simple bot that plays the player's side through the on-screen stick,
// the way a finger would: it presses, drags towards the heading it wants
// and lets go. It taps the start page, leaves home, runs a loop that turns
// one way, comes back to capture, and steers clear of its own trail and
// the arena's rim. With enemies about it keeps its trail out of their way:
// it stays home while one is close and turns for home when one nears its
// trail; and with no trail of its own to lose, it runs through an enemy's
// trail that is in reach, which kills that enemy. Headless runs and the
// attract mode use it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

class PlayerMovement;
class EnemyMovement;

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

    // How near an enemy may come to our trail before we turn for home, and
    // to our territory's exit before we wait at home.
    float dangerDistance = 4.5f;
    // How far we go for an enemy's trail to run through it.
    float huntDistance = 7.f;
    int kills() const { return kills_; }
    int retreats() const { return retreats_; }

    // The heading the bot wants this frame (world x-z), for tests.
    engine::Vec3 desired() const { return desired_; }
    // The enemy trail point we are running for, if any.
    bool hunting() const { return leg_ == Leg::Hunt; }

protected:
    void Start() override;
    void Update() override;

private:
    enum class Leg { Home, Out, Across, Back, Hunt };
    engine::Vec3 ChooseHeading(PlayerMovement& p);
    bool TrailAhead(const PlayerMovement& p, const engine::Vec3& dir) const;
    // A point just inside the territory that a straight run reaches without
    // passing the trail, through the nearest such border point.
    bool ClearWayHome(const PlayerMovement& p, engine::Vec3& target) const;
    const Block* NearestBlock(const engine::Vec3& from, float within);
    void Press(const engine::Vec3& worldDir);
    // The middle of the player's territory (the mean of its outline).
    const engine::Vec3& AreaCentroid(const PlayerMovement& p);
    // Enemies on the arena that are alive, refreshed ten times a second.
    void ScanEnemies(const PlayerMovement& p);
    // The closest live enemy to `at` (planar), and its distance.
    const EnemyMovement* NearestEnemy(const engine::Vec3& at, float& distance) const;
    // An enemy close to our open trail.
    bool TrailThreatened(const PlayerMovement& p) const;
    // A point of a live enemy trail within reach, for a run through it.
    const EnemyMovement* FindPrey(const PlayerMovement& p, engine::Vec3& target) const;
    // The box (x, z) round an enemy's trail, kept as the trail grows.
    struct TrailBox {
        std::uint64_t creation = 0;  // the enemy's
        std::uint64_t trips = 0;     // its trail's trips when boxing began
        std::size_t counted = 0;     // trail points in the box
        engine::Vec3 first{0};       // the trail's first point then
        engine::Vec2 lo{0}, hi{0};
        bool finite = true;
    };
    const TrailBox& BoxedTrail(const EnemyMovement& e) const;
    mutable std::vector<TrailBox> trailBoxes_;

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
    // The cosine and sine of each heading step Press uses (four degrees
    // each, from -180 to 180).
    struct HeadingStep {
        bool known = false;
        engine::Vec2 along{0};
    };
    static constexpr int kHeadingSteps = 92;
    HeadingStep headingSteps_[kHeadingSteps];
    bool tapped_ = false;
    bool wasInside_ = true;
    int captures_ = 0;
    int tripsStarted_ = 0;
    // The blocks a search weighs (see NearestBlock), in creation order.
    struct ScannedBlock {
        std::uint64_t creation;
        const Block* block;
        const engine::Transform* transform;
        std::uint64_t version;  // the transform's when the list was made
        bool far;               // beyond any search from blockScanFrom_ then
    };
    std::vector<ScannedBlock> blockScan_;
    engine::Vec3 blockScanFrom_{0};
    static constexpr float kFarBlock = 8.f, kFarMove = 1.5f;
    std::uint64_t blockScanDepartures_ = 0;
    double nextBlockScan_ = 0;
    engine::Vec3 homeTarget_{0};
    bool hasHomeTarget_ = false;
    double nextHomeScan_ = 0;
    std::vector<engine::Ref<EnemyMovement>> enemies_;
    double nextEnemyScan_ = 0;
    bool threatened_ = false;
    engine::Vec3 prey_{0};
    engine::Ref<EnemyMovement> preyOwner_;
    std::size_t preyTrail_ = 0;
    double huntUntil_ = 0;
    int kills_ = 0;
    int retreats_ = 0;
    engine::Vec3 centroid_{0};
    std::uint64_t centroidVersion_ = 0;
    std::size_t centroidSize_ = 0;
    const engine::Vec3* centroidData_ = nullptr;
};

}  // namespace Kestrelbay::Gameplay
