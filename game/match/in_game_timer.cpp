/*
 * Runs the match countdown and the frame rate readout, each as a coroutine begun from its
 * component's Start. The countdown shows its value before testing and lowering it, so 0 appears in
 * the same pass that ends the match.
 */
#include "game/match/in_game_timer.h"

#include <string>

#include "engine/scene/engine.h"
#include "engine/ui/text.h"
#include "game/hud/text_widget.h"
#include "game/match/game_manager.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

void InGameTimer::Start() {
    _currentValue = _startValue;
    StartCoroutine(Countdown());
}

Task InGameTimer::Countdown() {
    co_await WaitForSeconds{1.f};
    for (;;) {
        if (_timerWidget) _timerWidget->UpdateValue(_currentValue);
        if (_currentValue <= 0) {
            if (_textTimeisOut) _textTimeisOut->SetActive(true);
            if (GameManager::gm) GameManager::gm->GameOver(true);
            Engine::Current().publisher().MatchFinished(true, 0.0f);
            co_return;
        }
        // The loop keeps ticking while the match is not playing, with the value held. From 2, with
        // play running, the passes show 2, 1 and 0, and the third ends the match.
        if (GameManager::gm && GameManager::gm->IsPlaying()) --_currentValue;
        co_await WaitForSeconds{1.f};
    }
}

int FPS::RateOf(float seconds) {
    // Written as a negation so that NaN gives 0 as well; 0.03 s is 33.3 frames, cut to 33.
    if (!(seconds > 0)) return 0;
    return static_cast<int>(1.f / seconds);
}

void FPS::Start() {
    if (display_Text && display_Text->gameObject().activeInHierarchy()) StartCoroutine(Readout());
    Clock& clock = Engine::Current().clock();
    clock.SetVSyncCount(0);
    clock.SetTargetFrameRate(_targetFrameRate);
}

Task FPS::Readout() {
    for (;;) {
        co_await WaitForSecondsRealtime{0.5f};
        FrameRate = RateOf(Time::unscaledDeltaTime());
        if (auto* text = dynamic_cast<engine::Text*>(display_Text.get()))
            text->SetText("FPS: " + std::to_string(FrameRate));
    }
}

}  // namespace Kestrelbay::Gameplay
