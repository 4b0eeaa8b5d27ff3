#include "app/asset_dir.h"

#include <system_error>

namespace app {

namespace fs = std::filesystem;

namespace {

fs::path ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

bool HoldsScene(const fs::path& dir) {
    std::error_code ec;
    return !dir.empty() && fs::is_regular_file(dir / "scene.json", ec);
}

}  // namespace

fs::path AssetDirNextToBinary() {
#ifdef __EMSCRIPTEN__
    // Under node the executable is node itself; the WebAssembly game run
    // there reads the real file system, from the build tree it was made in.
    return fs::path(TURFSTACK_ASSET_DIR);
#else
    const fs::path bin = ExecutableFolder();
    return bin.empty() ? fs::path() : bin / "assets";
#endif
}

fs::path AssetDirUnderPrefix() {
    const fs::path bin = ExecutableFolder();
    return bin.empty() ? fs::path() : (bin / TURFSTACK_DATA_FROM_BIN).lexically_normal();
}

fs::path FindAssetDir(const std::string& given, std::string& error) {
    if (!given.empty()) return given;
    for (const fs::path& dir : {AssetDirNextToBinary(), AssetDirUnderPrefix()})
        if (HoldsScene(dir)) return dir;
    error = "cannot find the game's assets: no scene.json in " + AssetDirNextToBinary().string() + " nor in " +
            AssetDirUnderPrefix().string() + " (give the folder with --assets DIR)";
    return {};
}

}  // namespace app
