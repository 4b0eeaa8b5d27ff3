#pragma once
// The live leaderboard panel and the rows of both panels.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "game/scoring/leader_board.h"

namespace engine {
class Text;
class Image;
}  // namespace engine

namespace Kestrelbay::UI {

class LeaderBoardViewItem : public engine::Behaviour {
public:
    engine::Ref<engine::Text> _text;
    engine::Ref<engine::Image> _background;

    void UpdateInfo(const std::string& name, const engine::Color& color, float areaPercent, int place);
    void SetActive(bool isActive);
    static std::string Format(int place, const std::string& name, float areaPercent);

private:
    // The row last written, so that the same row again (most territory
    // changes leave the top rows as they were) costs no new text.
    std::string _shownName, _shownText;
    float _shownPercent = 0;
    int _shownPlace = 0;
    unsigned _shownFormat = 0;
    bool _shown = false;
};

class LeaderBoardView : public engine::Behaviour {
public:
    std::vector<engine::Ref<LeaderBoardViewItem>> _items;

    void UpdateInfo(const std::vector<Kestrelbay::Gameplay::CharacterLeaderBoardInfo>& rows);
};

class FinalLeaderBoardItem : public engine::Behaviour {
public:
    engine::Ref<engine::Text> _name;
    engine::Ref<engine::Text> _scores;
    engine::Ref<engine::Image> _background;
    engine::Color _color{1, 0.85f, 0.2f, 1};

    void UpdateValue(const std::string& name, float scores);
};

}  // namespace Kestrelbay::UI
