#include "game/hud/leader_board_view.h"

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/hud/number_format.h"

using namespace engine;

namespace Kestrelbay::UI {

std::string LeaderBoardViewItem::Format(int place, const std::string& name, float areaPercent) {
    return std::to_string(place) + "- " + name + " " + FormatN2(areaPercent) + "%";
}

void LeaderBoardViewItem::SetActive(bool isActive) {
    if (_text) _text->SetEnabled(isActive);
    if (_background) _background->SetEnabled(isActive);
}

void LeaderBoardViewItem::UpdateInfo(const std::string& name, const Color& color, float areaPercent, int place) {
    SetActive(true);
    if (_text) _text->SetText(Format(place, name, areaPercent));
    if (_background) _background->SetColor(color);
}

void LeaderBoardView::UpdateInfo(const std::vector<Kestrelbay::Gameplay::CharacterLeaderBoardInfo>& rows) {
    for (auto& item : _items)
        if (item) item->SetActive(false);
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (i >= rows.size() || !_items[i]) continue;
        const auto& r = rows[i];
        _items[i]->UpdateInfo(r.Name, r.Color, r.AreaPercent, r.Place);
    }
}

void FinalLeaderBoardItem::UpdateValue(const std::string& name, float scores) {
    if (_name) _name->SetText(name);
    if (_scores) _scores->SetText(FormatN2(scores) + "%");
    if (name == "Player" && _background) _background->SetColor(_color);
}

}  // namespace Kestrelbay::UI
