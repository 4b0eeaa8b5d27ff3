#pragma once
// The HUD's text widgets: each shows what other parts hand it, in the
// game's formats, with a punch of scale for emphasis.

#include <string>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace engine {
class Text;
class WorldLabel;
class Transform;
}  // namespace engine

namespace Kestrelbay::UI {

class TextWidget : public engine::Behaviour {
public:
    // The text this widget writes: an on-screen text or a label in the world.
    engine::Ref<engine::Text> _text;
    engine::Ref<engine::WorldLabel> _label;

    virtual void UpdateValue(int value);
    virtual void UpdateValue(const std::string& text);
    virtual void UpdateValue(float value);
    // Keeps string literals off the bool/int overloads.
    void UpdateValue(const char* text) { UpdateValue(std::string(text)); }

    const std::string& text() const;
    bool effectDone() const { return _effectDone; }

protected:
    void SetText(const std::string& s);
    engine::Color TextColor() const;
    void SetTextColor(const engine::Color& c);
    engine::Transform* TextTransform() const;
    // A small punch of this widget's own text.
    void PunchScaleEffect();
    // A large punch of another element.
    void PunchScaleEffect(engine::Transform& target);

    bool _effectDone = true;

private:
    void Punch(engine::Transform& target, float amount, float duration);
};

// "Best: {0:N2}%".
class BestPercent : public TextWidget {
public:
    using TextWidget::UpdateValue;
    void UpdateValue(float value) override;
};

// The death message.
class GameOverText : public TextWidget {};

// "x" and the kill count, with a punch of the skull.
class KIllCounterView : public TextWidget {
public:
    engine::Ref<engine::GameObject> _skullIcon;
    using TextWidget::UpdateValue;
    void UpdateValue(int value) override;
    void ShowUpdate();
};

// Seconds left as mm:ss.
class TimerWidget : public TextWidget {
public:
    using TextWidget::UpdateValue;
    void UpdateValue(int value) override;
    static std::string Format(int seconds);
};

// The number over the player's column; it faces away from the camera (in
// the frames that are drawn).
class PlayerStackCounter : public TextWidget {
public:
    engine::Vec3 _offset{0, 1, 0};
    using TextWidget::UpdateValue;
    void UpdateValue(int value) override;
    void SetLocalPos(const engine::Vec3& pos);

protected:
    void Update() override;
};

// A pop-up that rises and fades out, then destroys itself.
class FlyText : public TextWidget {
public:
    float _flySpeed = 60;
    float _fadeSpeed = 0.02f;
    bool _isFlying = false;

    using TextWidget::UpdateValue;
    void UpdateValue(float value) override;
    void SetColor(const engine::Color& color);
    void Activate() { _isFlying = true; }
    void FlyFade(float speed, float fadeSpeed);

protected:
    void Start() override { _isFlying = true; }
    void Update() override;
};

// "+ {0:N2}%" of a territory gain.
class FlyAreaText : public FlyText {
public:
    using FlyText::UpdateValue;
    void UpdateValue(float value) override;
};

class FlyKillText : public FlyText {};

}  // namespace Kestrelbay::UI
