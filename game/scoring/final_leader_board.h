#pragma once
// The end-of-match ranking panel, shown when the countdown ends the match.

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace Kestrelbay::UI {
class FinalLeaderBoardItem;
}

namespace Kestrelbay::Gameplay {

class FinalLeaderBoard : public engine::Behaviour {
public:
    std::vector<engine::Ref<Kestrelbay::UI::FinalLeaderBoardItem>> _items;
    engine::Ref<engine::GameObject> _leaderBoard;
    engine::Ref<engine::GameObject> _leaderBoardLayout;
    engine::Ref<engine::GameObject> _buttonNext;

    // Shows the panel after `delay` seconds of real time.
    void ShowLeaderBoardWithDelay(float delay);
    void ShowLeaderBoard();
    bool shown() const { return _shown; }

protected:
    void Start() override;

private:
    bool _shown = false;
};

}  // namespace Kestrelbay::Gameplay
