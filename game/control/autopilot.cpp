#include "game/control/autopilot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/scene/engine.h"
#include "game/blocks/block_field.h"
#include "game/blocks/stack_container.h"
#include "game/control/player_movement.h"
#include "game/match/game_manager.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"
#include "game/territory/main_mesh_controller.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

namespace {
// Smaller loops than this meet their own trail in the turns.
constexpr float kMinLoopSide = 2.f;
// How far the way home keeps from the trail.
constexpr float kTrailClearance = 0.6f;
// The newest trail points are right behind the runner: the checks ahead
// leave them out.
constexpr std::size_t kFreshTrailPoints = 6;

// How many trail points, from the oldest, the checks ahead look at.
std::size_t OlderTrailPoints(const std::vector<Vec3>& trail) {
    return trail.size() > kFreshTrailPoints ? trail.size() - kFreshTrailPoints : 0;
}

Vec3 Flat(const Vec3& v) { return math::Normalized(Vec3(v.x, 0, v.z)); }
// The bot turns by a handful of fixed angles: each one's rotation is worked
// out once and remembered by the angle's bits.
Quat YawTurn(float degrees) {
    struct Known {
        std::uint32_t bits;
        Quat turn;
    };
    thread_local std::vector<Known> known;
    const auto bits = std::bit_cast<std::uint32_t>(degrees);
    for (const Known& k : known)
        if (k.bits == bits) return k.turn;
    const Quat turn = math::Euler(0, degrees, 0);
    if (known.size() < 64) known.push_back({bits, turn});
    return turn;
}
Vec3 Turn(const Vec3& dir, float degrees) { return YawTurn(degrees) * dir; }

float PlanarDistance(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

// An enemy trail's newest points are not yet guarded by live spheres; a
// run through it aims at older ones.
constexpr std::size_t kUnguardedTrailPoints = 15;
// Our own trail may be this long when we set out to hunt.
constexpr std::size_t kHuntTrailPoints = 12;

Vec3 Centroid(const std::vector<Vec3>& pts) {
    Vec3 c(0);
    for (const Vec3& p : pts) c += p;
    return pts.empty() ? c : c / static_cast<float>(pts.size());
}
}  // namespace

const Block* Autopilot::NearestBlock(const Vec3& from, float within) {
    // Which blocks to weigh is settled a few times a second: those lying
    // free under the block field then (piles and reward blocks all live
    // there). Each search weighs the ones of them still free.
    if (Time::time() >= nextBlockScan_) {
        blockScan_.clear();
        // Blocks well out of any search's reach from here are marked far,
        // with the version of their transform: while they stay put and we
        // stay near here, no search can take them.
        blockScanFrom_ = from;
        if (auto& field = BlockContainer::Instance; field && field->gameObject().activeInHierarchy())
            for (Block* b : Block::FreeBlocks())
                if (const Transform& t = b->transform(); t.IsChildOf(field->transform())) {
                    const Vec3 off = from - b->Position();
                    const bool far = std::abs(off.x) > kFarBlock || std::abs(off.z) > kFarBlock;
                    blockScan_.push_back({b->creationIndex(), b, &t, t.version(), far});
                }
        blockScanDepartures_ = Block::FreeBlockDepartures();
        nextBlockScan_ = Time::time() + 0.25;
    } else if (blockScanDepartures_ != Block::FreeBlockDepartures()) {
        // Some blocks left the free ones since: keep those of ours still
        // there. Both lists run in the order the blocks were made; ours
        // is followed by creation number only, as a departed block may
        // be gone.
        const auto& free = Block::FreeBlocks();
        auto next = free.begin();
        std::size_t kept = 0;
        for (const ScannedBlock& s : blockScan_) {
            while (next != free.end() && (*next)->creationIndex() < s.creation) ++next;
            if (next == free.end()) break;
            if ((*next)->creationIndex() == s.creation) {
                ScannedBlock k = s;
                k.block = *next++;
                blockScan_[kept++] = k;
            }
        }
        blockScan_.resize(kept);
        blockScanDepartures_ = Block::FreeBlockDepartures();
    }
    // A far block is more than kFarBlock off along x or z from where the
    // list was made; from within kFarMove of there it is still more than
    // kFarBlock - kFarMove (with room for the rounding) off, beyond any
    // search that reaches no further than that.
    const Vec3 moved = from - blockScanFrom_;
    const bool skipFar = std::abs(moved.x) <= kFarMove && std::abs(moved.z) <= kFarMove &&
                         within <= kFarBlock - kFarMove - 0.01f;
    const Block* best = nullptr;
    float bestD = within;
    for (const ScannedBlock& s : blockScan_) {
        if (skipFar && s.far && s.transform->version() == s.version) continue;
        // A block at least bestD off along x or z is no nearer than bestD:
        // the distance is never below the gap along one axis, worked out
        // from the same difference.
        const Vec3 gap = from - s.block->Position();
        if (std::abs(gap.x) >= bestD || std::abs(gap.z) >= bestD) continue;
        float d = glm::length(gap);
        if (d < bestD) {
            bestD = d;
            best = s.block;
        }
    }
    return best;
}

const Vec3& Autopilot::AreaCentroid(const PlayerMovement& p) {
    // Worked out again only when the territory changed.
    const auto& area = p.AreaVertices();
    if (centroidVersion_ != p.areaVersion() || centroidSize_ != area.size() || centroidData_ != area.data()) {
        centroid_ = Centroid(area);
        centroidVersion_ = p.areaVersion();
        centroidSize_ = area.size();
        centroidData_ = area.data();
    }
    return centroid_;
}

void Autopilot::Start() { player_ = gameObject().scene().FindObjectOfType<PlayerMovement>(true); }

void Autopilot::ScanEnemies(const PlayerMovement& p) {
    if (Time::time() < nextEnemyScan_) return;
    nextEnemyScan_ = Time::time() + 0.1;
    enemies_.clear();
    if (auto& roster = EnemyContainer::Instance)
        for (const auto& e : roster->Enemies())
            if (e && e->IsAlive()) enemies_.push_back(e);
    threatened_ = TrailThreatened(p);
}

const EnemyMovement* Autopilot::NearestEnemy(const Vec3& at, float& distance) const {
    const EnemyMovement* best = nullptr;
    distance = INFINITY;
    for (const auto& ref : enemies_) {
        const EnemyMovement* e = ref.get();
        if (!e || !e->IsAlive()) continue;
        const float d = PlanarDistance(e->transform().position(), at);
        if (d < distance) {
            distance = d;
            best = e;
        }
    }
    return best;
}

bool Autopilot::TrailThreatened(const PlayerMovement& p) const {
    const auto& trail = p.newAreaVertices;
    if (trail.empty()) return false;
    for (const auto& ref : enemies_) {
        const EnemyMovement* e = ref.get();
        if (!e || !e->IsAlive()) continue;
        const Vec3 at = e->transform().position();
        // Where it will be in a moment, too: it runs at our speed.
        const Vec3 soon = at + e->Model().forward() * 1.5f;
        for (std::size_t i = 0; i < trail.size(); i += 3)
            if (PlanarDistance(trail[i], at) < dangerDistance || PlanarDistance(trail[i], soon) < dangerDistance * 0.7f)
                return true;
    }
    return false;
}

const Autopilot::TrailBox& Autopilot::BoxedTrail(const EnemyMovement& e) const {
    TrailBox* box = nullptr;
    for (TrailBox& b : trailBoxes_)
        if (b.creation == e.creationIndex()) box = &b;
    if (!box) {
        if (trailBoxes_.size() >= 32) trailBoxes_.clear();  // those of enemies long dead
        box = &trailBoxes_.emplace_back();
        box->creation = e.creationIndex();
    }
    // A trail only grows until it is emptied at a homecoming: boxed anew
    // then, or should it be shorter or begin elsewhere.
    const auto& trail = e.newAreaVertices;
    if (box->trips != e.trailTrips() || trail.size() < box->counted ||
        (box->counted > 0 && std::memcmp(&box->first, trail.data(), sizeof(Vec3)) != 0)) {
        box->trips = e.trailTrips();
        box->counted = 0;
    }
    if (box->counted == 0) {
        box->lo = Vec2(INFINITY);
        box->hi = Vec2(-INFINITY);
        box->finite = true;
        if (!trail.empty()) box->first = trail.front();
    }
    for (; box->counted < trail.size(); ++box->counted) {
        const Vec3& q = trail[box->counted];
        box->finite = box->finite && std::isfinite(q.x) && std::isfinite(q.z);
        box->lo = glm::min(box->lo, Vec2(q.x, q.z));
        box->hi = glm::max(box->hi, Vec2(q.x, q.z));
    }
    return *box;
}

const EnemyMovement* Autopilot::FindPrey(const PlayerMovement& p, Vec3& target) const {
    const Vec3 pos = p.transform().position();
    float best = huntDistance;
    const EnemyMovement* found = nullptr;
    for (const auto& ref : enemies_) {
        const EnemyMovement* e = ref.get();
        if (!e || !e->IsAlive()) continue;
        const auto& trail = e->newAreaVertices;
        if (trail.size() <= kUnguardedTrailPoints) continue;
        // A trail whose box lies at least `best` off along x or z has no
        // point nearer: a point's distance is never below its gap along
        // either axis, worked out the same way.
        const TrailBox& box = BoxedTrail(*e);
        const float gap = std::max(std::max(box.lo.x - pos.x, pos.x - box.hi.x),
                                   std::max(box.lo.y - pos.z, pos.z - box.hi.y));
        if (box.finite && gap > 1e-6f && gap >= best) continue;
        // Never run for a trail whose owner is right beside it: it could
        // cut across our way out.
        for (std::size_t i = 0; i + kUnguardedTrailPoints < trail.size(); i += 2) {
            const float d = PlanarDistance(trail[i], pos);
            if (d >= best) continue;
            if (PlanarDistance(trail[i], e->transform().position()) < 1.5f) continue;
            best = d;
            target = Vec3(trail[i].x, pos.y, trail[i].z);
            found = e;
        }
    }
    return found;
}

void Autopilot::Press(const Vec3& worldDir) {
    Input& in = Engine::Current().input();
    // Screen x is world x and screen up is world +z for the stick.
    // Headings in steps of a few degrees: a finger does not tremble on
    // purpose, and a still finger sends no drag.
    // The steps are few: each one's cosine and sine are worked out once.
    const float step = std::round(std::atan2(worldDir.z, worldDir.x) / (4.f * math::kDeg2Rad));
    Vec2 along;
    const float slot = step + static_cast<float>(kHeadingSteps / 2);
    if (slot >= 0.f && slot < static_cast<float>(kHeadingSteps)) {
        HeadingStep& h = headingSteps_[static_cast<std::size_t>(slot)];
        if (!h.known) {
            const float angle = step * (4.f * math::kDeg2Rad);
            h.along = Vec2(std::cos(angle), std::sin(angle));
            h.known = true;
        }
        along = h.along;
    } else {
        // Not a number.
        const float angle = step * (4.f * math::kDeg2Rad);
        along = Vec2(std::cos(angle), std::sin(angle));
    }
    Vec2 target = glm::round(pressPoint + along * dragPixels);
    if (!in.PointerHeld()) {
        in.SetPointer(true, pressPoint);  // finger down on the touch area
        lastTarget_ = pressPoint;
        return;                           // the drag comes with the next frame
    }
    // A finger that stays put sends no drag.
    if (target == lastTarget_) return;
    lastTarget_ = target;
    in.SetPointer(true, target);
}

bool Autopilot::TrailAhead(const PlayerMovement& p, const Vec3& dir) const {
    const auto& trail = p.newAreaVertices;
    if (trail.size() < 8) return false;
    const Vec3 pos = p.transform().position() - Vec3(0, 0.5f, 0);
    const std::size_t last = OlderTrailPoints(trail);
    for (float ahead = 0.4f; ahead <= 1.6f; ahead += 0.4f) {
        Vec3 probe = pos + dir * ahead;
        for (std::size_t i = 0; i < last; ++i) {
            Vec3 d = trail[i] - probe;
            if (d.x * d.x + d.z * d.z < 0.45f * 0.45f) return true;
        }
    }
    return false;
}

bool Autopilot::ClearWayHome(const PlayerMovement& p, Vec3& target) const {
    const auto& area = p.AreaVertices();
    const auto& trail = p.newAreaVertices;
    if (area.empty()) return false;
    const Vec3 pos = p.transform().position();
    const Vec2 from(pos.x, pos.z);
    const std::size_t last = OlderTrailPoints(trail);
    auto clear = [&](Vec2 to) {
        const Vec2 d = to - from;
        const float len2 = glm::dot(d, d);
        for (std::size_t i = 0; i < last; ++i) {
            const Vec2 q(trail[i].x, trail[i].z);
            const float t = len2 > 0 ? std::clamp(glm::dot(q - from, d) / len2, 0.f, 1.f) : 0.f;
            const Vec2 gap = from + d * t - q;
            if (glm::dot(gap, gap) < kTrailClearance * kTrailClearance) return false;
        }
        return true;
    };
    // A few dozen border points, nearest first among the clear ones.
    const std::size_t step = std::max<std::size_t>(1, area.size() / 96);
    float best = INFINITY;
    for (std::size_t i = 0; i < area.size(); i += step) {
        const Vec3 v = area[i];
        const float d = glm::distance(Vec2(v.x, v.z), from);
        if (d >= best) continue;
        // Run a little past the border, into the territory.
        const Vec3 through = v + Flat(v - pos) * 0.8f;
        if (!clear(Vec2(through.x, through.z))) continue;
        best = d;
        target = through;
    }
    return std::isfinite(best);
}

Vec3 Autopilot::ChooseHeading(PlayerMovement& p) {
    const Vec3 pos = p.transform().position();
    const bool inside = p.IsInsideTerritory(pos);
    const auto& area = p.AreaVertices();
    const int blocks = p._stackContainer ? p._stackContainer->StackAmount() : 100;

    if (inside && !wasInside_ && tripsStarted_ > 0) ++captures_;
    ScanEnemies(p);

    // A run through an enemy's trail: when it dies its trail goes, and we
    // turn for home.
    if (leg_ == Leg::Hunt) {
        const bool preyAlive = preyOwner_ && preyOwner_->IsAlive();
        if (!preyAlive || preyOwner_->newAreaVertices.size() < preyTrail_ || Time::time() > huntUntil_ ||
            threatened_ || blocks <= reserveBlocks + 2) {
            if (preyOwner_ && !preyOwner_->IsAlive()) ++kills_;
            leg_ = inside ? Leg::Home : Leg::Back;
            preyOwner_ = nullptr;
        }
    }
    if (leg_ != Leg::Hunt && p.newAreaVertices.size() <= kHuntTrailPoints && blocks > reserveBlocks + 6) {
        Vec3 target;
        if (const EnemyMovement* owner = FindPrey(p, target)) {
            leg_ = Leg::Hunt;
            prey_ = target;
            preyOwner_ = const_cast<EnemyMovement*>(owner);
            preyTrail_ = owner->newAreaVertices.size();
            huntUntil_ = Time::time() + 2.5;
        }
    }

    if (leg_ == Leg::Hunt) {
        // Aim a little past the point, so that we cross the trail rather
        // than graze it.
        Vec3 dir = Flat(prey_ - pos);
        if (PlanarDistance(prey_, pos) < 0.6f) prey_ = prey_ + dir * 1.f;
        wasInside_ = inside;
        desired_ = dir;
        return dir == Vec3(0) ? Vec3(0, 0, 1) : dir;
    }

    // An enemy nearing our trail: home now, by the nearest clear way.
    if (!inside && threatened_ && leg_ != Leg::Back) {
        leg_ = Leg::Back;
        nextHomeScan_ = 0;
        ++retreats_;
    }

    if (inside) {
        leg_ = Leg::Home;
    } else if (leg_ == Leg::Home) {
        // A trip begins: size the loop to the blocks we carry, so that we
        // are home before the column runs out.
        leg_ = Leg::Out;
        nextHomeScan_ = 0;
        exitPoint_ = legStart_ = pos;
        ++tripsStarted_;
        float budget = static_cast<float>(std::max(0, blocks - reserveBlocks)) * p._minDistanceSetBlock;
        // Out, across, the diagonal back and a little way in: about 4.6
        // sides and 2 units of run on the blocks we carry.
        outLength_ = std::clamp((budget - 2.f) / 4.6f, kMinLoopSide, 5.f);
        acrossLength_ = outLength_;
        if (const Block* b = NearestBlock(pos, maxBlockDetour_)) {
            float d = glm::distance(pos, b->transform().position());
            if (d < budget * 0.45f) outLength_ = std::max(outLength_, d + 0.6f);
        }
        // A square loop: the way back then passes the way out well clear.
        acrossLength_ = outLength_;
    }
    wasInside_ = inside;

    Vec3 dir;
    switch (leg_) {
        case Leg::Home: {
            // Head out, away from the territory's middle; each trip leaves a
            // little further round, so the captures spread. A block in reach
            // draws the trip towards it: the column is the fuel.
            Vec3 away = Flat(pos - AreaCentroid(p));
            if (away == Vec3(0)) away = Turn(Vec3(0, 0, 1), 47.f * static_cast<float>(tripsStarted_));
            outDir_ = Flat(Turn(away, 20.f * turnSign_));
            // Near the rim, leave towards the middle of the arena instead.
            if (auto& arena = MainMeshController::Instance) {
                float far = glm::length(Vec3(pos.x, 0, pos.z)) / arena->RadiusGameArea();
                if (far > 0.55f) outDir_ = Flat(outDir_ + Flat(-pos) * (far * 2.f));
            }
            const float reach = static_cast<float>(std::max(0, blocks - reserveBlocks)) * p._minDistanceSetBlock;
            const Block* b = NearestBlock(pos, std::min(maxBlockDetour_, reach * 0.45f));
            if (b) outDir_ = Flat(b->transform().position() - pos);
            float enemyNear = INFINITY;
            NearestEnemy(pos + outDir_ * 3.f, enemyNear);
            const bool enemyClose = enemyNear < dangerDistance + 2.f;
            if ((!b && reach < kMinLoopSide * 4.6f + 2.f) || enemyClose) {
                // Too few blocks for a loop and none in reach, or an enemy
                // right where we would go out: wait at home,
                // circling the middle of the territory, and never out over
                // the border (a loop cut short turns back on its trail).
                Vec3 middle = Flat(AreaCentroid(p) - pos);
                // Right at the middle, any way round will do.
                if (middle == Vec3(0)) middle = Flat(Turn(p.Model().forward(), -40.f * turnSign_));
                dir = Flat(Turn(middle, 70.f * turnSign_));
                for (float turn = 50.f; turn >= 0.f && !p.IsInsideTerritory(pos + dir * 1.5f); turn -= 10.f)
                    dir = Flat(Turn(middle, turn * turnSign_));
                break;
            }
            dir = outDir_;
            break;
        }
        case Leg::Out:
            dir = outDir_;
            if (glm::distance(pos, legStart_) > outLength_) {
                leg_ = Leg::Across;
                legStart_ = pos;
            }
            break;
        case Leg::Across:
            dir = Turn(outDir_, 90.f * turnSign_);
            if (glm::distance(pos, legStart_) > acrossLength_) leg_ = Leg::Back;
            break;
        case Leg::Back: {
            // Home by the nearest point of the border that a straight run
            // reaches without passing our trail; the trail's first points
            // may curl round the exit, so the loop's own diagonal is not
            // always clear.
            // The search is dear next to a frame: look again ten times a
            // second, or when a point was taken.
            if (Time::time() >= nextHomeScan_ || glm::distance(homeTarget_, pos) < 0.5f) {
                hasHomeTarget_ = ClearWayHome(p, homeTarget_);
                nextHomeScan_ = Time::time() + 0.1;
            }
            if (hasHomeTarget_) {
                dir = Flat(homeTarget_ - pos);
                break;
            }
            Vec3 target(0);
            // Aim a little inside the point where we left: the way back is
            // the loop's diagonal and never meets the way out.
            target = exitPoint_ - outDir_ * 2.f;
            if (!p.IsInsideTerritory(target) || glm::distance(target, pos) < 1.f) {
                // Run through the nearest point of the border instead.
                int i = p.GetClosestAreaVertice(pos);
                if (i >= 0) {
                    Vec3 v = area[static_cast<std::size_t>(i)];
                    target = v + Flat(v - pos) * 1.f;
                }
            }
            dir = Flat(target - pos);
            break;
        }
        case Leg::Hunt:  // steered above
            break;
    }
    // Short of blocks: straight home.
    if (!inside && leg_ != Leg::Back && blocks <= reserveBlocks) leg_ = Leg::Back;

    // Keep off the rim.
    if (auto& arena = MainMeshController::Instance) {
        float r = arena->RadiusGameArea();
        if (glm::length(Vec3(pos.x, 0, pos.z)) > r - 3.f) {
            // Turn the way the loop turns rather than back on our trail.
            if (leg_ == Leg::Out) {
                leg_ = Leg::Across;
                legStart_ = pos;
            }
            dir = Flat(dir + Flat(-pos) * 0.7f);
        }
    }
    // Steer around our own trail, turning the way the loop turns.
    for (int k = 0; k < 3 && !inside && TrailAhead(p, dir); ++k) dir = Turn(dir, 20.f * turnSign_);
    if (dir == Vec3(0)) dir = Vec3(0, 0, 1);
    return dir;
}

void Autopilot::Update() {
    Input& in = Engine::Current().input();
    auto& gm = GameManager::gm;
    if (gm && !gm->IsPlaying() && gm->IsFirstRound()) {
        // Tap the start page: down this frame, up the next.
        if (!tapped_) {
            in.SetPointer(true, pressPoint);
            tapped_ = true;
        } else {
            in.SetPointer(false, pressPoint);
        }
        return;
    }
    if (!player_ || !player_->IsAlive() || !gm || !gm->IsPlaying()) {
        if (in.PointerHeld()) in.SetPointer(false, pressPoint);
        return;
    }
    desired_ = ChooseHeading(*player_);
    Press(desired_);
}

}  // namespace Kestrelbay::Gameplay
