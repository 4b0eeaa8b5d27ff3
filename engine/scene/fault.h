#pragma once
// One faulting behaviour must not take the game down.
//
// Every call the engine makes into game code (lifecycle steps, trigger
// entries, pointer events, timed tasks, tween callbacks) goes through
// GuardedCall: a fault thrown inside (a Ref to something destroyed, most
// often) is logged once for that component, naming its object and its kind,
// and that one call is skipped. The game goes on, the component included:
// its next call is made as usual.

#include <exception>
#include <string_view>

namespace engine {

class Component;

// Logs the fault unless one of `owner` was logged already. `owner` may be
// null for a call that belongs to no component (a tween, a free task).
void ReportFault(const Component* owner, std::string_view step, std::string_view what);

template <class F>
bool GuardedCall(const Component* owner, std::string_view step, F&& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        ReportFault(owner, step, e.what());
    } catch (...) {
        ReportFault(owner, step, "unknown fault");
    }
    return false;
}

}  // namespace engine
