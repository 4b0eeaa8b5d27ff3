/*
 * Plays scripted pointer input into a UI scene and checks which objects hear down, drag, up and
 * click, and in what order. Square puts an image at a screen point and adds a Recorder to it; Tap,
 * Pointer or Frame then runs the input. The recorders of a test write to the fixture's one log, so
 * it shows the order across elements. Other checks ask Raycast or CollectElements directly. Log
 * and scene both carry over from step to step within a test, so a step that wants a fresh log has
 * to clear it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

using namespace engine;

namespace {

// Writes every event it gets into a shared log, as "name:event".
class Recorder : public Behaviour,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
public:
    // Must be set before the first event arrives, since Note uses it unchecked. Square does so as
    // soon as it has added the component.
    std::vector<std::string>* log = nullptr;
    // Copies taken as each event arrives, so a test can read them after the handler's reference is
    // gone.
    std::vector<PointerEventData> events;

    void OnPointerDown(PointerEventData& e) override { Note("down", e); }
    void OnDrag(PointerEventData& e) override { Note("drag", e); }
    void OnPointerUp(PointerEventData& e) override { Note("up", e); }
    void OnPointerClick(PointerEventData& e) override { Note("click", e); }

private:
    void Note(const char* what, PointerEventData& e) {
        log->push_back(name() + ":" + what);
        events.push_back(e);
    }
};

class PointerRouting : public uitest::UiFixture {
protected:
    // A square image with a recorder, its pivot at `centre`.
    Recorder& Square(const char* name, Vec2 centre, float size = 100, Transform* parent = nullptr) {
        Image& img = ui::CreateImage(parent ? *parent : canvas(), name);
        // The anchor is the parent's bottom-left corner, so on the canvas the position is the
        // screen point itself: centre (200, 200) with size 100 covers 150 to 250 both ways.
        img.rectTransform()->Place({0, 0}, {.5f, .5f}, centre, {size, size});
        // Under a parent the same numbers count from the parent's corner: centre (140, 140) in a
        // square that starts at (120, 120) would land at (260, 260). Setting the screen position
        // brings it back to the point asked for.
        if (parent) img.rectTransform()->SetScreenPosition(centre);
        auto& r = img.gameObject().AddComponent<Recorder>();
        r.log = &log;
        return r;
    }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// Back covers 100 to 300, front 200 to 300, under 120 to 180 and child 130 to 150. So (260, 260)
// picks front over back, (110, 110) is on back alone, (140, 140) is on three squares at once, and
// (170, 170) misses the child but hits its parent.
TEST_F(PointerRouting, TheTopmostElementGetsThePress) {
    Square("back", {200, 200}, 200);
    Square("front", {250, 250}, 100);  // a later sibling draws on top
    Recorder& under = Square("under", {150, 150}, 60);
    Square("child", {140, 140}, 20, &under.transform());  // a child draws over its parent
    Tap({260, 260});
    Tap({110, 110});
    Tap({140, 140});
    Tap({170, 170});
    EXPECT_EQ(log, (Log{"front:down", "front:up", "front:click",  //
                        "back:down", "back:up", "back:click",     //
                        "child:down", "child:up", "child:click",  //
                        "under:down", "under:up", "under:click"}));
    EXPECT_EQ(ui->Raycast({600, 600}), nullptr);
    EXPECT_FALSE(ui->IsOverUi({600, 600}));
}

TEST_F(PointerRouting, DragAndUpStayWithThePressedElement) {
    Recorder& a = Square("a", {200, 200});
    Square("b", {500, 200});
    Pointer(true, {200, 200});
    Pointer(true, {200, 200});  // held still: no drag
    Pointer(true, {230, 190});
    Pointer(true, {500, 200});  // over b now
    Pointer(true, {600, 600});  // over nothing
    Pointer(false, {600, 600});
    EXPECT_EQ(log, (Log{"a:down", "a:drag", "a:drag", "a:drag", "a:up"}));
    // Stops the test on a wrong count, because the checks below index up to events[4].
    ASSERT_EQ(a.events.size(), 5u);
    EXPECT_EQ(a.events[0].position, Vec2(200, 200));
    EXPECT_EQ(a.events[0].delta, Vec2(0, 0));
    // A delta counts from the position before, not from the press: (200, 200) to (230, 190) gives
    // (30, -10), and going on to (500, 200) gives (270, 10).
    EXPECT_EQ(a.events[1].delta, Vec2(30, -10));
    EXPECT_EQ(a.events[2].delta, Vec2(270, 10));
    // currentTarget follows what lies under the pointer now and is null over nothing, while
    // pressTarget stays on a for the whole press.
    EXPECT_EQ(a.events[2].currentTarget.get()->name(), "b");
    EXPECT_EQ(a.events[3].currentTarget.get(), nullptr);
    for (const PointerEventData& e : a.events) {
        EXPECT_EQ(e.pressPosition, Vec2(200, 200));
        EXPECT_EQ(e.pressTarget.get(), &a.gameObject());
    }
}

TEST_F(PointerRouting, AClickNeedsTheReleaseOnThePressedElement) {
    Square("a", {200, 200});
    Square("b", {500, 200});
    Pointer(true, {200, 200});
    Pointer(false, {500, 200});  // released on b
    EXPECT_EQ(log, (Log{"a:down", "a:up"}));
    log.clear();
    Pointer(true, {200, 200});
    Pointer(true, {500, 200});
    Pointer(false, {210, 220});  // back on a as it lets go: a move, but no drag
    // (210, 220) lies within a, which covers 150 to 250. The click depends on where the press
    // began and ended, not on the detour over b.
    EXPECT_EQ(log, (Log{"a:down", "a:drag", "a:up", "a:click"}));
    log.clear();
    Pointer(true, {600, 600});  // a press over nothing
    Pointer(false, {200, 200});
    EXPECT_EQ(log, Log{}) << "releasing over an element that was not pressed does nothing";
}

// Each square added here lies over the older ones at the same centre, so the tap after it tests
// whether the newest one stops the pointer.
TEST_F(PointerRouting, NonTargetsAndInactiveOrDisabledElementsLetThePointerThrough) {
    Square("back", {200, 200}, 200);
    Recorder& glass = Square("glass", {200, 200}, 100);
    glass.GetComponent<Image>()->raycastTarget = false;
    Tap({200, 200});
    Recorder& hidden = Square("hidden", {200, 200}, 100);
    hidden.gameObject().SetActive(false);
    Tap({200, 200});
    Recorder& off = Square("off", {200, 200}, 100);
    off.GetComponent<Image>()->SetEnabled(false);
    Tap({200, 200});
    Recorder& deaf = Square("deaf", {200, 200}, 100);
    deaf.SetEnabled(false);  // the element takes the hit but will not listen
    Tap({200, 200});
    // Four taps, but only three sets of events: the image of deaf still stops the fourth tap, so
    // it does not fall through to back.
    EXPECT_EQ(log, (Log{"back:down", "back:up", "back:click", "back:down", "back:up", "back:click", "back:down",
                        "back:up", "back:click"}));
    // An invisible image still takes the pointer.
    glass.GetComponent<Image>()->raycastTarget = true;
    glass.GetComponent<Image>()->SetAlpha(0);
    // With deaf gone, and hidden and off still passed over, glass is the topmost element left.
    deaf.gameObject().SetActive(false);
    log.clear();
    Tap({200, 200});
    EXPECT_EQ(log, (Log{"glass:down", "glass:up", "glass:click"}));
    // A disabled canvas takes nothing.
    canvasObject->GetComponent<Canvas>()->SetEnabled(false);
    log.clear();
    Tap({200, 200});
    EXPECT_EQ(log, Log{});
}

// The button sits on the background while the label lies over it and takes the hit, so the click
// has to climb from the label to its parent.
TEST_F(PointerRouting, ButtonsHearClicksOnTheirChildren) {
    Image& bg = ui::CreateImage(canvas(), "play");
    bg.rectTransform()->Place({.5f, .5f}, {.5f, .5f}, {0, 0}, {300, 100});
    Button& button = bg.gameObject().AddComponent<Button>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    // The two amounts tell the listeners apart: 11 means both ran once, while 1 or 10 would mean
    // that one was missed.
    button.onClick.AddListener([&] { clicks += 10; });
    ui::CreateText(bg.transform(), "label", "PLAY", 40);
    ASSERT_EQ(ui->Raycast({360, 640})->name(), "label");
    Tap({360, 640});
    EXPECT_EQ(clicks, 11);
    button.interactable = false;
    Tap({360, 640});
    EXPECT_EQ(clicks, 11);
    button.interactable = true;
    // A tap between two frames: down and up in one frame still click.
    engine.input().SetPointer(true, {360, 640});
    engine.input().SetPointer(false, {360, 640});
    Frame();
    // One more click adds 1 + 10 to the 11 from before.
    EXPECT_EQ(clicks, 22);
    EXPECT_FALSE(ui->pressing());
}

// Destroys its own object when clicked, and adds a handler while handling.
class SelfDestruct : public Component, public IPointerClickHandler, public IPointerDownHandler {
public:
    int clicks = 0, downs = 0;
    void OnPointerDown(PointerEventData&) override {
        ++downs;
        // The object's component list grows while the event is still being delivered. If the new
        // handler were sent this same down, it would add another in turn, without end.
        gameObject().AddComponent<SelfDestruct>();
    }
    void OnPointerClick(PointerEventData&) override {
        ++clicks;
        // The object has to outlive this call, since it is still handling the event. The test
        // below expects it to be gone once the frame ends.
        gameObject().scene().Destroy(gameObject());
    }
};

TEST_F(PointerRouting, HandlersMayChangeTheSceneWhileHandling) {
    Image& img = ui::CreateImage(canvas(), "bomb");
    auto& first = img.gameObject().AddComponent<SelfDestruct>();
    EXPECT_EQ(first.downs, 0);
    // Taken before the tap: the plain reference `first` must not be used once the object is
    // destroyed, whereas the Ref can still be asked and is then false.
    Ref<SelfDestruct> ref(first);
    Tap({360, 640});
    EXPECT_FALSE(ref) << "destroyed at the end of the frame it was clicked in";
    EXPECT_EQ(ui->Raycast({360, 640}), nullptr);
    Tap({360, 640});  // nothing there any more
}

TEST_F(PointerRouting, HigherSortingOrderCanvasesAreOnTop) {
    GameObject& popup = ui::CreateCanvas(engine.scene(), "popup");
    popup.GetComponent<Canvas>()->sortingOrder = 5;
    Square("popupPanel", {300, 300}, 200, &popup.transform());
    Square("hud", {300, 300}, 200);  // created later, but on the lower canvas
    Tap({300, 300});
    EXPECT_EQ(log, (Log{"popupPanel:down", "popupPanel:up", "popupPanel:click"}));
    // The list runs from bottom to top, so the last element is the one drawn over the others.
    std::vector<UiSystem::Element> order = ui->CollectElements();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order.back().graphic->name(), "popupPanel");
}

// The raycast finds, at every point, the topmost raycast target of the draw
// order, through nesting, plain objects without a rect, several graphics on
// one object, elements that let the pointer through and a second canvas.
TEST_F(PointerRouting, RaycastHitsTheTopmostTargetOfTheDrawOrder) {
    // Back covers 100 to 500 and mid 150 to 350. The glass, 290 to 410, sticks out of mid, so
    // there the pointer falls through to mid in one part and to back in another.
    Square("back", {300, 300}, 400);
    Recorder& mid = Square("mid", {250, 250}, 200);
    Square("midChild", {200, 200}, 80, &mid.transform());
    Recorder& glass = Square("glass", {350, 350}, 120, &mid.transform());
    glass.GetComponent<Image>()->raycastTarget = false;
    // A plain object (no rect) passes its parent's layout on to its children.
    GameObject& plain = engine.scene().CreateGameObject("plain", &mid.transform());
    Square("underPlain", {300, 180}, 60, &plain.transform());
    Recorder& twice = Square("twice", {420, 420}, 100);
    Image& second = twice.gameObject().AddComponent<Image>();  // drawn over its first image
    Square("hidden", {300, 300}, 300).gameObject().SetActive(false);
    Square("off", {100, 500}, 200).GetComponent<Image>()->SetEnabled(false);
    GameObject& popup = ui::CreateCanvas(engine.scene(), "popup");
    popup.GetComponent<Canvas>()->sortingOrder = 2;
    Square("popupPanel", {480, 150}, 80, &popup.transform());
    Frame();

    const std::vector<UiSystem::Element> order = ui->CollectElements();
    int hits = 0;
    // Steps of 20 from 0 to 720 give 37 x 37 = 1369 points. The highest square ends at y = 600, so
    // the rest of the screen needs no scan.
    for (float x = 0; x <= 720; x += 20)
        for (float y = 0; y <= 720; y += 20) {
            // The plain way to find the answer: walk the draw order from the top and keep the
            // first raycast target that contains the point. Raycast has to agree with it
            // everywhere on the grid.
            Graphic* expected = nullptr;
            for (auto it = order.rbegin(); it != order.rend() && !expected; ++it)
                if (it->graphic->raycastTarget && it->graphic->HitTest({x, y}, it->layout)) expected = it->graphic;
            ASSERT_EQ(ui->Raycast({x, y}), expected) << "at " << x << ", " << y;
            hits += expected ? 1 : 0;
        }
    // Keeps the loop from passing with nothing but misses on both sides. Back alone covers 21 x 21
    // = 441 grid points.
    EXPECT_GT(hits, 100);
    EXPECT_EQ(ui->Raycast({200, 200})->name(), "midChild");
    EXPECT_EQ(ui->Raycast({300, 180})->name(), "underPlain");
    EXPECT_EQ(ui->Raycast({350, 350})->name(), "mid") << "the glass lets the pointer through";
    // Compared by address, because both images sit on one object and share its name.
    EXPECT_EQ(ui->Raycast({420, 420}), &second);
    EXPECT_EQ(ui->Raycast({480, 150})->name(), "popupPanel");
    // The disabled square covers this point, so the hit goes to back. It is the very corner of
    // back, so a rect's edge counts as inside.
    EXPECT_EQ(ui->Raycast({100, 500})->name(), "back");
}

}  // namespace
