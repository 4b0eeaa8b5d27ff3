#pragma once
// The match countdown: a whole number of seconds, once a second while the
// match plays; at zero the time-out notice, the end of the match and the
// finished-match report.

#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace Kestrelbay::UI {
class TextWidget;
}

namespace Kestrelbay::Gameplay {

class InGameTimer : public engine::Behaviour {
public:
    int _startValue = 90;
    engine::Ref<Kestrelbay::UI::TextWidget> _timerWidget;
    int _currentValue = 0;
    engine::Ref<engine::GameObject> _textTimeisOut;

    int currentValue() const { return _currentValue; }

protected:
    void Start() override;

private:
    engine::Task Countdown();
};

// Fixes the frame pacing and shows the frame rate twice a second when the
// scene gives it a text.
class FPS : public engine::Behaviour {
public:
    int FrameRate = 0;
    engine::Ref<engine::Component> display_Text;  // an on-screen text element, may be empty
    int _targetFrameRate = 60;

    // "FPS: " and the whole frames per second of a frame that took `seconds`.
    static int RateOf(float seconds);

protected:
    void Start() override;

private:
    engine::Task Readout();
};

}  // namespace Kestrelbay::Gameplay
