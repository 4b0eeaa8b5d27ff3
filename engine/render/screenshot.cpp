/*
 * Checks an RGBA buffer and hands it to stb_image_write, whose functions are compiled in here as
 * statics.
 */
#include "engine/render/screenshot.h"

#include <cerrno>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace engine {

bool WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba,
              std::string* error) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
        if (error) *error = "no picture to write";
        return false;
    }
    // Cleared so that an error left by an earlier call is not reported; if it stays 0, the general
    // message is used.
    errno = 0;
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = path.string() + ": " + (errno ? std::strerror(errno) : "cannot write the PNG");
        return false;
    }
    return true;
}

}  // namespace engine
