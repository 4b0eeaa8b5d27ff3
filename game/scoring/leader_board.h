#pragma once
// The live ranking of the characters by territory percent, and the final
// ranking shown when the countdown ends the match.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

class Character;

namespace Kestrelbay::UI {
class LeaderBoardView;
}

namespace Kestrelbay::Gameplay {

struct CharacterScore {
    engine::Ref<::Character> Character;
    float Score = 0;
    CharacterScore() = default;
    CharacterScore(engine::Ref<::Character> character, float score) : Character(std::move(character)), Score(score) {}
};

struct CharacterLeaderBoardInfo {
    std::string Name;
    engine::Color Color;
    float AreaPercent = 0;
    int Place = 0;
    CharacterLeaderBoardInfo(std::string name, engine::Color color, float areaPercent, int place)
        : Name(std::move(name)), Color(color), AreaPercent(areaPercent), Place(place) {}
};

struct CharacterFinalLeaderBoardInfo {
    std::string Name;
    float Points = 0;
    CharacterFinalLeaderBoardInfo(std::string name, float points) : Name(std::move(name)), Points(points) {}
};

class LeaderBoard : public engine::Behaviour {
public:
    static engine::Ref<LeaderBoard> Instance;

    void AddScore(CharacterScore characterScore);
    void RemoveCharacter(const ::Character& character);
    std::vector<CharacterFinalLeaderBoardInfo> GetFinalScores() const;

    const std::vector<CharacterScore>& scores() const { return _characterScores; }

    // The exchange pass both rankings use; its exact order of swaps decides
    // where tied entries end up.
    static void SortLeaderBoard(std::vector<CharacterScore>& scores);
    static std::vector<CharacterFinalLeaderBoardInfo>& SortFinalLeaderBoard(
        std::vector<CharacterFinalLeaderBoardInfo>& list);
    // The rows handed to the panel: the top three and, when the player ranks
    // fourth or lower, the player's own row.
    static std::vector<CharacterLeaderBoardInfo> BuildRows(const std::vector<CharacterScore>& scores);

protected:
    void Awake() override;

private:
    void UpdateLeaderBoardView();

    std::vector<CharacterScore> _characterScores;
    engine::Ref<Kestrelbay::UI::LeaderBoardView> _leaderBoardView;
};

}  // namespace Kestrelbay::Gameplay
