#pragma once
// Pointer events on UI elements, as interfaces a component implements.
//
// The UiSystem finds the topmost raycast target under the pointer when it
// goes down, then hands each event to the nearest object at or above that
// target (in the hierarchy) with an enabled component implementing the
// handler: a Text inside a button passes its presses up to the Button.
//
//   down   to the press handler under the pointer
//   drag   every frame the held pointer moved, to the drag handler found at
//          the press, wherever the pointer is now
//   up     to the up handler found at the press, wherever the pointer is now
//   click  after up, when the click handler under the release point is the
//          one found at the press
//
// A tap that goes down and up between two frames gives down, up and click
// in one frame.

#include <cstddef>

#include "engine/core/math.h"
#include "engine/scene/ref.h"

namespace engine {

class GameObject;

class UiSystem;

// The element under the pointer for an event. A drag comes every frame the
// finger moves and its handler seldom asks, so the raycast is made when the
// target is first asked for (or the event copied), not for every event.
class PointerTarget {
public:
    PointerTarget() = default;
    PointerTarget(Ref<GameObject> known) : target_(std::move(known)), known_(true) {}
    PointerTarget(GameObject* known) : target_(known), known_(true) {}
    PointerTarget(std::nullptr_t) : known_(true) {}
    // Looked for at `screen` by `ui` when asked.
    PointerTarget(const UiSystem& ui, Vec2 screen) : ui_(&ui), screen_(screen) {}
    PointerTarget(const PointerTarget& o) : target_(o.Resolved()), known_(true) {}
    PointerTarget& operator=(const PointerTarget& o) {
        target_ = o.Resolved();
        known_ = true;
        ui_ = nullptr;
        return *this;
    }

    GameObject* get() const { return Resolved().get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    const Ref<GameObject>& Resolved() const;

    mutable Ref<GameObject> target_;
    mutable bool known_ = false;
    const UiSystem* ui_ = nullptr;
    Vec2 screen_{0, 0};
};

struct PointerEventData {
    Vec2 position{0, 0};       // screen pixels from the bottom-left
    Vec2 delta{0, 0};          // since the previous event of this press
    Vec2 pressPosition{0, 0};  // where the press began
    // The raycast target hit when the press began (may be null: the press
    // began over no element).
    Ref<GameObject> pressTarget;
    // The raycast target under the pointer now (null over no element).
    PointerTarget currentTarget;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};

}  // namespace engine
