#include "game/hud/enemy_indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/camera.h"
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
    KeepNameLevel();
}

void EnemyIndicatorItem::KeepNameLevel() {
    RectTransform* rt = _enemyName->rectTransform();
    if (!rt || &_enemyName->transform() == &transform()) return;
    // The name reads level on the screen and sits behind the arrow's tail,
    // on the side of the screen's middle, clear of the arrow whichever way
    // it points.
    const Vec3 right = transform().localRotation() * math::kRight;
    const float a = std::atan2(right.y, right.x);
    _enemyName->transform().SetLocalRotation(math::Euler(0, 0, -a * math::kRad2Deg));
    const Vec2 back(std::sin(a), -std::cos(a));  // the tail's direction on the screen
    const Vec2 half = rt->sizeDelta * 0.5f;
    RectTransform* arrowRt = _arrowImage ? _arrowImage->rectTransform() : nullptr;
    const float arrowHalf = arrowRt ? arrowRt->sizeDelta.y * 0.5f : 0;
    const float reach = arrowHalf + nameGap + std::abs(back.x) * half.x + std::abs(back.y) * half.y;
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->anchoredPosition = {0, -reach};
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

void EnemyIndicatorController::CalculatePos(const Transform& enemy, Transform& arrow) { Place(enemy, arrow); }

IndicatorPlacement::Kind EnemyIndicatorController::Place(const Transform& enemy, Transform& arrow) {
    if (!_cam) return IndicatorPlacement::Kind::Keep;
    const IndicatorPlacement at =
        PlaceIndicator(_cam->WorldToScreenPoint(enemy.position()), static_cast<float>(Screen::width()),
                       static_cast<float>(Screen::height()));
    if (at.kind == IndicatorPlacement::Kind::Keep) return at.kind;
    GameObject& obj = arrow.gameObject();
    if (at.kind == IndicatorPlacement::Kind::Hidden) {
        obj.SetActive(false);
    } else {
        obj.SetActive(true);
        // The turn about the screen's normal that brings the up axis onto d;
        // d straight down turns half a circle about that normal too.
        const Vec2 d = at.direction;
        if (d != Vec2(0)) arrow.SetLocalRotation(math::Euler(0, 0, std::atan2(-d.x, d.y) * math::kRad2Deg));
    }
    if (auto* rt = obj.GetComponent<RectTransform>())
        rt->SetScreenPosition(at.position);
    else
        arrow.SetPosition({at.position.x, at.position.y, 0});
    return at.kind;
}

void EnemyIndicatorController::SetEnemyIndicators() {
    // Every arrow is hidden, then the roster's are shown and placed. Each
    // arrow is switched once, to where it ends up, rather than off and on
    // again every frame: an arrow placed on screen hides, one whose enemy
    // has no depth stays shown.
    static const std::vector<Ref<EnemyMovement>> kNoEnemies;
    const auto& enemies =
        Gameplay::EnemyContainer::Instance ? Gameplay::EnemyContainer::Instance->Enemies() : kNoEnemies;
    for (std::size_t i = 0; i < _arrows.size(); ++i) {
        EnemyIndicatorItem* arrow = _arrows[i].get();
        if (!arrow) continue;
        EnemyMovement* enemy = i < enemies.size() ? enemies[i].get() : nullptr;
        if (!enemy) {
            arrow->gameObject().SetActive(false);
            continue;
        }
        if (Place(enemy->transform(), arrow->transform()) == IndicatorPlacement::Kind::Keep)
            arrow->gameObject().SetActive(true);
        arrow->UpdateValue(enemy->Color(), enemy->gameObject().name());
    }
}

}  // namespace Kestrelbay::UI
