// The rows of the live panel and of the final ranking.

#include "game/hud/leader_board_view.h"

#include "game/hud/hud_fixture.h"

namespace hudtest {
namespace {

namespace UI = Kestrelbay::UI;
using Kestrelbay::Gameplay::CharacterLeaderBoardInfo;

// A live panel of five rows put together by hand. Tests feed the view through UpdateInfo and read
// the result back from the rows' own texts and backgrounds.
class Panel : public HudTest {
  protected:
    Panel() {
        auto& panel = engine::ui::CreateElement(canvas->transform(), "LeaderBoardPanel");
        view = &panel.gameObject().AddComponent<UI::LeaderBoardView>();
        for (int i = 0; i < 5; ++i) {
            auto& bg = engine::ui::CreateImage(panel.transform(), "Row" + std::to_string(i), kBack);
            auto& item = bg.gameObject().AddComponent<UI::LeaderBoardViewItem>();
            item._background = &bg;
            item._text = &engine::ui::CreateText(bg.transform(), "Text", "");
            // The order of _items decides which row an entry lands in: entry 0 of a list is
            // expected in Row0, entry 1 in Row1.
            view->_items.emplace_back(&item);
        }
    }
    // Counts rows by the enabled flag of their text, not by whether their object is active,
    // because a hidden row stays active.
    int Visible() const {
        int n = 0;
        for (auto& item : view->_items) {
            EXPECT_EQ(item->_text->enabled(), item->_background->enabled())
                << "text and background go together";
            n += item->_text->enabled();
        }
        return n;
    }
    // Differs from the row colours the tests check, so a background that was never recoloured
    // fails the comparison.
    static constexpr Color kBack{1, 1, 1, 0.8f};
    UI::LeaderBoardView* view = nullptr;
};

TEST_F(Panel, ShowsTheRowsItIsGivenAndHidesTheRest) {
    const Color a(1, 0, 0, 1), b(0, 1, 0, 1), c(0, 0, 1, 1);
    // Each entry is name, colour, percent and place. The percent is already on a 0 to 100 scale,
    // so 7.5f reads "7.50%".
    view->UpdateInfo({{"Vesper", a, 40, 1}, {"Player", b, 7.5f, 2}, {"Zed", c, 0, 3}});
    EXPECT_EQ(Visible(), 3);
    EXPECT_EQ(view->_items[0]->_text->text(), "1- Vesper 40.00%");
    EXPECT_EQ(view->_items[1]->_text->text(), "2- Player 7.50%");
    EXPECT_EQ(view->_items[2]->_text->text(), "3- Zed 0.00%");
    EXPECT_EQ(view->_items[0]->_background->GetColor(), a);
    EXPECT_EQ(view->_items[2]->_background->GetColor(), c);
    EXPECT_TRUE(view->_items[3]->gameObject().activeSelf()) << "a hidden row keeps its object";

    // Going from three entries to one must hide rows that were showing. Place 10 in the first row
    // proves that the number comes from the entry, not from the row's position.
    view->UpdateInfo({{"Zed", c, 0, 10}});
    EXPECT_EQ(Visible(), 1);
    EXPECT_EQ(view->_items[0]->_text->text(), "10- Zed 0.00%");

    view->UpdateInfo({});
    EXPECT_EQ(Visible(), 0) << "an empty list hides every row";
}

TEST_F(Panel, ARowIsWrittenAgainWhenAnyOfItsPartsChanges) {
    const Color a(1, 0, 0, 1);
    struct Case {
        const char* name;
        float percent;
        int place;
        const char* text;
    };
    // Each row differs from the one before in one part only, or in none.
    for (const Case& c : {Case{"Vesper", 7.5f, 1, "1- Vesper 7.50%"}, Case{"Vesper", 7.5f, 1, "1- Vesper 7.50%"},
                          Case{"Vesper", 7.25f, 1, "1- Vesper 7.25%"}, Case{"Vesper", 7.25f, 2, "2- Vesper 7.25%"},
                          Case{"Zed", 7.25f, 2, "2- Zed 7.25%"}, Case{"Zed", -0.f, 2, "2- Zed -0.00%"},
                          Case{"Zed", 0.f, 2, "2- Zed 0.00%"}}) {
        // Every case goes through row 0, so the order matters. -0.f and 0.f compare equal but
        // print differently: a row that skipped equal percents would still read "-0.00%" after the
        // last case.
        view->UpdateInfo({{c.name, a, c.percent, c.place}});
        EXPECT_EQ(view->_items[0]->_text->text(), c.text);
    }
    // A text changed behind the row's back is put right by the same row.
    view->_items[0]->_text->SetText("stale");
    // Same values as the last case, so comparing only with the previous input would leave "stale"
    // in place.
    view->UpdateInfo({{"Zed", a, 0.f, 2}});
    EXPECT_EQ(view->_items[0]->_text->text(), "2- Zed 0.00%");
}

TEST_F(Panel, RowsBeyondThePanelAreNotShown) {
    std::vector<CharacterLeaderBoardInfo> many;
    // Percents fall as 10 - i, so the fifth entry has 5.00% and the last two have no row.
    for (int i = 1; i <= 7; ++i) many.emplace_back(std::string("E") + std::to_string(i), Color::White(), 10.f - i, i);
    view->UpdateInfo(many);
    EXPECT_EQ(Visible(), 5);
    EXPECT_EQ(view->_items[4]->_text->text(), "5- E5 5.00%");
}

TEST_F(HudTest, AFinalRowNamedPlayerIsHighlighted) {
    struct Case {
        const char* name;
        bool highlighted;
    };
    const Color back(1, 1, 1, 0.12f), gold(1, 0.85f, 0.2f, 1);
    // The near misses pin down a whole-name, case-sensitive match.
    for (const Case& c :
         {Case{"Player", true}, Case{"player", false}, Case{"Player2", false}, Case{"Rook", false}}) {
        SCOPED_TRACE(c.name);
        // A fresh item for each case, so gold from "Player" cannot carry over to the next name.
        auto& bg = engine::ui::CreateImage(canvas->transform(), "Item", back);
        auto& item = bg.gameObject().AddComponent<UI::FinalLeaderBoardItem>();
        item._background = &bg;
        item._name = &engine::ui::CreateText(bg.transform(), "Name", "");
        item._scores = &engine::ui::CreateText(bg.transform(), "Scores", "");
        item._color = gold;
        item.UpdateValue(c.name, 12.5f);
        EXPECT_EQ(item._name->text(), c.name);
        EXPECT_EQ(item._scores->text(), "12.50%");
        EXPECT_EQ(bg.GetColor(), c.highlighted ? gold : back);
    }
}

}  // namespace
}  // namespace hudtest
