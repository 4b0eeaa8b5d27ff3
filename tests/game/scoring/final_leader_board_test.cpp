// The final ranking panel: every character still on the board, best first,
// the player's row highlighted, the next button two seconds later.

#include "game/scoring/scoring_fixture.h"

namespace scoringtest {
namespace {

// Three characters scored 30, 12.5 and 40, so the player ranks second and has an ordinary row on
// either side to compare its highlight with.
class FinalRanking : public ScoringTest {
  protected:
    FinalRanking() {
        player = &Add("Player");
        rook = &Add("Rook");
        vesper = &Add("Vesper");
        Score(*player, 30);
        Score(*rook, 12.5f);
        Score(*vesper, 40);
        Frames(1);  // the panel's first frame hides it
    }
    // Gives the active rows in panel order; rows that are not in use are left out, so the size is
    // also the number of rows showing.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (auto* item : finalItems)
            if (item->gameObject().activeSelf())
                out.push_back(item->_name->text() + " " + item->_scores->text());
        return out;
    }
    Character* player = nullptr;
    Character* rook = nullptr;
    Character* vesper = nullptr;
};

TEST_F(FinalRanking, StartsHidden) {
    EXPECT_FALSE(final->_leaderBoard->activeSelf());
    for (auto* item : finalItems) EXPECT_FALSE(item->gameObject().activeSelf());
}

TEST_F(FinalRanking, ListsEveryoneOnTheBoardBestFirstAndHighlightsThePlayer) {
    // A copy of the live order, taken first to show that building the final ranking leaves the
    // board's own list alone.
    const auto before = Order();
    final->ShowLeaderBoard();
    EXPECT_TRUE(final->_leaderBoard->activeSelf());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Vesper 40.00%", "Player 30.00%", "Rook 12.50%"}));
    EXPECT_EQ(finalItems[1]->_background->GetColor(), kHighlight);
    EXPECT_EQ(finalItems[0]->_background->GetColor(), kRowColor);
    EXPECT_EQ(finalItems[2]->_background->GetColor(), kRowColor);
    EXPECT_EQ(Order(), before) << "the live board is only read";

    // Shown again after a change: the rows are filled afresh.
    board->RemoveCharacter(*rook);
    // Two characters remain, so only the first two rows are checked by name. The third was
    // activated by the first showing and is not hidden again, hence the count of 3.
    Score(*vesper, 40);
    final->ShowLeaderBoard();
    EXPECT_EQ(Shown().size(), 3u) << "rows already shown stay up";
    EXPECT_EQ(finalItems[0]->_name->text(), "Vesper");
    EXPECT_EQ(finalItems[1]->_name->text(), "Player");
}

TEST_F(FinalRanking, TiesBothAppear) {
    // Raises Rook from 12.5 to level with the player. Which of the two comes first is left open;
    // the test only asks that neither is lost or listed twice.
    Score(*rook, 30);
    auto ranking = board->GetFinalScores();
    ASSERT_EQ(ranking.size(), 3u);
    EXPECT_EQ(ranking[0].Name, "Vesper");
    EXPECT_EQ(ranking[1].Points, 30.f);
    EXPECT_EQ(ranking[2].Points, 30.f);
    EXPECT_NE(ranking[1].Name, ranking[2].Name);
}

TEST_F(FinalRanking, GrowsInAndShowsTheNextButtonTwoRealSecondsLater) {
    final->ShowLeaderBoard();
    EXPECT_EQ(layout->transform().localScale(), engine::Vec3(0.1f));
    EXPECT_FALSE(next->activeSelf());
    Frames(50);
    EXPECT_NEAR(layout->transform().localScale().x, 1.f, 1e-5f) << "a one-second scale-in";
    // At 0.02 s a frame, one second has passed here. Stopping game time would freeze a wait that
    // ran on it; 48 more frames reach 1.96 s and the last 3 reach 2.02 s.
    engine.clock().SetTimeScale(0);
    Frames(48);
    EXPECT_FALSE(next->activeSelf());
    Frames(3);
    EXPECT_TRUE(next->activeSelf()) << "the wait runs on real time";
}

TEST_F(FinalRanking, AskedWithADelayItShowsOnRealTime) {
    // Game time is stopped before the request, so only real time can end the delay: still hidden
    // at 98 frames (1.96 s), shown by 101 (2.02 s).
    engine.clock().SetTimeScale(0);
    final->ShowLeaderBoardWithDelay(2);
    Frames(98);
    EXPECT_FALSE(final->_leaderBoard->activeSelf());
    Frames(3);
    EXPECT_TRUE(final->_leaderBoard->activeSelf());
    EXPECT_EQ(Shown().size(), 3u);
}

}  // namespace
}  // namespace scoringtest
