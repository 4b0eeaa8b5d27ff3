/*
 * Checks how anchors, pivot, position and size become a rect on the screen, which the cases take
 * to be 720 x 1280 with y counting up. Each test builds elements under the fixture's canvas with
 * Element, sets their fields or calls Place, Stretch or the offset setters, and compares
 * screenRect with corners worked out by hand. Later tests add nesting, scale, rotation, a resized
 * screen and a scaled canvas, and go the other way, from a screen point to a position. The rects
 * are read straight after a change, with no frame run in between.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.h"

using namespace engine;
using uitest::ExpectRect;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RectLayout : public uitest::UiFixture {};

// The rows of the table fill these fields by position. Most of them are Vec2, so two values in the
// wrong order would still compile.
struct LayoutCase {
    const char* what;
    // The size is the parent's size times the anchor span, plus sizeDelta. The pivot lands at the
    // same fraction of the anchor span, plus anchoredPosition. For "stretched, off centre" the
    // width is 720 - 40 = 680 and the pivot, at the left edge, sits at 0 + 30, so the rect runs
    // from 30 to 710.
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Vec2 min, max;  // expected on a 720 x 1280 screen
};

TEST_F(RectLayout, PlacesElementsOnTheScreenByAnchorsPivotAndOffsets) {
    const LayoutCase cases[] = {
        {"centred point", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {310, 615}, {410, 665}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20}, {110, 70}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {610, 1210}, {710, 1260}},
        {"pivot bottom-right at centre", {.5f, .5f}, {.5f, .5f}, {1, 0}, {0, 0}, {100, 50}, {260, 640}, {360, 690}},
        {"pivot moves with the position", {.5f, .5f}, {.5f, .5f}, {0, 1}, {5, -5}, {100, 50}, {365, 585}, {465, 635}},
        {"stretched full screen", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {0, 0}, {720, 1280}},
        {"stretched with insets", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -40}, {10, 20}, {710, 1260}},
        {"stretched, off centre", {0, 0}, {1, 1}, {0, 0}, {30, 0}, {-40, 0}, {30, 0}, {710, 1280}},
        {"top bar", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 100}, {0, 1180}, {720, 1280}},
        {"right half", {.5f, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {360, 0}, {720, 1280}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new element for each row, so no field is left over from the row before.
        RectTransform& rt = Element(c.what);
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.anchoredPosition;
        rt.sizeDelta = c.sizeDelta;
        ExpectRect(rt.screenRect(), c.min, c.max);
        EXPECT_NEAR(rt.size().x, c.max.x - c.min.x, 1e-3);
        EXPECT_NEAR(rt.size().y, c.max.y - c.min.y, 1e-3);
        // The pivot sits where the pivot fraction of the rect says.
        Vec2 pivotAt = c.min + (c.max - c.min) * c.pivot;
        // For "pivot bottom-right at centre" that is 260 + 100 * 1 = 360 across and 640 + 50 * 0 =
        // 640 up, the middle of the screen.
        EXPECT_NEAR(rt.screenPosition().x, pivotAt.x, 1e-3);
        EXPECT_NEAR(rt.screenPosition().y, pivotAt.y, 1e-3);
    }
}

TEST_F(RectLayout, OffsetsMoveOneCornerAndKeepTheOther) {
    // A progress bar: a 400 x 40 frame with a fill stretched inside it.
    RectTransform& frame = Element("frame");
    // Centred on (360, 640), the frame runs from (160, 620) to (560, 660). The fill's expected
    // corners below all follow from these.
    frame.Place({.5f, .5f}, {.5f, .5f}, {0, 0}, {400, 40});
    RectTransform& fill = Element("fill", &frame.transform());
    fill.pivot = {0.3f, 0.8f};  // any pivot: the offsets must not care
    fill.Stretch({2, 2}, {-2, -2});
    ExpectRect(fill.screenRect(), {162, 622}, {558, 658});

    struct Step {
        float progress;
        float right;  // expected screen x of the fill's right edge
    };
    // The right edge is 560 - (1 - progress) * 400, so 0.25 gives 560 - 300 = 260. At 0 the right
    // edge meets the left one at 160 and the fill has no width.
    for (Step s : {Step{0.f, 160.f}, Step{0.25f, 260.f}, Step{0.5f, 360.f}, Step{1.f, 560.f}}) {
        SCOPED_TRACE(s.progress);
        fill.SetOffsetMin({0, 0});
        fill.SetOffsetMax({-(1 - s.progress) * 400, 0});
        // Read after SetOffsetMax, so this shows that moving the top-right corner left the
        // bottom-left one alone.
        EXPECT_NEAR(fill.offsetMin().x, 0, 1e-3);
        EXPECT_NEAR(fill.offsetMin().y, 0, 1e-3);
        EXPECT_NEAR(fill.offsetMax().x, -(1 - s.progress) * 400, 1e-3);
        ExpectRect(fill.screenRect(), {160, 620}, {s.right, 660});
    }
    // Offsets read back what the fields hold.
    RectTransform& p = Element("point");
    p.Place({0, 0}, {.25f, .5f}, {100, 100}, {40, 20});
    // The corner lies a pivot's share of the size below the position: 100 - 0.25 * 40 = 90 and 100
    // - 0.5 * 20 = 90. Adding the size gives (130, 110).
    EXPECT_EQ(p.offsetMin(), Vec2(90, 90));
    EXPECT_EQ(p.offsetMax(), Vec2(130, 110));
}

TEST_F(RectLayout, NestedElementsFollowTheirParentsScaleAndRotation) {
    RectTransform& panel = Element("panel");
    panel.Place({0, 0}, {0, 0}, {100, 200}, {300, 200});
    RectTransform& badge = Element("badge", &panel.transform());
    // Anchor and pivot are both the top-right corner, so the badge fills the last 50 x 50 of the
    // panel, which ends at (400, 400).
    badge.Place({1, 1}, {1, 1}, {0, 0}, {50, 50});
    ExpectRect(badge.screenRect(), {350, 350}, {400, 400});
    RectTransform& inner = Element("inner", &badge.transform());
    inner.Stretch({5, 5}, {-5, -5});
    ExpectRect(inner.screenRect(), {355, 355}, {395, 395});

    // A plain object in between passes its parent's rect on.
    GameObject& group = engine.scene().CreateGameObject("group", &panel.transform());
    RectTransform& through = Element("through", &group.transform());
    through.Stretch();
    ExpectRect(through.screenRect(), {100, 200}, {400, 400});

    // Scale about the pivot, children with it.
    panel.transform().SetLocalScale({2, 0.5f, 1});
    // The pivot is the bottom-left corner, so (100, 200) stays put while the size goes from 300 x
    // 200 to 600 x 100. The badge becomes 100 x 25 and keeps to the panel's top-right corner.
    ExpectRect(panel.screenRect(), {100, 200}, {700, 300});
    ExpectRect(badge.screenRect(), {600, 275}, {700, 300});

    // A quarter turn counter-clockwise: the rect's +x points up the screen.
    panel.transform().SetLocalScale({1, 1, 1});
    RectTransform& arrow = Element("arrow");
    arrow.Place({.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 20});
    arrow.SetRotationZ(90);
    EXPECT_NEAR(arrow.rotationZ(), 90, 1e-3);
    // For a turned element this is the upright box around it: 100 x 20 about (360, 640) becomes 20
    // wide and 100 high.
    ExpectRect(arrow.screenRect(), {350, 590}, {370, 690}, 1e-2f);
    // Points given to toScreen count from the pivot, so (50, 0) is the middle of the arrow's
    // right-hand end.
    Vec2 tip = arrow.layout().toScreen.Apply({50, 0});
    EXPECT_NEAR(tip.x, 360, 1e-2);
    EXPECT_NEAR(tip.y, 690, 1e-2);
    EXPECT_TRUE(arrow.ContainsScreenPoint({360, 680}));
    EXPECT_FALSE(arrow.ContainsScreenPoint({400, 640})) << "outside the turned rect, inside the unturned one";
    // Scaled to nothing: it contains no point at all.
    arrow.transform().SetLocalScale(Vec3(0));
    // The point asked about is the pivot itself, where the whole rect has shrunk to. A scale of
    // zero cannot be undone to get a local point, so this case needs an answer of its own.
    EXPECT_FALSE(arrow.ContainsScreenPoint({360, 640}));
}

TEST_F(RectLayout, FollowsTheScreenWhenItIsResized) {
    RectTransform& bar = Element("bar");
    bar.SetAnchors({0, 1}, {1, 1});
    bar.pivot = {.5f, 1};
    bar.sizeDelta = {0, 100};
    RectTransform& corner = Element("corner");
    corner.Place({1, 0}, {1, 0}, {-10, 10}, {50, 50});
    RectTransform& child = Element("child", &bar.transform());
    child.Stretch();

    ExpectRect(bar.screenRect(), {0, 1180}, {720, 1280});
    Screen::SetSize(1920, 1080);
    ExpectRect(bar.screenRect(), {0, 980}, {1920, 1080});
    // Tied to the bottom-right corner, it keeps its 10 pixel gap: its right edge is at 1920 - 10 =
    // 1910.
    ExpectRect(corner.screenRect(), {1860, 10}, {1910, 60});
    ExpectRect(child.screenRect(), {0, 980}, {1920, 1080});
    // A root canvas covers the screen whatever its own fields say.
    ExpectRect(canvasObject->GetComponent<RectTransform>()->screenRect(), {0, 0}, {1920, 1080});
}

TEST_F(RectLayout, CanvasScaleMapsCanvasUnitsToPixels) {
    Canvas& c = *canvasObject->GetComponent<Canvas>();
    RectTransform& box = Element("box");
    box.Place({0, 0}, {0, 0}, {10, 10}, {100, 100});
    c.scaleFactor = 2;
    // Position and size both scale: 10 to 110 in canvas units becomes 20 to 220 in pixels.
    ExpectRect(box.screenRect(), {20, 20}, {220, 220});
    // Back to 1, so the 2 expected below can only come from the reference resolution.
    c.scaleFactor = 1;
    c.referenceResolution = {360, 640};  // the screen is exactly twice that
    EXPECT_NEAR(c.effectiveScaleFactor(), 2, 1e-5);
    Screen::SetSize(720, 640);  // width says 2, height says 1
    c.matchWidthOrHeight = 0.5f;
    // Halfway between the two is the geometric mean, sqrt(2 * 1), about 1.41, and not the plain
    // average of 1.5.
    EXPECT_NEAR(c.effectiveScaleFactor(), std::sqrt(2.f), 1e-4);
    RectTransform& full = Element("full");
    full.Stretch();
    // The canvas is now about 509 x 453 units in size, yet stretching over it still has to fill
    // the screen exactly.
    ExpectRect(full.screenRect(), {0, 0}, {720, 640}, 1e-2f);
}

// Anchors, pivot, offset, panel scale and canvas scale are all set to uneven values, so leaving
// any one of them out of the sum shows up as a wrong position.
TEST_F(RectLayout, SetScreenPositionPutsThePivotUnderAScreenPoint) {
    RectTransform& panel = Element("panel");
    panel.Place({.2f, .3f}, {0, 0}, {15, -25}, {300, 300});
    panel.transform().SetLocalScale({1.5f, 1.5f, 1});
    canvasObject->GetComponent<Canvas>()->scaleFactor = 1.25f;
    RectTransform& stick = Element("stick", &panel.transform());
    stick.Place({1, 0}, {.5f, .5f}, {0, 0}, {80, 80});
    // The panel covers about (163, 353) to (725, 915), so all three points lie outside it: the
    // position is not held within the parent.
    for (Vec2 at : {Vec2(100, 200), Vec2(650, 1200), Vec2(0, 0)}) {
        stick.SetScreenPosition(at);
        EXPECT_NEAR(stick.screenPosition().x, at.x, 1e-2);
        EXPECT_NEAR(stick.screenPosition().y, at.y, 1e-2);
        // Local points count from the pivot, which is now at `at`. One local unit is 1.5 * 1.25 =
        // 1.875 pixels, so 10 pixels to the right come to about 5.33 units.
        Vec2 local = stick.ScreenToLocal(at + Vec2(10, 0));
        EXPECT_NEAR(local.x, 10 / (1.5f * 1.25f), 1e-3);
        EXPECT_NEAR(local.y, 0, 1e-3);
    }
}

}  // namespace
