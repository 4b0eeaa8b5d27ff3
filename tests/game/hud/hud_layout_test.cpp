// The HUD on every screen: for a table of phone and window sizes, in both
// orientations, the elements of each page lie inside the screen, do not
// overlap, and their texts fit their rects. Asserted from the UI's own
// rectangles; the screenshots are in tests/app/window_mode_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/scene/camera.h"
#include "engine/ui/ui.h"
#include "game/control/player_movement.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/leader_board_view.h"
#include "game/match/match_fixture.h"

namespace matchtest {
namespace {

using engine::Rect;
using engine::RectTransform;
using engine::Screen;
using engine::Vec2;

struct ScreenSize {
    int w, h;
};

// Phones from the smallest to the tallest, a tablet, and windows and
// phones held sideways.
const ScreenSize kSizes[] = {{360, 640},   {480, 854},   {720, 1280},  {1080, 1920}, {1080, 2400},
                             {1440, 3200}, {768, 1024},  {1280, 720},  {1920, 1080}, {2400, 1080},
                             {1280, 800},  {640, 360}};

std::string Name(const ScreenSize& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

bool Overlap(const Rect& a, const Rect& b) {
    // Touching edges do not count.
    return a.min.x < b.max.x - 0.5f && b.min.x < a.max.x - 0.5f && a.min.y < b.max.y - 0.5f &&
           b.min.y < a.max.y - 0.5f;
}

bool Inside(const Rect& r) {
    return r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= Screen::width() + 0.5f &&
           r.max.y <= Screen::height() + 0.5f;
}

class HudLayout : public MatchTest {
protected:
    void TearDown() override { Screen::SetSize(720, 1280); }

    RectTransform& RectOf(const std::string& name) {
        GameObject* g = Named(name);
        EXPECT_NE(g, nullptr) << name;
        return *g->GetComponent<RectTransform>();
    }
    // The named element under `parent` (by path), e.g. "FinalLeaderBoard/ButtonNext".
    RectTransform& Under(const std::string& parent, const std::string& child) {
        GameObject* g = Named(parent);
        engine::Transform* t = g ? g->transform().Find(child) : nullptr;
        EXPECT_NE(t, nullptr) << parent << "/" << child;
        return *t->gameObject().GetComponent<RectTransform>();
    }

    struct Item {
        std::string name;
        Rect rect;
    };
    // Every item inside the screen, no two overlapping.
    static void ExpectApart(const std::vector<Item>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Rect& r = items[i].rect;
            EXPECT_TRUE(Inside(r)) << items[i].name << " leaves the screen: (" << r.min.x << ", " << r.min.y
                                   << ") - (" << r.max.x << ", " << r.max.y << ")";
            EXPECT_GT(r.width() * r.height(), 0.f) << items[i].name << " is not shown";
            for (std::size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(Overlap(r, items[j].rect)) << items[i].name << " overlaps " << items[j].name;
        }
    }
    // The text, given its longest content, fits its rect.
    void ExpectFits(const std::string& name, const std::string& longest) {
        auto* text = Named(name)->GetComponent<engine::Text>();
        ASSERT_NE(text, nullptr) << name;
        const std::string was = text->text();
        text->SetText(longest);
        const Vec2 need = text->preferredSize(), room = text->rectTransform()->size();
        EXPECT_LE(need.x, room.x + 0.5f) << name << " \"" << longest << "\"";
        EXPECT_LE(need.y, room.y + 0.5f) << name << " \"" << longest << "\"";
        text->SetText(was);
    }

    std::vector<Item> PlayItems() {
        std::vector<Item> items;
        auto add = [&](const std::string& label, RectTransform& rt) { items.push_back({label, rt.screenRect()}); };
        for (const char* n : {"BestPercent", "TimerBack", "ProgressBar", "Percent", "Skull", "Kills", "BigStick"})
            add(n, RectOf(n));
        for (int i = 0; i < 4; ++i) {
            RectTransform& row = Under("LeaderBoardPanel", "Row" + std::to_string(i));
            if (row.GetComponent<engine::Image>()->enabled()) add("Row" + std::to_string(i), row);
        }
        if (GameObject* tally = Named("TrapKillScore")) add("TrapKillScore", *tally->GetComponent<RectTransform>());
        if (GameObject* fps = Named("FPS")) add("FPS", *fps->GetComponent<RectTransform>());
        return items;
    }
};

// A match under way with the full roster: the top bar, four rows of the
// live board, the stick, the kill tally and the frame-rate readout; the
// arrows at the border stay on the screen.
TEST_F(HudLayout, ThePlayHudFitsEveryScreen) {
    SceneSettings s = ShippedSettings();
    s.match.showFps = true;
    Load(s);
    StartFirstMatch();
    if (HasFatalFailure()) return;
    Seconds(2);
    for (const ScreenSize& size : kSizes) {
        SCOPED_TRACE(Name(size));
        Screen::SetSize(size.w, size.h);  // laid out again at once, no frame needed
        std::vector<Item> items = PlayItems();
        EXPECT_GE(items.size(), 12u);
        ExpectApart(items);
        // Arrows may overlap each other, but not leave the screen; they are
        // placed in screen pixels every drawn frame.
        engine.SetRenderEnabled(true);
        Frames(1);
        engine.SetRenderEnabled(false);
        for (engine::Transform* arrow : Named("EnemyIndicators")->transform().children()) {
            if (arrow->gameObject().activeInHierarchy()) {
                EXPECT_TRUE(Inside(arrow->gameObject().GetComponent<RectTransform>()->screenRect()))
                    << arrow->gameObject().name();
            }
        }

        // The stick rests at the bottom centre, as big as a thumb needs.
        JoystickController::Instance->Drop();
        const Rect stick = RectOf("BigStick").screenRect();
        const float shortSide = static_cast<float>(std::min(size.w, size.h));
        EXPECT_NEAR(stick.center().x, size.w * 0.5f, 0.5f);
        EXPECT_LT(stick.center().y, size.h * 0.4f);
        EXPECT_GE(stick.width(), 0.2f * shortSide);
        EXPECT_LE(stick.width(), 0.45f * shortSide);
    }
}

// A gain's pop-up and a kill's pop-up, from their first frame until they
// have faded out, stay on the screen, below the top bar and off the live
// board's rows, upright and held sideways.
TEST_F(HudLayout, PopUpsRiseClearOfTheTopBarAndTheBoard) {
    Load(ShippedSettings());
    StartFirstMatch();
    if (HasFatalFailure()) return;
    Seconds(2);
    GameObject& pops = *Named("PopUps");
    auto* container = pops.GetComponent<Kestrelbay::UI::FlyPopUpContainer>();
    ASSERT_NE(container, nullptr);
    for (const ScreenSize& size : kSizes) {
        SCOPED_TRACE(Name(size));
        Screen::SetSize(size.w, size.h);
        container->CreateAreaPercentPopUp(12.34f, engine::Color(0.2f, 0.6f, 1, 1));
        container->CreateKillPoPup(engine::Color(1, 0.3f, 0.3f, 1));
        int seen = 0, frames = 0;
        for (; frames < 300 && !pops.transform().children().empty(); ++frames) {
            std::vector<Item> fixed{{"TopBar", RectOf("TopBar").screenRect()}};
            for (int i = 0; i < 4; ++i) {
                RectTransform& row = Under("LeaderBoardPanel", "Row" + std::to_string(i));
                if (row.GetComponent<engine::Image>()->enabled()) fixed.push_back({"Row" + std::to_string(i), row.screenRect()});
            }
            for (engine::Transform* t : pops.transform().children()) {
                auto* text = t->gameObject().GetComponent<engine::Text>();
                if (!t->gameObject().activeInHierarchy() || !text || text->GetColor().a <= 0) continue;
                ++seen;
                const Rect r = t->gameObject().GetComponent<RectTransform>()->screenRect();
                EXPECT_TRUE(Inside(r)) << t->gameObject().name() << " at frame " << frames;
                for (const Item& f : fixed)
                    EXPECT_FALSE(Overlap(r, f.rect)) << t->gameObject().name() << " over " << f.name << " at frame " << frames;
            }
            Frames(1);
        }
        EXPECT_GT(seen, 80) << "both pop-ups are shown for a while";
        EXPECT_LT(frames, 300) << "the pop-ups fade out";
    }
}

TEST_F(HudLayout, TextsFitTheirRects) {
    SceneSettings s = ShippedSettings();
    s.match.showFps = true;
    Load(s);
    StartFirstMatch();
    if (HasFatalFailure()) return;
    ExpectFits("BestPercent", "Best: 100.00%");
    ExpectFits("Timer", "01:30");
    ExpectFits("Percent", "100.00%");
    ExpectFits("Kills", "x99");
    ExpectFits("Skull", "\u2620");
    ExpectFits("FPS", "FPS: 144");
    auto* rowText = Under("LeaderBoardPanel", "Row0").transform().Find("Text")->gameObject().GetComponent<engine::Text>();
    rowText->SetText("4- Vesper 100.00%");
    EXPECT_LE(rowText->preferredWidth(), rowText->rectTransform()->size().x);
}

// The start page: its title, level line and tap line, apart, and nothing
// else drawn over them (the match's HUD is out of sight, the stick hidden).
TEST_F(HudLayout, TheStartPageStandsAlone) {
    store->SetInt("CurrentLevel", 4);
    Load(ShippedSettings());
    Frames(30);  // the start territory's pop-up is up
    ASSERT_TRUE(StartPage().activeInHierarchy());
    auto* ui = engine.GetSystem<engine::UiSystem>();
    for (const ScreenSize& size : kSizes) {
        SCOPED_TRACE(Name(size));
        Screen::SetSize(size.w, size.h);
        std::vector<Item> page;
        for (const char* n : {"Title", "Level", "Hint"}) page.push_back({n, Under("StartPage", n).screenRect()});
        ExpectApart(page);
        for (const auto& e : ui->CollectElements()) {
            GameObject& g = e.graphic->gameObject();
            if (g.transform().IsChildOf(StartPage().transform())) continue;
            const Rect r = e.layout.ScreenBounds();
            if (r.width() * r.height() <= 0 || e.graphic->GetColor().a <= 0) continue;  // out of sight
            for (const Item& p : page) EXPECT_FALSE(Overlap(r, p.rect)) << g.name() << " over the start page's " << p.name;
        }
    }
}

// The end of a match: the final ranking's title, every row and its button;
// the game-over message, its button and the time-out notice.
TEST_F(HudLayout, TheEndPagesFitEveryScreen) {
    Load(ShippedSettings());
    Frames(2);
    GameObject& final = FinalPanel();
    final.SetActive(true);
    for (engine::Transform* row : final.transform().Find("Layout")->children()) row->gameObject().SetActive(true);
    FinalNext().SetActive(true);
    Overlay().SetActive(true);
    OverlayNext().SetActive(true);
    TimeOutNotice().SetActive(true);
    for (const ScreenSize& size : kSizes) {
        SCOPED_TRACE(Name(size));
        Screen::SetSize(size.w, size.h);
        std::vector<Item> ranking{{"Title", Under("FinalLeaderBoard", "Title").screenRect()},
                                  {"ButtonNext", FinalNext().GetComponent<RectTransform>()->screenRect()}};
        for (engine::Transform* row : final.transform().Find("Layout")->children())
            ranking.push_back({row->gameObject().name(), row->gameObject().GetComponent<RectTransform>()->screenRect()});
        EXPECT_EQ(ranking.size(), 2 + ShippedSettings().enemies.colors.size() + 1);
        ExpectApart(ranking);
        ExpectApart({{"Message", Under("GameOver", "MessageBack").screenRect()},
                     {"ButtonNext", OverlayNext().GetComponent<RectTransform>()->screenRect()},
                     {"TimeIsOut", TimeOutNotice().GetComponent<RectTransform>()->screenRect()}});
    }
}

// Every HUD text reads at a contrast of at least 4.5:1 against what lies
// behind it, over the brightest arena there could be (white).
TEST_F(HudLayout, TextsReadOverTheArena) {
    Load(ShippedSettings());
    StartFirstMatch();
    if (HasFatalFailure()) return;
    auto colourOf = [&](engine::Transform& t) -> engine::Color {
        if (auto* text = t.gameObject().GetComponent<engine::Text>()) return text->GetColor();
        return t.gameObject().GetComponent<engine::Image>()->GetColor();
    };
    auto at = [&](const std::string& path) -> engine::Transform& {
        engine::Transform* t = &Named(path.substr(0, path.find('/')))->transform();
        for (std::size_t from = path.find('/'); from != std::string::npos;) {
            const std::size_t to = path.find('/', from + 1);
            t = t->Find(path.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1));
            from = to;
        }
        return *t;
    };
    // A text, and the panels under it from the bottom up.
    struct Case {
        std::string text;
        std::vector<std::string> under;
    };
    const std::vector<Case> cases = {
        {"BestPercent", {"TopBar"}},
        {"TimerBack/Timer", {"TopBar", "TimerBack"}},
        {"ProgressBar/Percent", {"TopBar"}},
        {"Skull", {"TopBar"}},
        {"Kills", {"TopBar"}},
        {"TimeIsOut/Text", {"GameOver", "TimeIsOut"}},
        {"GameOver/MessageBack/Message", {"GameOver", "GameOver/MessageBack"}},
        {"GameOver/ButtonNext/Caption", {"GameOver/ButtonNext"}},
        {"StartPage/Title", {"StartPage"}},
        {"StartPage/Hint", {"StartPage"}},
        {"StartPage/Level", {"StartPage"}},
        {"FinalLeaderBoard/Title", {"FinalLeaderBoard"}},
        {"FinalLeaderBoard/Layout/Item1/Name", {"FinalLeaderBoard", "FinalLeaderBoard/Layout/Item1"}},
        {"FinalLeaderBoard/ButtonNext/Caption", {"FinalLeaderBoard/ButtonNext"}},
    };
    for (const Case& c : cases) {
        engine::Color behind = engine::Color::White();
        for (const std::string& panel : c.under) behind = engine::Composite(colourOf(at(panel)), behind);
        EXPECT_GE(engine::math::ContrastRatio(colourOf(at(c.text)), behind), 4.5f) << c.text;
    }
    // The player's row of the final ranking, in its highlight.
    auto* item = at("FinalLeaderBoard/Layout/Item0").gameObject().GetComponent<Kestrelbay::UI::FinalLeaderBoardItem>();
    EXPECT_GE(engine::math::ContrastRatio(engine::Color::White(), item->_color), 4.5f);
    // The live rows in every character's colour: the ink follows the row.
    std::vector<engine::Color> colours = settings.enemies.colors;
    colours.push_back(settings.player.color);
    auto& rowBg = *at("LeaderBoardPanel/Row0").gameObject().GetComponent<engine::Image>();
    auto& rowText = *at("LeaderBoardPanel/Row0/Text").gameObject().GetComponent<engine::Text>();
    for (const engine::Color& colour : colours) {
        rowBg.SetColor(colour);
        Frames(1);
        EXPECT_GE(engine::math::ContrastRatio(rowText.GetColor(), rowBg.GetColor()), 4.5f)
            << colour.r << " " << colour.g << " " << colour.b;
    }
}

// The shipped scene keeps the frame-rate readout off.
TEST_F(HudLayout, NoFrameRateReadoutInTheShippedScene) {
    Load(ShippedSettings());
    EXPECT_EQ(Named("FPS"), nullptr);
}

}  // namespace
}  // namespace matchtest
