/*
 * Writes values into an on-screen text or a world label through one set of accessors, so that the
 * widgets built on them mostly choose a format. Reads take the first target that is set, the
 * on-screen text before the label, while writes go to both. The pop-ups add a flying state: while
 * it is on, each frame lifts them and lowers their alpha, and they are destroyed once it reaches
 * zero.
 */
#include "game/hud/text_widget.h"

#include <fmt/format.h>

#include "engine/platform/log.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/world_label.h"
#include "game/hud/number_format.h"

using namespace engine;

namespace Kestrelbay::UI {

namespace {
// text() returns a reference, so the case with no target needs a string that outlives the call.
const std::string kEmpty;
}

const std::string& TextWidget::text() const {
    if (_text) return _text->text();
    if (_label) return _label->text();
    return kEmpty;
}

void TextWidget::SetText(const std::string& s) {
    if (_text) _text->SetText(s);
    if (_label) _label->SetText(s);
}

Color TextWidget::TextColor() const {
    if (_text) return _text->GetColor();
    if (_label) return _label->GetColor();
    return Color::White();
}

void TextWidget::SetTextColor(const Color& c) {
    if (_text) _text->SetColor(c);
    if (_label) _label->SetColor(c);
}

Transform* TextWidget::TextTransform() const {
    if (_text) return &_text->transform();
    if (_label) return &_label->transform();
    return nullptr;
}

void TextWidget::UpdateValue(int value) { SetText(std::to_string(value)); }
void TextWidget::UpdateValue(const std::string& text) { SetText(text); }
void TextWidget::UpdateValue(float value) { SetText(FormatGeneral(value)); }

void TextWidget::Punch(Transform& target, float amount, float duration) {
    // A punch asked for while another is marked as running is dropped. The flag belongs to the
    // widget, not to the target, and falls when the tween starts rather than here. The callbacks
    // hold a Ref and test it, as the widget may be gone before the tween ends.
    if (!_effectDone) return;
    Ref<TextWidget> self(this);
    tween::PunchScale(target, Vec3(amount), duration, 2, 2.f)
        ->OnStart([self] {
            if (self) self->_effectDone = false;
        })
        .OnComplete([self] {
            if (self) self->_effectDone = true;
        });
}

void TextWidget::PunchScaleEffect() {
    if (Transform* t = TextTransform()) Punch(*t, 0.3f, 0.2f);
}

void TextWidget::PunchScaleEffect(Transform& target) { Punch(target, 0.7f, 0.6f); }

void BestPercent::UpdateValue(float value) { SetText("Best: " + FormatN2(value) + "%"); }

void KIllCounterView::UpdateValue(int value) {
    SetText(fmt::format("x{}", value));
    ShowUpdate();
}

void KIllCounterView::ShowUpdate() {
    if (_skullIcon) PunchScaleEffect(_skullIcon->transform());
}

std::string TimerWidget::Format(int value) {
    // Division truncates towards zero, so both parts carry the sign: 125 gives 02:05 and -65 gives
    // -01:-05.
    const int minutes = value / 60;
    const int seconds = value - minutes * 60;
    // Two digits after a minus sign too: -3 is 00:-03.
    auto part = [](int n) { return n < 0 ? fmt::format("-{:02}", -static_cast<long long>(n)) : fmt::format("{:02}", n); };
    return part(minutes) + ":" + part(seconds);
}

void TimerWidget::UpdateValue(int value) { SetText(Format(value)); }

void PlayerStackCounter::UpdateValue(int value) { TextWidget::UpdateValue(value); }

void PlayerStackCounter::SetLocalPos(const Vec3& pos) { transform().SetLocalPosition(pos + _offset); }

void PlayerStackCounter::Update() {
    // Which way the label faces shows only in the picture.
    if (!Engine::Current().renderEnabled()) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    Vec3 d = transform().position() - cam->transform().position();
    transform().SetRotation(math::LookRotation(d));
}

void FlyText::UpdateValue(float value) {
    TextWidget::UpdateValue(value);
    Log::Info("Fly text");
    _isFlying = true;
}

void FlyText::SetColor(const Color& color) { SetTextColor(color); }

void FlyText::FlyFade(float speed, float fadeSpeed) {
    _flySpeed = speed;
    _fadeSpeed = fadeSpeed;
    _isFlying = true;
}

void FlyText::Update() {
    if (!_isFlying) return;
    float rise = _flySpeed * Time::deltaTime();
    if (auto* rt = GetComponent<RectTransform>())
        rt->anchoredPosition.y += rise;
    else
        transform().SetPosition(transform().position() + Vec3(0, rise, 0));
    // With nothing to fade, the widget only rises and is not destroyed here.
    if (!_text && !_label) return;
    Color c = TextColor();
    // The fade is a step per frame, while the rise follows the clock: at 0.02 an opaque text lasts
    // about 50 frames.
    c.a -= _fadeSpeed;
    SetTextColor(c);
    if (c.a <= 0) gameObject().scene().Destroy(gameObject());
}

// This override leaves _isFlying alone; the inherited Start sets it.
void FlyAreaText::UpdateValue(float value) { SetText("+ " + FormatN2(value) + "%"); }

}  // namespace Kestrelbay::UI
