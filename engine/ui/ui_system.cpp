/*
 * Turns pointer input into events for handlers in the UI and rebuilds the overlay draw list.
 * Drawing and hit testing share one order, root canvases by sortingOrder and then each hierarchy
 * with parents before children; drawing follows it forwards and Raycast backwards, so the topmost
 * target is found first. A press looks up its drag, up and click handlers once and keeps them in
 * Refs until Release, because objects may be destroyed in between. World labels are drawn but take
 * no part in raycasts.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/scene/camera.h"
#include "engine/scene/fault.h"
#include "engine/scene/overlay.h"
#include "engine/ui/world_label.h"

namespace engine {

namespace {

// Disabled or destroy-marked components don't count, so HandlerFor goes on to the parent when an
// object has only those.
template <class H>
bool HasHandler(const GameObject& obj) {
    for (const auto& c : obj.components())
        if (!c->destroyMarked() && c->isActiveAndEnabled() && detail::ComponentCast<H>(c.get())) return true;
    return false;
}

// The nearest object at or above `start` with an enabled handler.
template <class H>
GameObject* HandlerFor(GameObject* start) {
    for (Transform* t = start ? &start->transform() : nullptr; t; t = t->parent())
        if (HasHandler<H>(t->gameObject())) return &t->gameObject();
    return nullptr;
}

// Calls every enabled handler on the object. Handlers may create, disable
// or destroy things as they run.
template <class H, class Call>
void Send(GameObject* obj, Call call) {
    if (!obj) return;
    // The targets are gathered before any is called, since a handler that adds or removes
    // components would upset a loop over components().
    std::vector<Ref<Component>> targets;
    for (const auto& c : obj->components())
        if (detail::ComponentCast<H>(c.get())) targets.emplace_back(c.get());
    for (const Ref<Component>& r : targets) {
        Component* c = r.get();
        // Checked right before each call, so a handler that an earlier one disabled or destroyed
        // is skipped.
        if (c && !c->destroyMarked() && c->isActiveAndEnabled())
            GuardedCall(c, "a pointer event", [&] { call(*detail::ComponentCast<H>(c)); });
    }
}

// Lists an object's graphics before its children's, so children draw on top. Without a rect its
// own graphics are left out, but its children are still visited.
void Collect(GameObject& obj, const UiLayout& layout, bool hasRect, std::vector<UiSystem::Element>& out) {
    if (hasRect)
        for (Graphic* g : obj.GetComponents<Graphic>())
            if (g->enabled()) out.push_back({g, layout});
    for (Transform* child : obj.transform().children()) {
        GameObject& c = child->gameObject();
        // Skipping the child here drops its whole subtree.
        if (!c.activeInHierarchy() || c.destroyMarked()) continue;
        if (auto* rt = c.GetComponent<RectTransform>())
            Collect(c, rt->LayoutIn(layout), true, out);
        else
            Collect(c, layout, false, out);  // a plain object passes its parent's layout on
    }
}

// The topmost raycast target under `obj` at a screen point: the elements
// in the order Collect gives them, walked from the last one back, so the
// search ends at the first hit and lists nothing.
Graphic* RaycastIn(GameObject& obj, const UiLayout& layout, bool hasRect, Vec2 screen) {
    // Children draw over their parent and later siblings over earlier ones, so they are tested
    // first, last one first.
    const auto& kids = obj.transform().children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        GameObject& c = (*it)->gameObject();
        if (!c.activeInHierarchy() || c.destroyMarked()) continue;
        Graphic* hit = nullptr;
        if (auto* rt = c.GetComponent<RectTransform>())
            hit = RaycastIn(c, rt->LayoutIn(layout), true, screen);
        else
            hit = RaycastIn(c, layout, false, screen);
        if (hit) return hit;
    }
    if (!hasRect) return nullptr;
    const auto& comps = obj.components();
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) {
        if ((*it)->destroyMarked()) continue;
        auto* g = detail::ComponentCast<Graphic>(it->get());
        // A graphic that is not a raycast target lets the point through to whatever lies behind
        // it.
        if (g && g->enabled() && g->raycastTarget && g->HitTest(screen, layout)) return g;
    }
    return nullptr;
}

}  // namespace

// An object with two enabled canvases is listed once; otherwise its tree would be drawn twice.
std::vector<Canvas*> UiSystem::RootCanvases() const {
    std::vector<Canvas*> roots;
    for (Canvas* c : Canvas::AllEnabled(Engine::Current().scene()))
        if (c->enabled() && c->isRootCanvas() &&
            std::find_if(roots.begin(), roots.end(), [&](Canvas* o) { return &o->gameObject() == &c->gameObject(); }) ==
                roots.end())
            roots.push_back(c);
    // Stable, so canvases with equal sortingOrder keep the order AllEnabled gave: 5, 0, 5 becomes
    // 0, then the first 5, then the second.
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

std::vector<UiSystem::Element> UiSystem::CollectElements() const {
    std::vector<Element> out;
    for (Canvas* c : RootCanvases()) Collect(c->gameObject(), c->layout(), true, out);
    return out;
}

Graphic* UiSystem::Raycast(Vec2 screen) const {
    std::vector<Canvas*> roots = RootCanvases();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (Graphic* hit = RaycastIn((*it)->gameObject(), (*it)->layout(), true, screen)) return hit;
    return nullptr;
}

void UiSystem::BuildOverlay() {
    OverlayDrawList& out = CurrentOverlay();
    out.Clear();
    // Without a main camera the labels are left out, but the canvases are still drawn.
    if (Camera* cam = Camera::main()) {
        struct Placed {
            WorldLabel* label;
            WorldLabel::Placement at;
        };
        std::vector<Placed> labels;
        for (WorldLabel* l : WorldLabel::AllEnabled(Engine::Current().scene()))
            if (auto at = l->Project(*cam); at.visible) labels.push_back({l, at});
        // Nearer labels must paint over farther ones: depths 3, 12, 7 are drawn as 12, 7, 3. Each
        // keeps the placement it was sorted by, so it is projected once.
        std::stable_sort(labels.begin(), labels.end(), [](const Placed& a, const Placed& b) { return a.at.depth > b.at.depth; });
        for (const Placed& p : labels) p.label->Populate(out, *cam, p.at);
    }
    for (const Element& e : CollectElements()) e.graphic->Populate(out, e.layout);
}

// ---- pointer ----

const Ref<GameObject>& PointerTarget::Resolved() const {
    // The raycast runs on the first request and its result is kept, even when nothing was hit.
    // Drag events therefore cost no raycast unless a handler asks for the target.
    if (!known_) {
        Graphic* hit = ui_ ? ui_->Raycast(screen_) : nullptr;
        target_ = hit ? Ref<GameObject>(&hit->gameObject()) : Ref<GameObject>();
        known_ = true;
    }
    return target_;
}

void UiSystem::PointerEvents() {
    const Input& in = Engine::Current().input();
    const Vec2 pos = in.PointerPosition();
    // An earlier press ends first (the pointer may have gone up and down
    // again between two frames); a tap gives its press and release at once.
    if (pressing_ && in.PointerWentUp()) Release(pos);
    // When up and down both arrive while a press is tracked, the old press has been released above
    // and a new one starts here. If the pointer is no longer held, that one is released at once
    // too.
    if (in.PointerWentDown()) {
        // Still pressing means no up edge was seen; releasing first pairs each press with a
        // release.
        if (pressing_) Release(pos);
        Press(pos);
        if (!in.PointerHeld()) Release(pos);
    } else if (pressing_) {
        if (in.PointerHeld())
            Drag(pos);
        else
            Release(pos);  // let go without an edge we saw (focus lost)
    }
}

void UiSystem::Press(Vec2 pos) {
    pressing_ = true;
    // The first drag is measured from the press: from (100, 50) to (104, 50) gives a delta of (4,
    // 0).
    pressPosition_ = lastPosition_ = pos;
    Graphic* hit = Raycast(pos);
    GameObject* obj = hit ? &hit->gameObject() : nullptr;
    pressHit_ = obj;
    // Each kind of handler is searched for separately, so one press can drag a panel and click a
    // button inside it. Over nothing all three are null, but the press is still tracked.
    dragHandler_ = HandlerFor<IDragHandler>(obj);
    upHandler_ = HandlerFor<IPointerUpHandler>(obj);
    clickHandler_ = HandlerFor<IPointerClickHandler>(obj);
    PointerEventData e{pos, {0, 0}, pos, pressHit_, pressHit_};
    // Sent after the fields are set, so a handler can already read pressing() and pressTarget().
    Send<IPointerDownHandler>(HandlerFor<IPointerDownHandler>(obj),
                              [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
}

void UiSystem::Drag(Vec2 pos) {
    if (pos == lastPosition_) return;
    Vec2 delta = pos - lastPosition_;
    // Updated even without a drag handler, as Release takes its delta from it.
    lastPosition_ = pos;
    if (!dragHandler_) return;
    PointerEventData e{pos, delta, pressPosition_, pressHit_, PointerTarget(*this, pos)};
    Send<IDragHandler>(dragHandler_.get(), [&](IDragHandler& h) { h.OnDrag(e); });
}

void UiSystem::Release(Vec2 pos) {
    // Cleared before the handlers run, so they see pressing() as false, while pressTarget() holds
    // until the resets below.
    pressing_ = false;
    Graphic* now = Raycast(pos);
    GameObject* nowObj = now ? &now->gameObject() : nullptr;
    PointerEventData e{pos, pos - lastPosition_, pressPosition_, pressHit_, nowObj};
    lastPosition_ = pos;
    Send<IPointerUpHandler>(upHandler_.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    GameObject* pressedClick = clickHandler_.get();
    // A click compares handler objects, not graphics: pressing a button's text and releasing on
    // its background still clicks it, while releasing outside it does not.
    if (pressedClick && HandlerFor<IPointerClickHandler>(nowObj) == pressedClick)
        Send<IPointerClickHandler>(pressedClick, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    pressHit_.reset();
    dragHandler_.reset();
    upHandler_.reset();
    clickHandler_.reset();
}

}  // namespace engine
