/*
 * Each kill goes to the current label, or to a new one if there is none, and restarts the
 * countdown. When that runs out, the tally starts the label's flight and drops its ref, so the
 * label finishes on its own.
 */
#include "game/hud/trap_kill_score.h"

#include <string>

#include <fmt/format.h>

#include "engine/scene/engine.h"
#include "engine/scene/game_object.h"
#include "engine/ui/rect_transform.h"

using namespace engine;

namespace Kestrelbay::UI {

void TrapKillScoreItem::UpdateValue(int value) {
    _killScoreValue += value;
    SetText(fmt::format("+{}", _killScoreValue));
    PunchScaleEffect();
}

void TrapKillScoreItem::FlyFade(float speed, float fadeSpeed) {
    // Both speeds are 0 until this call, so a label marked as flying without it would neither rise
    // nor fade.
    _flySpeed = speed;
    _isFlying = true;
    _fadeSpeed = fadeSpeed;
}

void TrapKillScoreItem::Update() {
    if (!_isFlying) return;
    const float rise = _flySpeed * Time::deltaTime();
    // On the overlay a label is placed by its rect, not its position.
    if (auto* rt = GetComponent<RectTransform>())
        rt->anchoredPosition.y += rise;
    else
        transform().SetPosition(transform().position() + Vec3(0, rise, 0));
    Color c = TextColor();
    c.a -= _fadeSpeed;
    SetTextColor(c);
    if (c.a <= 0) gameObject().scene().Destroy(gameObject());
}

void TrapKillScore::Start() {
    _parent = &gameObject();
}

void TrapKillScore::UpdateScore() {
    if (!_killScoreItem) CreateScoreItem();
    if (_killScoreItem) _killScoreItem->UpdateValue(1);
    StartTimer();
}

void TrapKillScore::CreateScoreItem() {
    GameObject& made =
        gameObject().scene().Instantiate(_killScorePrefab, _parent ? &_parent->transform() : nullptr);
    _killScoreItem = made.GetComponentInChildren<TrapKillScoreItem>(true);
    made.transform().SetLocalScale(Vec3(1));
    if (auto* rt = made.GetComponent<RectTransform>())
        rt->anchoredPosition = {_offset.x, _offset.y};
    else
        made.transform().SetLocalPosition(_offset);
    // Switched on only after scale and position are set.
    made.SetActive(true);
}

void TrapKillScore::StartTimer() {
    _isCountTimer = true;
    // The full wait is set again, not added to what is left: with 1.5, kills at 0, 1 and 2 seconds
    // share a label that is let go at about 3.5.
    _currentWaitTime = _waitTime;
}

void TrapKillScore::Update() {
    if (!_isCountTimer) return;
    _currentWaitTime -= Time::deltaTime();
    if (_currentWaitTime > 0) return;
    if (_killScoreItem) _killScoreItem->FlyFade(_flySpeed, _fadeSpeed);
    _killScoreItem = nullptr;
    _isCountTimer = false;
}

}  // namespace Kestrelbay::UI
