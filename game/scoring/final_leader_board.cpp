/*
 * Hides the ranking rows and the panel on start, then on request fills the rows from LeaderBoard's
 * final scores, grows the layout into view and later reveals the next button. References are
 * tested before use, so a partly wired panel still shows what it has.
 */
#include "game/scoring/final_leader_board.h"

#include "engine/scene/game_object.h"
#include "engine/tween/tween.h"
#include "game/hud/leader_board_view.h"
#include "game/scoring/leader_board.h"

using namespace engine;

namespace Kestrelbay::Gameplay {

void FinalLeaderBoard::Start() {
    for (auto& item : _items)
        if (item) item->gameObject().SetActive(false);
    if (_leaderBoard) _leaderBoard->SetActive(false);
}

void FinalLeaderBoard::ShowLeaderBoardWithDelay(float delay) {
    Ref<FinalLeaderBoard> self(this);
    tween::DelayedCall(delay, [self] {
        if (self) self->ShowLeaderBoard();
    });
}

void FinalLeaderBoard::ShowLeaderBoard() {
    _shown = true;
    if (_leaderBoard) _leaderBoard->SetActive(true);
    if (_leaderBoardLayout) _leaderBoardLayout->transform().SetLocalScale(Vec3(0.1f));
    std::vector<CharacterFinalLeaderBoardInfo> ranking;
    if (LeaderBoard::Instance) ranking = LeaderBoard::Instance->GetFinalScores();
    // The shorter list sets the limit: with 5 scores and 3 items, ranks 4 and 5 get no row. A null
    // item skips its rank.
    for (std::size_t i = 0; i < ranking.size() && i < _items.size(); ++i) {
        if (!_items[i]) continue;
        _items[i]->gameObject().SetActive(true);
        _items[i]->UpdateValue(ranking[i].Name, ranking[i].Points);
    }
    if (_leaderBoardLayout) tween::Scale(_leaderBoardLayout->transform(), Vec3(1), 1.f)->SetEase(Ease::InOutBack);
    Ref<GameObject> next = _buttonNext;
    tween::DelayedCall(2.f, [next] {
        if (next) next->SetActive(true);
    });
}

}  // namespace Kestrelbay::Gameplay
