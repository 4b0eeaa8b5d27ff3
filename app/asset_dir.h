#pragma once
// Where the game's assets (scene.json, shaders) are found.

#include <filesystem>
#include <string>

namespace app {

// The assets folder: `given` when not empty (--assets), else the first of
// "assets" next to the executable (a build tree, or a copied folder) and
// the data folder under its install prefix ("../share/turfstack" from the
// executable's folder) that holds a scene.json. When neither does, returns
// an empty path with one line in `error` naming both places.
std::filesystem::path FindAssetDir(const std::string& given, std::string& error);

// The places FindAssetDir looks in, in order, for this executable.
std::filesystem::path AssetDirNextToBinary();
std::filesystem::path AssetDirUnderPrefix();

}  // namespace app
