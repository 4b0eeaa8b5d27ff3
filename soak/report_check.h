#pragma once
// Checks one headless run's report line: what any match of the game must
// give, whatever happened in it.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace soak {

// The problems found in `report` (empty when it is sound). `seed` is the
// seed the run was given.
std::vector<std::string> CheckReport(const nlohmann::json& report, long long seed);

}  // namespace soak
