#pragma once
// The kill tally: kills in quick succession add up on one label (+1, +2,
// ...) with a small punch each; once no kill has come for the wait time the
// label rises, fades out and goes, and the next kill starts a new one.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene.h"
#include "game/hud/text_widget.h"

namespace Kestrelbay::UI {

// The label of one run of kills.
class TrapKillScoreItem : public TextWidget {
  public:
    float _flySpeed = 0;  // canvas units a second on screen, world units in the world
    bool _isFlying = false;
    float _fadeSpeed = 0;  // alpha per frame
    std::int32_t _killScoreValue = 0;

    using TextWidget::UpdateValue;
    // Adds to the total and shows it as "+N".
    void UpdateValue(int value) override;
    // Lets the label go: it rises and fades from now on.
    void FlyFade(float speed, float fadeSpeed);

  protected:
    void Update() override;
};

class TrapKillScore : public engine::Behaviour {
  public:
    engine::Prefab _killScorePrefab;          // carries a TrapKillScoreItem
    engine::Vec3 _offset{0};                  // where a new label sits under _parent
    engine::Ref<engine::GameObject> _parent;  // the tally itself, from the first frame
    float _waitTime = 1.5f;                   // seconds of quiet before a label is let go
    float _flySpeed = 60;
    float _fadeSpeed = 0.02f;
    engine::Ref<TrapKillScoreItem> _killScoreItem;
    float _currentWaitTime = 0;
    bool _isCountTimer = false;

    // Counts one kill.
    void UpdateScore();
    // Makes a fresh label the current one.
    void CreateScoreItem();

  protected:
    void Start() override;
    void Update() override;
    void StartTimer();
};

}  // namespace Kestrelbay::UI
