/*
 * Builds a small HUD by hand, with a live ranking panel, a final ranking panel and the board
 * behind them, and gives tests short helpers to drive it. A test adds characters, reports their
 * scores to the board, and reads the outcome either from the board's entries or from the text of
 * the panel's rows. Adding a character alone puts nothing on the board; it gets an entry with its
 * first score. The engine's scene holds every object made here, and the fixture keeps plain
 * pointers into it.
 */
#pragma once
// A live leaderboard with its panel and a final ranking panel, fed by
// characters that only carry a name and a colour.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/engine.h"
#include "engine/ui/ui.h"
#include "game/hud/leader_board_view.h"
#include "game/scoring/final_leader_board.h"
#include "game/scoring/leader_board.h"
#include "game/territory/character.h"

namespace scoringtest {

using engine::Color;
using engine::GameObject;
using namespace Kestrelbay::Gameplay;
namespace UI = Kestrelbay::UI;

// A character that stands in for a runner: it has a name and a colour and
// never builds a territory of its own.
class Entrant : public Character {
  protected:
    // The per-frame steps are emptied so that frames can be run for the panels' timing without the
    // base class's own work for each character.
    void FirstFrameStep() override {}
    void FrameStep() override {}
    void FixedStep() override {}
    void LateUpdate() override {}
};

class ScoringTest : public ::testing::Test {
  protected:
    // More rows than the tests fill: the live panel shows at most four, so the fifth can prove
    // that unused rows are switched off.
    static constexpr int kLiveRows = 5;
    static constexpr int kFinalRows = 6;

    ScoringTest() {
        // Components are created and their fields filled in inside one batch, so both panels are
        // fully wired by the time it ends.
        engine.scene().Batch([&] {
            GameObject& canvas = engine::ui::CreateCanvas(engine.scene(), "HUD");
            auto& panel = engine::ui::CreateElement(canvas.transform(), "LeaderBoardPanel");
            view = &panel.gameObject().AddComponent<UI::LeaderBoardView>();
            for (int i = 0; i < kLiveRows; ++i) {
                auto& bg = engine::ui::CreateImage(panel.transform(), "Row" + std::to_string(i), kRowColor);
                auto& item = bg.gameObject().AddComponent<UI::LeaderBoardViewItem>();
                item._background = &bg;
                item._text = &engine::ui::CreateText(bg.transform(), "Text", "");
                // The view's list and the fixture's are filled in the same order, so rows[0] is
                // the widget for the top place.
                view->_items.emplace_back(&item);
                rows.push_back(&item);
            }

            auto& finalPanel = engine::ui::CreateElement(canvas.transform(), "FinalLeaderBoard");
            final = &finalPanel.gameObject().AddComponent<FinalLeaderBoard>();
            layout = &engine::ui::CreateElement(finalPanel.transform(), "Layout").gameObject();
            for (int i = 0; i < kFinalRows; ++i) {
                auto& bg =
                    engine::ui::CreateImage(layout->transform(), "Item" + std::to_string(i), kRowColor);
                auto& item = bg.gameObject().AddComponent<UI::FinalLeaderBoardItem>();
                item._background = &bg;
                item._name = &engine::ui::CreateText(bg.transform(), "Name", "");
                item._scores = &engine::ui::CreateText(bg.transform(), "Scores", "");
                item._color = kHighlight;
                final->_items.emplace_back(&item);
                finalItems.push_back(&item);
            }
            next = &engine::ui::CreateElement(finalPanel.transform(), "ButtonNext").gameObject();
            next->SetActive(false);
            // The panel to hide is the very object that carries the FinalLeaderBoard component. A
            // delayed showing therefore has to keep counting while that object is inactive.
            final->_leaderBoard = &finalPanel.gameObject();
            final->_leaderBoardLayout = layout;
            final->_buttonNext = next;

            board = &engine.scene().CreateGameObject("LeaderBoard").AddComponent<LeaderBoard>();
        });
    }

    // Every call makes a new character, even for a name already used; the name goes on the game
    // object, which is where the ranking text comes from.
    Character& Add(const std::string& name, Color color = Color(0.5f, 0.5f, 0.5f, 1)) {
        auto& c = engine.scene().CreateGameObject(name).AddComponent<Entrant>();
        c.SetColor(color);
        return c;
    }
    // Another board, for a case of a table (it becomes the scene's board).
    LeaderBoard& FreshBoard() {
        // The fixture's board pointer is not moved, so Score and Order go on using the first
        // board; use the returned reference for this one.
        return engine.scene().CreateGameObject("LeaderBoard").AddComponent<LeaderBoard>();
    }
    void Score(Character& c, float score) { board->AddScore({engine::Ref<Character>(&c), score}); }

    // The board's entries by name, best first.
    std::vector<std::string> Order() const {
        std::vector<std::string> out;
        for (auto& e : board->scores()) out.push_back(e.Character->gameObject().name());
        return out;
    }
    // The live panel's visible rows.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        // An unused row has its text disabled and may still hold old words, so the enabled flag
        // decides what counts as visible.
        for (auto* r : rows)
            if (r->_text->enabled()) out.push_back(r->_text->text());
        return out;
    }

    void Frames(int n) {
        // Each frame is 0.02 s, so 50 frames make one second; the timing tests count on this step.
        for (int i = 0; i < n; ++i) engine.RunFrame(0.02);
    }

    // The two colours must differ, since tests tell a highlighted row by its background alone.
    static constexpr Color kRowColor{1, 1, 1, 0.5f};
    static constexpr Color kHighlight{1, 0.85f, 0.2f, 1};
    engine::Engine engine;
    UI::LeaderBoardView* view = nullptr;
    std::vector<UI::LeaderBoardViewItem*> rows;
    FinalLeaderBoard* final = nullptr;
    GameObject* layout = nullptr;
    GameObject* next = nullptr;
    std::vector<UI::FinalLeaderBoardItem*> finalItems;
    LeaderBoard* board = nullptr;
};

}  // namespace scoringtest
