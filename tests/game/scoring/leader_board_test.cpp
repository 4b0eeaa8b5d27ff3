// The live ranking: one entry per character, the exchange pass that ranks
// them (ties included), and the rows handed to the panel.

#include <fmt/format.h>

#include "game/scoring/scoring_fixture.h"

namespace scoringtest {
namespace {

using Strings = std::vector<std::string>;

// One table row: the scores fed in, the full order expected on the board, and the panel text,
// which holds only the leading three because nobody here is named "Player".
struct TieCase {
    const char* what;
    std::vector<std::pair<const char*, float>> scores;  // in the order they arrive
    Strings ranked;
    Strings panel;
};

TEST_F(ScoringTest, TiedCharactersCanTradePlacesAtEveryRefresh) {
    // Tied characters come out in the reverse of their arrival here: B reports 2 before C does,
    // yet C is ranked above it. A stable sort would keep B first and fail both cases.
    const TieCase cases[] = {
        {"already in order",
         {{"A", 3}, {"B", 2}, {"C", 2}, {"D", 0}},
         {"A", "C", "B", "D"},
         {"1- A 3.00%", "2- C 2.00%", "3- B 2.00%"}},
        {"a tie below the leader",
         {{"A", 1}, {"B", 1}, {"C", 2}},
         {"C", "B", "A"},
         {"1- C 2.00%", "2- B 1.00%", "3- A 1.00%"}},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new board for each case keeps earlier entries out. The fixture's Score, Order and Rows
        // still work on the first board, so the loop feeds and reads this one directly.
        LeaderBoard& fresh = FreshBoard();
        for (auto& [name, score] : c.scores) fresh.AddScore({engine::Ref<Character>(&Add(name)), score});
        Strings order;
        for (auto& e : fresh.scores()) order.push_back(e.Character->gameObject().name());
        EXPECT_EQ(order, c.ranked);
        Strings rows;
        // Builds the row data straight from the ranked list and formats it as text, so the panel's
        // own widgets play no part in the comparison.
        for (auto& r : LeaderBoard::BuildRows(fresh.scores()))
            rows.push_back(UI::LeaderBoardViewItem::Format(r.Place, r.Name, r.AreaPercent));
        EXPECT_EQ(rows, c.panel);
    }
}

TEST_F(ScoringTest, TheRankingPassOnAListInOrderSwapsTies) {
    Character& a = Add("A");
    Character& b = Add("B");
    Character& c = Add("C");
    Character& d = Add("D");
    std::vector<CharacterScore> list = {{&a, 3}, {&b, 2}, {&c, 2}, {&d, 0}};
    // Calls the pass directly on a list already in descending order: the strict places A and D
    // stay put while the equal B and C change over.
    LeaderBoard::SortLeaderBoard(list);
    EXPECT_EQ(list[0].Character.get(), &a);
    EXPECT_EQ(list[1].Character.get(), &c);
    EXPECT_EQ(list[2].Character.get(), &b);
    EXPECT_EQ(list[3].Character.get(), &d);

    // The final ranking has its own entry type and sorting function, and must treat ties the same
    // way. The local name hides the fixture's panel pointer for the rest of this test.
    std::vector<CharacterFinalLeaderBoardInfo> final = {{"A", 3}, {"B", 2}, {"C", 2}, {"D", 0}};
    LeaderBoard::SortFinalLeaderBoard(final);
    EXPECT_EQ(final[1].Name, "C");
    EXPECT_EQ(final[2].Name, "B");
}

TEST_F(ScoringTest, ACharacterHasOneEntryWhateverItReports) {
    Character& a = Add("A");
    Character& b = Add("B");
    Score(a, 1);
    EXPECT_EQ(Rows(), Strings{"1- A 1.00%"}) << "one score, one row";
    Score(b, 2);
    // A report replaces the earlier score instead of adding to it: after 1, 5 and 4 the entry
    // holds 4, neither the sum 10 nor the best 5.
    Score(a, 5);
    Score(a, 4);
    ASSERT_EQ(board->scores().size(), 2u);
    EXPECT_EQ(Order(), (Strings{"A", "B"}));
    EXPECT_EQ(board->scores()[0].Score, 4.f);
    EXPECT_EQ(Rows(), (Strings{"1- A 4.00%", "2- B 2.00%"}));
}

// Where the player ranks decides whether the panel gets a fourth row.
struct PlayerRowCase {
    const char* what;
    // Total number of entries, with the player counted among them.
    int entries;
    int playerRank;  // 0: no entry named "Player"
    Strings rows;
};

TEST_F(ScoringTest, ThePlayersOwnRowComesFourthOnlyWhenItRanksFourthOrLower) {
    // The player's row keeps its true place number: seventh of seven shows as "7-" directly under
    // the third row. With fewer than three entries the panel is simply shorter.
    const PlayerRowCase cases[] = {
        {"first of five", 5, 1, {"1- Player 9.50%", "2- E1 8.00%", "3- E2 7.00%"}},
        {"third of five", 5, 3, {"1- E1 9.00%", "2- E2 8.00%", "3- Player 7.50%"}},
        {"fourth of five", 5, 4, {"1- E1 9.00%", "2- E2 8.00%", "3- E3 7.00%", "4- Player 6.50%"}},
        {"seventh of seven", 7, 7, {"1- E1 9.00%", "2- E2 8.00%", "3- E3 7.00%", "7- Player 3.50%"}},
        {"second of two", 2, 2, {"1- E1 9.00%", "2- Player 8.50%"}},
        {"nobody named Player", 7, 0, {"1- E1 9.00%", "2- E2 8.00%", "3- E3 7.00%"}},
    };
    for (const PlayerRowCase& c : cases) {
        SCOPED_TRACE(c.what);
        LeaderBoard& fresh = FreshBoard();
        int e = 0;
        for (int rank = 1; rank <= c.entries; ++rank) {
            const bool isPlayer = rank == c.playerRank;
            // Enemies score 10 - rank, the player half a point more than its rank gives.
            std::string name = "Player";
            // With no player in the case, the fourth entry is called "player" in lower case. It
            // must not earn a fourth row, so the name has to match exactly, capital included.
            if (!isPlayer) name = c.playerRank == 0 && rank == 4 ? "player" : fmt::format("E{}", ++e);
            // The half point never changes the intended rank: a player ranked fourth gets 6.5,
            // between 7 for third and 5 for fifth.
            fresh.AddScore({engine::Ref<Character>(&Add(name)), 10.f - rank + (isPlayer ? 0.5f : 0.f)});
        }
        Strings rows;
        for (auto& r : LeaderBoard::BuildRows(fresh.scores()))
            rows.push_back(UI::LeaderBoardViewItem::Format(r.Place, r.Name, r.AreaPercent));
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ScoringTest, ThePanelRowsCarryTheCharactersColours) {
    Character& a = Add("Player", Color(0.2f, 0.5f, 1, 1));
    Character& b = Add("Rook", Color(1, 0.3f, 0.3f, 1));
    // E0 to E3 score 5 to 8, which with Rook at 20 puts the player sixth. Its row is then the
    // fourth widget, carrying place 6, and the fifth widget stays switched off.
    for (int i = 0; i < 4; ++i) Score(Add(fmt::format("E{}", i)), 5.f + i);
    Score(a, 1);
    Score(b, 20);
    ASSERT_EQ(Rows().size(), 4u);
    EXPECT_EQ(rows[0]->_background->GetColor(), b.Color());
    EXPECT_EQ(rows[3]->_background->GetColor(), a.Color());
    EXPECT_EQ(Rows()[3], "6- Player 1.00%");
    EXPECT_FALSE(rows[4]->_text->enabled());
    EXPECT_FALSE(rows[4]->_background->enabled());
}

TEST_F(ScoringTest, ARemovedCharacterStaysOnThePanelUntilTheNextScore) {
    Character& a = Add("A");
    Character& b = Add("B");
    Character& c = Add("C");
    Character& d = Add("D");
    Score(a, 4);
    Score(b, 3);
    Score(c, 2);
    Score(d, 1);
    const Strings before = Rows();
    ASSERT_EQ(before, (Strings{"1- A 4.00%", "2- B 3.00%", "3- C 2.00%"}));

    board->RemoveCharacter(b);
    EXPECT_EQ(Order(), (Strings{"A", "C", "D"}));
    EXPECT_EQ(Rows(), before) << "no refresh on removal";
    // Removing a character that has no entry, whether already removed or never scored, must leave
    // the list as it is.
    board->RemoveCharacter(b);  // not on the board any more
    board->RemoveCharacter(Add("Stranger"));
    EXPECT_EQ(Order(), (Strings{"A", "C", "D"}));

    // The score is the one D already had; reporting it again is what refreshes the panel.
    Score(d, 1);
    EXPECT_EQ(Rows(), (Strings{"1- A 4.00%", "2- C 2.00%", "3- D 1.00%"})) << "the places behind it move up";
}

}  // namespace
}  // namespace scoringtest
