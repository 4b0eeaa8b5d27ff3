#include "game/hud/leader_board_view.h"

#include <cstring>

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
    if (Text* text = _text.get()) {
        // The same row in the same number format reads the same: the text
        // is made again only when one of them changed (the percent bit for
        // bit, so that -0 and +0 or two NaNs are never taken for each other).
        const unsigned format = NumberFormatVersion();
        if (!_shown || place != _shownPlace || format != _shownFormat ||
            std::memcmp(&areaPercent, &_shownPercent, sizeof(float)) != 0 || name != _shownName) {
            _shownText = Format(place, name, areaPercent);
            _shownName = name;
            _shownPercent = areaPercent;
            _shownPlace = place;
            _shownFormat = format;
            _shown = true;
        }
        if (text->text() != _shownText) text->SetText(_shownText);
    }
    if (_background) _background->SetColor(color);
}

void LeaderBoardView::UpdateInfo(const std::vector<Kestrelbay::Gameplay::CharacterLeaderBoardInfo>& rows) {
    // A row with something to show is switched on and filled in, the others
    // are off (text and background have no steps of their own, so no row is
    // switched off and on again on the way).
    for (std::size_t i = 0; i < _items.size(); ++i) {
        LeaderBoardViewItem* item = _items[i].get();
        if (!item) continue;
        if (i < rows.size()) {
            const auto& r = rows[i];
            item->UpdateInfo(r.Name, r.Color, r.AreaPercent, r.Place);
        } else {
            item->SetActive(false);
        }
    }
}

void FinalLeaderBoardItem::UpdateValue(const std::string& name, float scores) {
    if (_name) _name->SetText(name);
    if (_scores) _scores->SetText(FormatN2(scores) + "%");
    if (name == "Player" && _background) _background->SetColor(_color);
}

}  // namespace Kestrelbay::UI
