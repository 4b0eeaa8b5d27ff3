#pragma once
// A button: calls its listeners when clicked (pressed and released on it).
//
//   auto& b = go.AddComponent<Button>();
//   b.onClick.AddListener([] { ... });

#include <functional>
#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/pointer_events.h"

namespace engine {

// A list of calls made in the order they were added.
class UiEvent {
public:
    using Listener = std::function<void()>;

    void AddListener(Listener f) { listeners_.push_back(std::move(f)); }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }
    // Calls every listener added before this call; a listener may add or
    // remove listeners (taking effect on the next call).
    void Invoke() const {
        auto calls = listeners_;
        for (auto& f : calls)
            if (f) f();
    }

private:
    std::vector<Listener> listeners_;
};

class Button : public Component, public IPointerClickHandler {
public:
    UiEvent onClick;
    // Off: clicks are swallowed (they do not reach objects above either).
    bool interactable = true;

    void OnPointerClick(PointerEventData& e) override {
        if (interactable) onClick.Invoke();
    }
};

}  // namespace engine
