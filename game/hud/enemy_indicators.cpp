#include "game/hud/enemy_indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"

using namespace engine;

namespace Kestrelbay::UI {

namespace {
constexpr float kBorder = 70;
}

void EnemyIndicatorItem::UpdateValue(const Color& color, const std::string& name) {
    if (_arrowImage) _arrowImage->SetColor(color);
    if (!_enemyName) return;
    _enemyName->SetColor(color);
    if (_enemyName->text() != name) {
        _enemyName->SetText(name);
        _enemyName->FitSizeToText();
    }
    // Which way the name reads shows only in the picture.
    if (Engine::Current().renderEnabled()) KeepNameLevel();
}

void EnemyIndicatorItem::KeepNameLevel() {
    RectTransform* rt = _enemyName->rectTransform();
    if (!rt || &_enemyName->transform() == &transform()) return;
    Transform& nameTransform = _enemyName->transform();
    RectTransform* arrowRt = _arrowImage ? _arrowImage->rectTransform() : nullptr;
    const Quat turn = transform().localRotation();
    const Vec2 nameSize = rt->sizeDelta;
    const float arrowHeight = arrowRt ? arrowRt->sizeDelta.y : 0;
    // An arrow that has not turned or changed size since the last frame
    // leaves its name where this put it.
    const bool same = placed_ && turn == placedFor_.turn && nameSize == placedFor_.nameSize &&
                      arrowHeight == placedFor_.arrowHeight && nameGap == placedFor_.gap &&
                      nameTransform.localRotation() == placedFor_.nameTurn && rt->anchorMin == Vec2(0.5f) &&
                      rt->anchorMax == Vec2(0.5f) && rt->anchoredPosition == placedFor_.namePosition;
    if (same) return;
    // The name reads level on the screen and sits behind the arrow's tail,
    // on the side of the screen's middle, clear of the arrow whichever way
    // it points.
    const Vec3 right = turn * math::kRight;
    const float a = std::atan2(right.y, right.x);
    nameTransform.SetLocalRotation(math::Euler(0, 0, -a * math::kRad2Deg));
    const Vec2 back(std::sin(a), -std::cos(a));  // the tail's direction on the screen
    const Vec2 half = nameSize * 0.5f;
    const float arrowHalf = arrowHeight * 0.5f;
    const float reach = arrowHalf + nameGap + std::abs(back.x) * half.x + std::abs(back.y) * half.y;
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->anchoredPosition = {0, -reach};
    placed_ = true;
    placedFor_ = {turn, nameSize, arrowHeight, nameGap, nameTransform.localRotation(), rt->anchoredPosition};
}

IndicatorPlacement PlaceIndicator(const Vec3& s, float width, float height) {
    IndicatorPlacement out;
    // A point on the camera's plane has no side to point to.
    if (std::abs(s.z) <= 8 * std::numeric_limits<float>::denorm_min()) return out;
    const Vec2 c(width / 1.1f, height / 1.1f);
    Vec2 d(s.x - c.x, s.y - c.y);
    Vec2 p;
    if (s.z < 0) d = -d;  // behind the camera the projection is mirrored
    if (s.z > 0 && s.x >= 0 && s.x <= width && s.y >= 0 && s.y <= height) {
        out.kind = IndicatorPlacement::Kind::Hidden;
        p = {s.x, s.y};
    } else {
        out.kind = IndicatorPlacement::Kind::Shown;
        out.direction = d;
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        Vec2 n = len > 0 ? d / len : Vec2(0);
        if (n.x == 0) n.x = 0.01f;
        if (n.y == 0) n.y = 0.01f;
        const Vec2 a = n * (c.x / std::abs(n.x));
        const Vec2 b = n * (c.y / std::abs(n.y));
        p = c + (glm::dot(a, a) < glm::dot(b, b) ? a : b);
    }
    // On a screen narrower than two borders the arrow stays in the middle.
    auto clamp = [](float v, float lo, float hi) {
        return lo <= hi ? std::clamp(v, lo, hi) : (lo + hi) * 0.5f;
    };
    out.position = {clamp(p.x, kBorder, width - kBorder), clamp(p.y, kBorder, height - kBorder)};
    return out;
}

void EnemyIndicatorController::Start() {
    _cam = Camera::main();
}

void EnemyIndicatorController::CalculatePos(const Transform& enemy, Transform& arrow) {
    if (!_cam) return;
    FrameView view{_cam->projection(), Engine::Current().renderEnabled()};
    Place(view, enemy, arrow);
}

namespace {
// A turn about the screen's normal: what Euler(0, 0, degrees) gives, with
// one sine and cosine instead of three.
Quat Roll(float degrees) {
    const float h = degrees * math::kDeg2Rad * 0.5f;
    return Quat(std::cos(h), 0, 0, std::sin(h));
}
}  // namespace

IndicatorPlacement::Kind EnemyIndicatorController::Place(FrameView& view, const Transform& enemy, Transform& arrow) {
    const IndicatorPlacement at =
        PlaceIndicator(view.camera.WorldToScreenPoint(enemy.position()), view.camera.width, view.camera.height);
    if (at.kind == IndicatorPlacement::Kind::Keep) return at.kind;
    GameObject& obj = arrow.gameObject();
    if (at.kind == IndicatorPlacement::Kind::Hidden) {
        obj.SetActive(false);
    } else {
        obj.SetActive(true);
        // The turn about the screen's normal that brings the up axis onto d;
        // d straight down turns half a circle about that normal too. Which
        // way an arrow points shows only in the picture: frames that draw
        // nothing leave it.
        const Vec2 d = at.direction;
        if (d != Vec2(0) && view.drawing)
            arrow.SetLocalRotation(Roll(std::atan2(-d.x, d.y) * math::kRad2Deg));
    }
    if (auto* rt = obj.GetComponent<RectTransform>()) {
        if (rt->rootCanvas()) return at.kind;  // a root canvas always covers the screen
        // The arrows share one layer: its layout is worked out once a frame.
        const Transform* parent = arrow.parent();
        if (!view.hasLayout || view.layoutOf != parent) {
            view.layout = rt->parentLayout();
            view.layoutOf = parent;
            view.hasLayout = true;
        }
        rt->SetScreenPositionIn(view.layout, at.position);
    } else {
        arrow.SetPosition({at.position.x, at.position.y, 0});
    }
    return at.kind;
}

void EnemyIndicatorController::SetEnemyIndicators() {
    // The arrows show only in the picture, and nothing else reads them: a
    // frame that draws nothing leaves them, and the next drawn frame sets
    // every one of them from that frame's roster and camera.
    if (!Engine::Current().renderEnabled()) return;
    // Every arrow is hidden, then the roster's are shown and placed. Each
    // arrow is switched once, to where it ends up, rather than off and on
    // again every frame: an arrow placed on screen hides, one whose enemy
    // has no depth stays shown.
    static const std::vector<Ref<EnemyMovement>> kNoEnemies;
    const auto& enemies =
        Gameplay::EnemyContainer::Instance ? Gameplay::EnemyContainer::Instance->Enemies() : kNoEnemies;
    std::optional<FrameView> view;
    if (_cam) view.emplace(FrameView{_cam->projection(), Engine::Current().renderEnabled()});
    for (std::size_t i = 0; i < _arrows.size(); ++i) {
        EnemyIndicatorItem* arrow = _arrows[i].get();
        if (!arrow) continue;
        EnemyMovement* enemy = i < enemies.size() ? enemies[i].get() : nullptr;
        if (!enemy) {
            arrow->gameObject().SetActive(false);
            continue;
        }
        if (!view || Place(*view, enemy->transform(), arrow->transform()) == IndicatorPlacement::Kind::Keep)
            arrow->gameObject().SetActive(true);
        arrow->UpdateValue(enemy->Color(), enemy->gameObject().name());
    }
}

}  // namespace Kestrelbay::UI
