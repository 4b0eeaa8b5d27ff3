#pragma once
// Recording a run and playing it again: what the game writes next to the
// frames (how the run was set up), the settings check, and the files.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/replay.h"

namespace app {

// The recording of the last windowed run, in the data folder.
inline constexpr const char* kLastMatchRecording = "last-match.replay";

// A hash of the designer settings in `sceneFile`, taken over the parsed
// file so that spacing and key order do not count. 0 when it cannot be read.
std::uint64_t SceneSettingsHash(const std::filesystem::path& sceneFile);

// How a recorded run was set up, kept as the recording's session text.
struct RecordedSetup {
    bool autopilot = false;
    bool start = false;
    bool fps = false;
    std::optional<std::int32_t> level;  // the stored "CurrentLevel" at the start, if any
    std::optional<float> best;          // the stored "BestAreaPercent" at the start, if any
};
std::string EncodeSetup(const RecordedSetup& setup);
std::optional<RecordedSetup> DecodeSetup(const std::string& text);

struct LoadedReplay {
    engine::Replay replay;
    RecordedSetup setup;
};
// Reads and checks the recording at `path` against the scene file it is to
// be played with; null with one line in `error` when it cannot be played.
std::shared_ptr<const LoadedReplay> LoadReplay(const std::filesystem::path& path,
                                               const std::filesystem::path& sceneFile, std::string& error);

// Writes `bytes` to `path` through a temporary file and a rename.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes, std::string& error);

}  // namespace app
