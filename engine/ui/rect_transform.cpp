/*
 * Turns anchors, pivots and object transforms into rectangles and maps to screen pixels. A layout
 * query climbs the hierarchy, since layout() asks parentLayout(), which asks ChildLayoutOf() on
 * the parent object, until a root canvas or the bare screen ends the climb; LayoutIn() then builds
 * each level on the way back. No layout is stored, so each query repeats the climb. The one piece
 * of shared state is the registry of canvases, kept by OnEnable and OnDisable.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/camera.h"
#include "engine/scene/game_object.h"
#include "engine/ui/enabled_registry.h"

namespace engine {

namespace {

// Compared with determinants, which are area scales, so the limit is a uniform scale of about
// 1e-6.
constexpr float kDegenerate = 1e-12f;

ui_detail::EnabledRegistry<Canvas>& Canvases() {
    static ui_detail::EnabledRegistry<Canvas> r;
    return r;
}

UiLayout ScreenLayout() {
    UiLayout l;
    l.rect = {{0, 0}, {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}};
    return l;
}

// Asked for every element of every layout: walks the components in place
// rather than listing them.
bool HasEnabledCanvas(const GameObject& obj) {
    for (const auto& comp : obj.components())
        if (auto* c = detail::ComponentCast<Canvas>(comp.get()); c && !c->destroyMarked() && c->enabled()) return true;
    return false;
}

// Null for an enabled canvas nested under another one; such an object is then laid out by its own
// RectTransform fields.
Canvas* RootCanvasOn(const GameObject& obj) {
    for (const auto& comp : obj.components())
        if (auto* c = detail::ComponentCast<Canvas>(comp.get());
            c && !c->destroyMarked() && c->enabled() && c->isRootCanvas())
            return c;
    return nullptr;
}

}  // namespace

// ---- Affine2 / UiLayout ----

float Affine2::UniformScale() const { return std::sqrt(std::abs(Determinant())); }

Affine2 Affine2::Inverse() const {
    float det = Determinant();
    if (std::abs(det) < kDegenerate) return {{0, 0}, {0, 0}, {0, 0}};
    Affine2 inv;
    inv.x = Vec2(y.y, -x.y) / det;
    inv.y = Vec2(-y.x, x.x) / det;
    // The offset has to go through the inverted axes too. With scale 2 and t = (10, 0), the axes
    // become 0.5 and t becomes (-5, 0), so the point (10, 0) maps back to 0.
    inv.t = -(inv.x * t.x + inv.y * t.y);
    return inv;
}

void UiLayout::ScreenCorners(Vec2 out[4]) const {
    out[0] = toScreen.Apply(rect.min);
    out[1] = toScreen.Apply({rect.max.x, rect.min.y});
    out[2] = toScreen.Apply(rect.max);
    out[3] = toScreen.Apply({rect.min.x, rect.max.y});
}

Rect UiLayout::ScreenBounds() const {
    Vec2 c[4];
    ScreenCorners(c);
    // Starts from a real corner, not a zero rect, which would pull the screen origin into the
    // bounds.
    Rect r{c[0], c[0]};
    for (int i = 1; i < 4; ++i) {
        r.min = glm::min(r.min, c[i]);
        r.max = glm::max(r.max, c[i]);
    }
    return r;
}

bool UiLayout::ContainsScreenPoint(Vec2 screen) const {
    // Inverse() would be all zeros here and send every screen point to the pivot, which usually
    // lies inside the rect, so the element would seem hit everywhere.
    if (std::abs(toScreen.Determinant()) < kDegenerate) return false;  // scaled to nothing
    return rect.Contains(toScreen.Inverse().Apply(screen));
}

// ---- Canvas ----

std::vector<Canvas*> Canvas::AllEnabled(const Scene& scene) { return Canvases().In(scene); }
void Canvas::OnEnable() { Canvases().Add(*this); }
void Canvas::OnDisable() { Canvases().Remove(*this); }

Vec2 Canvas::effectiveReferenceResolution() const {
    Vec2 ref = referenceResolution;
    const bool screenWide = Screen::width() > Screen::height();
    // A 1920 by 1080 reference becomes 1080 by 1920 on a portrait screen. A square screen counts
    // as portrait.
    if (referenceFollowsOrientation && (ref.x > ref.y) != screenWide && ref.x != ref.y) ref = {ref.y, ref.x};
    return ref;
}

float Canvas::effectiveScaleFactor() const {
    float s = scaleFactor;
    const Vec2 ref = effectiveReferenceResolution();
    if (ref.x > 0 && ref.y > 0) {
        const float sw = static_cast<float>(Screen::width()) / ref.x;
        const float sh = static_cast<float>(Screen::height()) / ref.y;
        switch (screenMatchMode) {
            case ScreenMatchMode::Expand: s = std::min(sw, sh); break;
            case ScreenMatchMode::Shrink: s = std::max(sw, sh); break;
            case ScreenMatchMode::MatchWidthOrHeight:
                // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at weight 0.5 give 1,
                // where a plain average gives 1.25.
                s = std::exp2(math::Lerp(std::log2(sw), std::log2(sh), math::Clamp01(matchWidthOrHeight)));
                break;
        }
    }
    // A scaleFactor of 0, or a zero-sized screen, can leave s at zero, infinite or NaN. Falling
    // back to 1 keeps the division in layout() valid.
    return std::isfinite(s) && s > 1e-4f ? s : 1.f;
}

UiLayout Canvas::layout() const {
    float s = effectiveScaleFactor();
    UiLayout l;
    l.rect = {{0, 0}, Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())) / s};
    l.toScreen = Affine2::Scaling({s, s});
    return l;
}

bool Canvas::isRootCanvas() const {
    for (const Transform* p = transform().parent(); p; p = p->parent())
        if (HasEnabledCanvas(p->gameObject())) return false;
    return true;
}

// ---- RectTransform ----

void RectTransform::SetOffsetMin(Vec2 v) {
    // The size shrinks by the move and the pivot takes its share, so offsetMax() stays put. With
    // pivot 0.5, size 100 and position 0, moving the corner from -50 to -30 gives size 80 and
    // position 10; the other corner is still at 50.
    Vec2 offset = v - offsetMin();
    sizeDelta -= offset;
    anchoredPosition += offset * (Vec2(1) - pivot);
}

void RectTransform::SetOffsetMax(Vec2 v) {
    Vec2 offset = v - offsetMax();
    sizeDelta += offset;
    anchoredPosition += offset * pivot;
}

void RectTransform::Stretch(Vec2 offMin, Vec2 offMax) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = offMax - offMin;
    // Uses the pivot as it is now, so set the pivot before calling this.
    anchoredPosition = offMin + sizeDelta * pivot;
}

void RectTransform::Place(Vec2 anchor, Vec2 pivot_, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = anchor;
    pivot = pivot_;
    anchoredPosition = position;
    sizeDelta = size;
}

void RectTransform::SetRotationZ(float degrees) { transform().SetLocalRotation(math::Euler(0, 0, degrees)); }

// Measured from where the local x axis points, so the result lies within -180 to 180: 270 degrees
// reads back as -90.
float RectTransform::rotationZ() const {
    Vec3 x = transform().localRotation() * math::kRight;
    return std::atan2(x.y, x.x) * math::kRad2Deg;
}

Vec2 RectTransform::AnchorReference(const Rect& parentRect, Vec2 aMin, Vec2 aMax, Vec2 pivot) {
    return parentRect.min + parentRect.size() * (aMin + (aMax - aMin) * pivot);
}

UiLayout RectTransform::LayoutIn(const UiLayout& parent) const {
    // In a parent 200 wide, anchors 0.25 and 0.75 with sizeDelta -20 give 200 * 0.5 - 20 = 80.
    Vec2 size = parent.rect.size() * (anchorMax - anchorMin) + sizeDelta;
    Vec2 pivotAt = AnchorReference(parent.rect, anchorMin, anchorMax, pivot) + anchoredPosition;

    const Transform& t = transform();
    Quat q = t.localRotation();
    Vec3 s = t.localScale();
    // Only x and y of the turned axes are kept, so a tilt about x or y shows as foreshortening.
    Vec3 ex = q * math::kRight, ey = q * math::kUp;
    Affine2 local{Vec2(ex.x, ex.y) * s.x, Vec2(ey.x, ey.y) * s.y, pivotAt};

    UiLayout l;
    // The pivot is the local origin, which is what makes rotation and scale act about it.
    l.rect = {-size * pivot, size * (Vec2(1) - pivot)};
    l.toScreen = parent.toScreen * local;
    return l;
}

UiLayout RectTransform::parentLayout() const {
    const Transform* p = transform().parent();
    return p ? ChildLayoutOf(p->gameObject()) : ScreenLayout();
}

UiLayout RectTransform::layout() const {
    // Must come before the parent is asked: this is where the climb stops for a root canvas.
    if (Canvas* c = RootCanvasOn(gameObject())) return c->layout();
    return LayoutIn(parentLayout());
}

void RectTransform::SetScreenPosition(Vec2 screen) {
    if (RootCanvasOn(gameObject())) return;  // a root canvas always covers the screen
    SetScreenPositionIn(parentLayout(), screen);
}

void RectTransform::SetScreenPositionIn(const UiLayout& p, Vec2 screen) {
    if (std::abs(p.toScreen.Determinant()) < kDegenerate) return;
    Vec2 local = p.toScreen.Inverse().Apply(screen);
    // Undoes the pivotAt sum in LayoutIn(), so the next layout puts the pivot on the given point.
    anchoredPosition = local - AnchorReference(p.rect, anchorMin, anchorMax, pivot);
}

Canvas* RectTransform::rootCanvas() const { return RootCanvasOn(gameObject()); }

UiLayout ChildLayoutOf(const GameObject& obj) {
    // Checked first because layout() handles a root canvas itself. A plain object is passed
    // through, and its own scale and rotation add nothing.
    if (auto* rt = obj.GetComponent<RectTransform>()) return rt->layout();
    if (Canvas* c = RootCanvasOn(obj)) return c->layout();
    const Transform* p = obj.transform().parent();
    return p ? ChildLayoutOf(p->gameObject()) : ScreenLayout();
}

}  // namespace engine
