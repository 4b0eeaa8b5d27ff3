#pragma once
// Screen-space layout: canvases and rect transforms, in pixels.
//
// A Canvas marks the root of a piece of on-screen UI. Its rect is the whole
// screen (in canvas units: pixels unless a scale factor or a reference
// resolution says otherwise). Every element under it carries a
// RectTransform that places it inside its parent's rect:
//
//   anchorMin/anchorMax  fractions of the parent rect (equal: a point anchor;
//                        apart: the element stretches with the parent)
//   pivot                fraction of the element's own rect it is placed and
//                        rotated by
//   anchoredPosition     the pivot's offset from the anchor reference point
//   sizeDelta            the size beyond the anchors' span (the plain size
//                        for a point anchor)
//   offsetMin/offsetMax  the rect's bottom-left / top-right corners relative
//                        to the anchor corners (left, bottom and -right,
//                        -top): a progress bar fills by moving offsetMax.x
//
// Scale and rotation come from the object's Transform: localScale x/y, and
// the rotation about z (positive turns counter-clockwise on the screen; see
// SetRotationZ). Its position is not used: UI objects are placed by the
// fields above.
//
// Layout is computed when asked, from the current screen size, so a resize
// is picked up by the next query with nothing to invalidate.
//
// Draw order follows the hierarchy: a parent draws before its children, a
// later sibling on top of an earlier one; canvases by sortingOrder, then in
// creation order.

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class GameObject;

// An axis-aligned rectangle.
struct Rect {
    Vec2 min{0, 0}, max{0, 0};

    Vec2 size() const { return max - min; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 center() const { return (min + max) * 0.5f; }
    // Edges included.
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// p -> x * p.x + y * p.y + t.
struct Affine2 {
    Vec2 x{1, 0}, y{0, 1}, t{0, 0};

    Vec2 Apply(Vec2 p) const { return x * p.x + y * p.y + t; }
    Vec2 ApplyVector(Vec2 v) const { return x * v.x + y * v.y; }
    float Determinant() const { return x.x * y.y - y.x * x.y; }
    // Area scale's square root: how many screen pixels one local unit is.
    float UniformScale() const;
    // A degenerate transform (zero scale) inverts to all zeros.
    Affine2 Inverse() const;
    static Affine2 Translation(Vec2 t) { return {{1, 0}, {0, 1}, t}; }
    static Affine2 Scaling(Vec2 s) { return {{s.x, 0}, {0, s.y}, {0, 0}}; }
    friend Affine2 operator*(const Affine2& a, const Affine2& b) {
        return {a.ApplyVector(b.x), a.ApplyVector(b.y), a.Apply(b.t)};
    }
};

// Where an element sits: its rect in its own local units (the pivot is the
// origin), and the map from those units to screen pixels.
struct UiLayout {
    Rect rect;
    Affine2 toScreen;

    // Screen corners: bottom-left, bottom-right, top-right, top-left.
    void ScreenCorners(Vec2 out[4]) const;
    // Axis-aligned bounds of the screen corners.
    Rect ScreenBounds() const;
    // Inside the (possibly rotated) rect.
    bool ContainsScreenPoint(Vec2 screen) const;
};

// How a canvas with a reference resolution scales to the screen.
enum class ScreenMatchMode {
    // The geometric blend of width / ref.x and height / ref.y, weighted by
    // matchWidthOrHeight (0: width, 1: height).
    MatchWidthOrHeight,
    // The smaller of the two: the canvas is never smaller than the reference
    // on either side, so a layout made for the reference fits every screen.
    Expand,
    // The larger of the two: the canvas never exceeds the reference.
    Shrink,
};

class Canvas : public Component {
public:
    // Canvas units per screen pixel are 1 / scaleFactor. With a reference
    // resolution set (both sides > 0) the factor follows the screen instead,
    // as screenMatchMode says.
    float scaleFactor = 1.f;
    Vec2 referenceResolution{0, 0};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.f;
    // The reference turns on its side when the screen's orientation differs
    // from its own (a phone held sideways).
    bool referenceFollowsOrientation = false;
    // Higher draws on top of lower; ties in creation order.
    int sortingOrder = 0;

    // Enabled canvases on active objects of a scene, in creation order.
    static std::vector<Canvas*> AllEnabled(const Scene& scene);

    float effectiveScaleFactor() const;
    // The reference resolution for the screen as it is now.
    Vec2 effectiveReferenceResolution() const;
    // The full screen in canvas units.
    UiLayout layout() const;
    // No enabled canvas above it.
    bool isRootCanvas() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    Vec2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vec2 offsetMax() const { return anchoredPosition + sizeDelta * (Vec2(1) - pivot); }
    // Moves one corner, keeping the other where it is.
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);

    // Conveniences.
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fills the parent, inset by the offsets (left/bottom, -right/-top).
    void Stretch(Vec2 offMin = {0, 0}, Vec2 offMax = {0, 0});
    // A fixed-size element at one anchor point of the parent.
    void Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);

    // The object's Transform: rotation about z, in degrees, positive
    // counter-clockwise on the screen; scale x/y.
    void SetRotationZ(float degrees);
    float rotationZ() const;

    // Own rect (pivot at the origin) in local units.
    Rect rect() const { return layout().rect; }
    Vec2 size() const { return rect().size(); }
    // Computed now, from the parent's layout or the screen. A canvas at the
    // root ignores its own fields and covers the screen.
    UiLayout layout() const;
    // The same, given the parent's layout (used when walking a tree).
    UiLayout LayoutIn(const UiLayout& parent) const;
    // The layout this element is placed in.
    UiLayout parentLayout() const;

    Rect screenRect() const { return layout().ScreenBounds(); }
    // Where the pivot is on the screen.
    Vec2 screenPosition() const { return layout().toScreen.t; }
    // Moves anchoredPosition so the pivot lands on a screen point (a stick
    // jumping under the finger, an arrow pinned to a screen border).
    void SetScreenPosition(Vec2 screen);
    // The same for an element that is not a root canvas, given the layout
    // it is placed in (parentLayout()), for placing many siblings at once.
    void SetScreenPositionIn(const UiLayout& parentLayout, Vec2 screen);
    // A canvas on this object that is a root canvas (its layout is the
    // screen's), or null.
    Canvas* rootCanvas() const;
    bool ContainsScreenPoint(Vec2 screen) const { return layout().ContainsScreenPoint(screen); }
    // A screen point in this element's local units (pivot at the origin).
    Vec2 ScreenToLocal(Vec2 screen) const { return layout().toScreen.Inverse().Apply(screen); }

    // The anchor reference point in the parent's local units.
    static Vec2 AnchorReference(const Rect& parentRect, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot);
};

// The layout an object's children are placed in: its RectTransform, its
// root canvas, or (passing through plain objects) its parent's, up to the
// screen.
UiLayout ChildLayoutOf(const GameObject& obj);

}  // namespace engine
