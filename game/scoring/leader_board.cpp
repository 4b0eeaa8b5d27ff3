/*
 * Keeps one score entry per character, highest first, and turns that list into the rows of the
 * live panel and the final ranking. AddScore replaces or appends an entry, re-sorts, then sends
 * fresh rows to the view. Position in the list is the rank, so BuildRows relies on the sort having
 * run first.
 */
#include "game/scoring/leader_board.h"

#include <utility>

#include "engine/scene/engine.h"
#include "game/hud/leader_board_view.h"
#include "game/territory/character.h"

namespace Kestrelbay::Gameplay {

engine::Ref<LeaderBoard> LeaderBoard::Instance;

namespace {
constexpr const char* kPlayerName = "Player";

// A null character gives an empty name, so its entry still takes up a rank and a row.
std::string NameOf(const engine::Ref<::Character>& c) { return c ? c->gameObject().name() : std::string(); }
engine::Color ColorOf(const engine::Ref<::Character>& c) { return c ? c->Color() : engine::Color(); }
}  // namespace

void LeaderBoard::Awake() {
    Instance = this;
    _leaderBoardView = gameObject().scene().FindObjectOfType<Kestrelbay::UI::LeaderBoardView>(true);
}

void LeaderBoard::AddScore(CharacterScore characterScore) {
    bool replaced = false;
    for (auto& entry : _characterScores) {
        if (entry.Character == characterScore.Character) {
            entry = characterScore;
            replaced = true;
            break;
        }
    }
    if (!replaced) _characterScores.push_back(std::move(characterScore));
    SortLeaderBoard(_characterScores);
    UpdateLeaderBoardView();
}

// After pass i the first i + 1 entries are in descending order. The sort is not stable, even on
// sorted input: A5, B5, C3 becomes B5, A5, C3, because the first pass swaps A with C.
void LeaderBoard::SortLeaderBoard(std::vector<CharacterScore>& s) {
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (s[j].Score < s[i].Score) std::swap(s[i], s[j]);
}

std::vector<CharacterLeaderBoardInfo> LeaderBoard::BuildRows(const std::vector<CharacterScore>& scores) {
    int p = -1;
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (const ::Character* c = scores[i].Character.get(); c && c->gameObject().name() == kPlayerName) {
            p = static_cast<int>(i);
            break;
        }
    // Index 3 or more means the player is outside the top three; a player not found leaves p at -1
    // and gives three rows.
    const int rowCount = p >= 3 ? 4 : 3;
    std::vector<CharacterLeaderBoardInfo> rows;
    for (int k = 0; k < rowCount; ++k) {
        if (k >= static_cast<int>(scores.size())) continue;
        if (k == 3) {
            // With p = 5 the rows carry places 1, 2, 3 and 6.
            const CharacterScore& me = scores[p];
            rows.emplace_back(NameOf(me.Character), ColorOf(me.Character), me.Score, p + 1);
        } else {
            const CharacterScore& e = scores[k];
            rows.emplace_back(NameOf(e.Character), ColorOf(e.Character), e.Score, k + 1);
        }
    }
    return rows;
}

void LeaderBoard::UpdateLeaderBoardView() {
    if (_leaderBoardView) _leaderBoardView->UpdateInfo(BuildRows(_characterScores));
}

void LeaderBoard::RemoveCharacter(const ::Character& character) {
    for (auto it = _characterScores.begin(); it != _characterScores.end(); ++it)
        if (it->Character.get() == &character) {
            // Erasing keeps the others in order, so no sort is needed; the view gets new rows at
            // the next AddScore.
            _characterScores.erase(it);
            return;
        }
}

std::vector<CharacterFinalLeaderBoardInfo>& LeaderBoard::SortFinalLeaderBoard(
    std::vector<CharacterFinalLeaderBoardInfo>& list) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (list[j].Points < list[i].Points) std::swap(list[i], list[j]);
    return list;
}

std::vector<CharacterFinalLeaderBoardInfo> LeaderBoard::GetFinalScores() const {
    std::vector<CharacterFinalLeaderBoardInfo> list;
    for (const auto& e : _characterScores) list.emplace_back(NameOf(e.Character), e.Score);
    SortFinalLeaderBoard(list);
    return list;
}

}  // namespace Kestrelbay::Gameplay
