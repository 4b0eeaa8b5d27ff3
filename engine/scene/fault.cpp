/*
 * Logs faults caught around calls into game code, at most one per component, and reads the
 * component's class name from its run-time type.
 */
#include "engine/scene/fault.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include <fmt/format.h>

#include "engine/platform/log.h"
#include "engine/scene/game_object.h"

namespace engine {

namespace {

std::string KindName(const Component& c) {
    const char* raw = typeid(c).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(raw);
}

}  // namespace

void ReportFault(const Component* owner, std::string_view step, std::string_view what) {
    // With no owner there is no flag to remember the fault, so each one is logged.
    if (!owner) {
        Log::Error(fmt::format("{} failed: {}; skipped", step, what));
        return;
    }
    if (owner->faultReported_) return;
    owner->faultReported_ = true;
    Log::Error(fmt::format("{} of object \"{}\" failed in {}: {}; that call was skipped (later faults of this "
                           "behaviour are not logged)",
                           KindName(*owner), owner->name(), step, what));
}

}  // namespace engine
