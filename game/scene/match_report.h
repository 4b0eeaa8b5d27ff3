#pragma once
// The one-line JSON report of a run: how the match stands, the player, and
// every character in leaderboard order.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/scene/scene.h"

namespace Kestrelbay::Gameplay {

nlohmann::json MatchReport(const engine::Scene& scene, std::uint64_t seed);

}  // namespace Kestrelbay::Gameplay
