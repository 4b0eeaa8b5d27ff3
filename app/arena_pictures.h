#pragma once
// The arena's two pictures: a histogram of the player's final area and a
// heat map of where characters died.

#include <filesystem>
#include <string>
#include <vector>

#include "app/arena_summary.h"

namespace app {

// Writes area-histogram.png and death-heatmap.png into `dir`. False with
// one line in `error` when a file cannot be written.
bool WriteArenaPictures(const std::vector<ArenaMatch>& matches, const std::filesystem::path& dir,
                        std::string& error);

inline constexpr const char* kAreaHistogramFile = "area-histogram.png";
inline constexpr const char* kDeathHeatMapFile = "death-heatmap.png";

}  // namespace app
