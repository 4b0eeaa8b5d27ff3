#pragma once
// PNG files of rendered frames.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace engine {

// Writes RGBA pixels (top row first) as a PNG. False with a one-line reason
// in `error` when the file cannot be written.
bool WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba,
              std::string* error = nullptr);

}  // namespace engine
