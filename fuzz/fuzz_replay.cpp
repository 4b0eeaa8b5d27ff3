// The replay reader on any bytes: it never crashes, what it accepts holds
// only sane values, and an accepted recording, written out again from its
// frames, reads back to the same frames.

#include <bit>
#include <string>
#include <string_view>
#include <variant>

#include "engine/platform/replay.h"
#include "fuzz_input.h"

using namespace engine;

namespace {

bool SameFrame(const ReplayFrame& a, const ReplayFrame& b) {
    if (std::bit_cast<std::uint64_t>(a.seconds) != std::bit_cast<std::uint64_t>(b.seconds)) return false;
    if (a.screenWidth != b.screenWidth || a.screenHeight != b.screenHeight) return false;
    if (a.pointerHeld != b.pointerHeld || a.pointerWentDown != b.pointerWentDown ||
        a.pointerWentUp != b.pointerWentUp)
        return false;
    return std::bit_cast<std::uint32_t>(a.pointerPosition.x) ==
               std::bit_cast<std::uint32_t>(b.pointerPosition.x) &&
           std::bit_cast<std::uint32_t>(a.pointerPosition.y) ==
               std::bit_cast<std::uint32_t>(b.pointerPosition.y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // With the checksum a fuzzer rarely gets past it; without, every field
    // is reached and must still be checked on its own.
    FUZZ_CHECK(!std::holds_alternative<Replay>(ReadReplay(bytes, true)) ||
               std::holds_alternative<Replay>(ReadReplay(bytes, false)));
    auto read = ReadReplay(bytes, false);
    auto* r = std::get_if<Replay>(&read);
    if (!r) {
        FUZZ_CHECK(!std::get<ReplayError>(read).message.empty());
        return 0;
    }
    ReplayWriter w(r->header);
    ReplayInput playback;
    Input::State state;
    for (const ReplayFrame& f : r->frames) {
        FUZZ_CHECK(f.seconds >= 0 && f.seconds <= 3600);
        FUZZ_CHECK(f.screenWidth >= 0 && f.screenWidth <= 65535 && f.screenHeight >= 0 &&
                   f.screenHeight <= 65535);
        for (const ReplayKeyChange& k : f.keys) FUZZ_CHECK(k.code >= 0 && k.code < Input::kKeyCount);
        playback.Apply(f, state);
        w.AddFrame(f.seconds, f.screenWidth, f.screenHeight, state);
    }
    auto again = ReadReplay(w.Finish(r->report), true);
    auto* back = std::get_if<Replay>(&again);
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(back->header.seed == r->header.seed && back->header.settingsHash == r->header.settingsHash);
    FUZZ_CHECK(back->header.session == r->header.session && back->report == r->report);
    FUZZ_CHECK(back->frames.size() == r->frames.size());
    for (std::size_t i = 0; i < r->frames.size(); ++i) FUZZ_CHECK(SameFrame(back->frames[i], r->frames[i]));
    return 0;
}
