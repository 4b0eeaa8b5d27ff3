// Off-screen enemy arrows: where an arrow goes for a point on a 1280 x 720
// screen, and the controller serving the roster through a real camera.

#include "game/hud/enemy_indicators.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "game/hud/character_ui.h"
#include "game/hud/hud_fixture.h"
#include "game/hud/text_widget.h"
#include "game/opponents/enemy_container.h"
#include "game/opponents/enemy_movement.h"

namespace hudtest {
namespace {

namespace UI = Kestrelbay::UI;
using Kind = UI::IndicatorPlacement::Kind;

// Checks arrow placement twice: PlaceIndicator alone on a table of points, then the controller
// with a camera, a roster and three arrows. The placement takes the line from C to the projected
// point, stretches it by the shorter of two legs and clamps the end to 70 pixels from the borders,
// which gives the 70, 1210 and 650 seen throughout. In the scene tests the roster's order decides
// which arrow serves which enemy, and a change shows only after a drawn frame.
constexpr float kW = 1280, kH = 720;
// C is where the arrows' directions start from. It lies right of and above the middle (640, 360),
// so a far point level with the middle still gets an arrow tipped slightly downwards.
const float kCx = kW / 1.1f, kCy = kH / 1.1f;  // (1163.64, 654.55)

// v must not be zero, as it is divided by its length. The table test skips hidden and kept cases
// before it gets here, because their direction is the zero vector.
Vec2 Unit(Vec2 v) {
    return v / std::sqrt(v.x * v.x + v.y * v.y);
}

TEST(PlaceIndicator, PinsOffScreenPointsToTheBorderAndHidesOnScreenOnes) {
    struct Case {
        const char* what;
        Vec3 screen;
        Kind kind;
        Vec2 position;
        Vec2 direction;  // for shown arrows
    };
    // Small multiples of the smallest positive float are exact, so the depth limit can be tried
    // from both sides: 7 is kept, 9 is placed just like depth 10.
    const float tiny = std::numeric_limits<float>::denorm_min();
    // For (2000, 300) the way from C is (836.4, -354.5). The horizontal leg stretches it by 1163.6
    // / 836.4 = 1.391, the vertical one by 654.5 / 354.5 = 1.846; the shorter ends at (2327,
    // 161.3), clamped to (1210, 161.3). Behind the camera the way is reversed: (640, 360) gives
    // (523.6, 294.5), which ends at (2327, 1309), clamped to (1210, 650). Hidden points get a
    // clamped position too.
    const Case cases[] = {
        {"in front, inside", {640, 360, 10}, Kind::Hidden, {640, 360}, {}},
        {"on the bottom-left corner: borders count as inside", {0, 0, 10}, Kind::Hidden, {70, 70}, {}},
        {"on the top-right corner", {kW, kH, 10}, Kind::Hidden, {1210, 650}, {}},
        {"in front, off to the right", {2000, 300, 10}, Kind::Shown, {1210, 161.3f}, {836.4f, -354.5f}},
        // Unclamped (0, 666.2): the flat direction's zero y is taken as 0.01.
        {"in front, far left at C's height", {-500, kCy, 10}, Kind::Shown, {70, 650}, {-1, 0}},
        // Unclamped (1170.2, 0): zero x taken as 0.01, the vertical leg is shorter.
        {"in front, straight below C", {kCx, -300, 10}, Kind::Shown, {1170.2f, 70}, {0, -1}},
        {"behind the camera, mirrored inside", {640, 360, -10}, Kind::Shown, {1210, 650}, {523.6f, 294.5f}},
        {"behind the camera, straight above C", {kCx, 2000, -3}, Kind::Shown, {1170.2f, 70}, {0, -1}},
        {"on the camera's plane", {2000, 300, 0}, Kind::Keep, {}, {}},
        {"within eight of the smallest float of it", {2000, 300, 7 * tiny}, Kind::Keep, {}, {}},
        {"just beyond that", {2000, 300, 9 * tiny}, Kind::Shown, {1210, 161.3f}, {836.4f, -354.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UI::IndicatorPlacement p = UI::PlaceIndicator(c.screen, kW, kH);
        ASSERT_EQ(p.kind, c.kind);
        if (c.kind == Kind::Keep) continue;
        EXPECT_NEAR(p.position.x, c.position.x, 0.1f);
        EXPECT_NEAR(p.position.y, c.position.y, 0.1f);
        if (c.kind != Kind::Shown) continue;
        // Only the way is compared, not the length: some rows hold plain differences from C,
        // others unit steps.
        const Vec2 want = Unit(c.direction), got = Unit(p.direction);
        EXPECT_NEAR(got.x, want.x, 1e-3f);
        EXPECT_NEAR(got.y, want.y, 1e-3f);
    }
}

TEST(PlaceIndicator, AScreenNarrowerThanTwoBordersKeepsTheArrowInItsMiddle) {
    // Two borders of 70 need 140 pixels and the screen has 100, so the lower limit 70 would lie
    // above the upper limit 30. The arrow goes to 100 / 2 = 50 instead.
    const UI::IndicatorPlacement p = UI::PlaceIndicator({500, 50, 10}, 100, 720);
    EXPECT_EQ(p.kind, Kind::Shown);
    EXPECT_EQ(p.position.x, 50.f);
    EXPECT_TRUE(std::isfinite(p.position.y));
}

// A camera at the origin looking along +z, a roster of parked enemies (their
// objects are inactive, so they only stand where they are put) and three
// arrows built as the game scene builds them.
class IndicatorTest : public HudTest {
  public:
    IndicatorTest() {
        engine.SetRenderEnabled(true);  // arrows and names turn in frames that are drawn
        engine::Screen::SetSize(1280, 720);
        auto& cam = engine.scene().CreateGameObject("Main Camera").AddComponent<engine::Camera>();
        cam.fieldOfView = 60;
        camera = &cam;
        container = &engine.scene()
                         .CreateGameObject("EnemyContainer")
                         .AddComponent<Kestrelbay::Gameplay::EnemyContainer>();
        engine::RectTransform& layer = engine::ui::CreateElement(canvas->transform(), "EnemyIndicators");
        layer.Stretch();
        controller = &layer.gameObject().AddComponent<UI::EnemyIndicatorController>();
        // Each arrow needs its image and name set and a place in the controller's list; `arrows`
        // is filled in the same order, so an index means the same arrow in both.
        for (int i = 0; i < 3; ++i) {
            engine::Image& image = engine::ui::CreateImage(layer.transform(), "Arrow" + std::to_string(i),
                                                           Color::White(), engine::ImageShape::Dart);
            image.rectTransform()->sizeDelta = {56, 56};
            engine::Text& name = engine::ui::CreateText(image.transform(), "Name", "", 26);
            auto& item = image.gameObject().AddComponent<UI::EnemyIndicatorItem>();
            item._arrowImage = &image;
            item._enemyName = &name;
            controller->_arrows.emplace_back(&item);
            arrows.push_back(&item);
        }
    }

    // The screen's size is not held by this engine object, so it is set again here; later tests
    // then find 720 x 1280 and not this wide screen.
    ~IndicatorTest() override { engine::Screen::SetSize(720, 1280); }

    // Adds an enemy at the end of the roster, so the order of calls decides which arrow serves it.
    // The object is switched off before EnemyMovement is added, so the component never starts out
    // active. The object's name is what the arrow's label shows.
    EnemyMovement& Enemy(const std::string& name, Color color, Vec3 at) {
        GameObject& go = engine.scene().CreateGameObject(name);
        go.SetActive(false);
        go.transform().SetPosition(at);
        auto& e = go.AddComponent<EnemyMovement>();
        e.SetColor(color);
        container->Enemies().emplace_back(&e);
        return e;
    }

    bool Shown(int i) const { return arrows[i]->gameObject().activeSelf(); }
    Vec2 Where(int i) const { return arrows[i]->GetComponent<engine::RectTransform>()->screenPosition(); }
    // Where the arrow's up axis points on the screen.
    Vec2 Pointing(int i) const {
        Vec3 up = arrows[i]->transform().localRotation() * Vec3(0, 1, 0);
        EXPECT_NEAR(up.z, 0, 1e-5) << "turned in the screen's plane";
        return {up.x, up.y};
    }
    int ShownCount() const {
        int n = 0;
        for (int i = 0; i < 3; ++i) n += Shown(i);
        return n;
    }

    engine::Camera* camera = nullptr;
    Kestrelbay::Gameplay::EnemyContainer* container = nullptr;
    UI::EnemyIndicatorController* controller = nullptr;
    std::vector<UI::EnemyIndicatorItem*> arrows;
};

TEST_F(IndicatorTest, OffScreenEnemiesGetArrowsAtTheBorderInTheirColourAndName) {
    const Color red(1, 0.3f, 0.3f, 1), green(0.2f, 0.8f, 0.4f, 1), violet(0.7f, 0.4f, 1, 1);
    Enemy("Rook", red, {0, 0, 10});       // in the middle of the picture
    Enemy("Vesper", green, {50, 0, 10});  // far to the right
    Enemy("Juno", violet, {0, 0, -10});   // behind the camera: mirrored onto the middle
    Frames(1);

    EXPECT_FALSE(Shown(0)) << "an enemy on screen needs no arrow";

    ASSERT_TRUE(Shown(1));
    // The camera's own projection gives the expected direction, so no pixel has to be written
    // down; the assert makes sure the point lies past the right border.
    const Vec3 s = camera->WorldToScreenPoint({50, 0, 10});
    ASSERT_GT(s.x, kW);
    EXPECT_NEAR(Where(1).x, 1210, 0.1f);
    const Vec2 d = Unit({s.x - kCx, s.y - kCy}), up = Pointing(1);
    EXPECT_NEAR(up.x, d.x, 1e-4f);
    EXPECT_NEAR(up.y, d.y, 1e-4f);
    EXPECT_EQ(arrows[1]->_arrowImage->GetColor(), green);
    EXPECT_EQ(arrows[1]->_enemyName->GetColor(), green);
    EXPECT_EQ(arrows[1]->_enemyName->text(), "Vesper");

    ASSERT_TRUE(Shown(2));
    // (0, 0, -10) projects onto the middle (640, 360) with negative depth, as in the mirrored row
    // of the placement table: the arrow sits in the corner and points along C minus the middle.
    EXPECT_NEAR(Where(2).x, 1210, 0.1f);
    EXPECT_NEAR(Where(2).y, 650, 0.1f);
    const Vec2 away = Unit({523.6f, 294.5f}), up2 = Pointing(2);
    EXPECT_NEAR(up2.x, away.x, 1e-3f);
    EXPECT_NEAR(up2.y, away.y, 1e-3f);
    EXPECT_EQ(arrows[2]->_enemyName->text(), "Juno");

    // The name reads level, behind the arrow's tail, clear of it and on the
    // screen.
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        const engine::UiLayout name = arrows[i]->_enemyName->rectTransform()->layout();
        // toScreen.x is the text's own x axis on the screen: no y part means no tilt, and a
        // positive x means it is not turned right round.
        EXPECT_NEAR(name.toScreen.x.y, 0, 1e-4f) << "level";
        EXPECT_GT(name.toScreen.x.x, 0);
        const engine::Rect box = name.ScreenBounds();
        EXPECT_FALSE(box.Contains(Where(i)));
        EXPECT_LT(box.center().x, Where(i).x) << "inwards of a right-hand arrow";
        // 28 is half the 56 pixel arrow. Half the name's width counts only as far as it lies along
        // the arrow: in full for a level arrow, not at all for one pointing straight up.
        EXPECT_GT(glm::length(box.center() - Where(i)), 28 + box.width() * 0.5f * std::abs(Pointing(i).x));
        EXPECT_TRUE(box.min.x >= 0 && box.max.x <= kW && box.min.y >= 0 && box.max.y <= kH);
    }
}

TEST_F(IndicatorTest, ArrowsFollowTheRosterSlotBySlot) {
    Frames(1);
    EXPECT_EQ(ShownCount(), 0) << "no enemies, no arrows";

    // The four stand to the left, to the right, above and below the view, so an arrow's border
    // tells which enemy it serves.
    EnemyMovement& rook = Enemy("Rook", Color::Red(), {-60, 0, 10});
    Enemy("Vesper", Color::Green(), {60, 0, 10});
    Enemy("Juno", Color::Blue(), {0, 80, 10});
    Enemy("Talon", Color::White(), {0, -80, 10});  // one more than there are arrows
    Frames(1);
    EXPECT_EQ(ShownCount(), 3);
    EXPECT_EQ(arrows[0]->_enemyName->text(), "Rook");
    EXPECT_NEAR(Where(0).x, 70, 0.1f);

    // Rook leaves the roster: the enemies behind it move down a slot.
    container->RemoveEnemy(rook);
    Frames(1);
    EXPECT_EQ(ShownCount(), 3);
    const char* names[] = {"Vesper", "Juno", "Talon"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(arrows[i]->_enemyName->text(), names[i]);
    // Arrow 0 served Rook at the left border, 70, and now serves Vesper at the right one, 1210;
    // arrow 2 has taken Talon at the bottom.
    EXPECT_NEAR(Where(0).x, 1210, 0.1f);
    EXPECT_NEAR(Where(2).y, 70, 0.1f);

    container->Enemies().clear();
    Frames(1);
    EXPECT_EQ(ShownCount(), 0);
}

TEST_F(IndicatorTest, UndrawnFramesLeaveTheArrowsAndTheNextDrawnFrameSetsThemAll) {
    Enemy("Rook", Color::Red(), {0, 0, 10});
    EnemyMovement& vesper = Enemy("Vesper", Color::Green(), {50, 0, 10});
    Frames(1);
    ASSERT_TRUE(Shown(1));
    ASSERT_FALSE(Shown(2));
    const Vec2 where = Where(1), up = Pointing(1);
    const engine::Quat nameTurn = arrows[1]->_enemyName->transform().localRotation();

    engine.SetRenderEnabled(false);
    // Both changes would show in a drawn frame: Vesper's arrow would move to the corner (1210,
    // 650) and Juno would get arrow 2.
    vesper.transform().SetPosition({0, 0, -10});  // behind the camera now
    Enemy("Juno", Color::Blue(), {-50, 0, 10});
    Frames(2);
    EXPECT_FALSE(Shown(0));
    ASSERT_TRUE(Shown(1));
    EXPECT_EQ(Where(1), where) << "left where it was drawn";
    EXPECT_EQ(Pointing(1), up);
    EXPECT_EQ(arrows[1]->_enemyName->transform().localRotation(), nameTurn);
    EXPECT_FALSE(Shown(2)) << "Juno's arrow waits for a drawn frame";

    // The next drawn frame shows, places, names and turns them all.
    engine.SetRenderEnabled(true);
    Frames(1);
    EXPECT_FALSE(Shown(0));
    ASSERT_TRUE(Shown(1));
    EXPECT_NEAR(Where(1).x, 1210, 0.1f);
    EXPECT_NEAR(Where(1).y, 650, 0.1f);
    const Vec2 away = Unit({523.6f, 294.5f});
    EXPECT_NEAR(Pointing(1).x, away.x, 1e-3f);
    EXPECT_NEAR(Pointing(1).y, away.y, 1e-3f);
    ASSERT_TRUE(Shown(2));
    EXPECT_NEAR(Where(2).x, 70, 0.1f);
    EXPECT_EQ(arrows[2]->_enemyName->text(), "Juno");
    EXPECT_EQ(arrows[2]->_arrowImage->GetColor(), Color::Blue());
    // Not exactly -1: C lies higher on the screen than Juno's point, so the arrow also tips a
    // little downwards.
    EXPECT_LT(Pointing(2).x, -0.9f) << "pointing left";
}

TEST_F(IndicatorTest, AnEnemyOnTheCamerasPlaneKeepsItsArrowAsItWas) {
    EnemyMovement& e = Enemy("Rook", Color::Red(), {60, 0, 10});
    Frames(1);
    ASSERT_TRUE(Shown(0));
    const Vec2 where = Where(0), up = Pointing(0);
    // At this depth the placement answers Keep, so the arrow is neither hidden nor moved even
    // though the frame is drawn.
    e.transform().SetPosition({5, 0, 0});  // depth exactly zero
    ASSERT_EQ(camera->WorldToScreenPoint(e.transform().position()).z, 0.f);
    Frames(1);
    EXPECT_TRUE(Shown(0));
    EXPECT_EQ(Where(0), where);
    EXPECT_EQ(Pointing(0), up);
}

TEST_F(IndicatorTest, ANameTagTurnsAwayFromTheCamera) {
    camera->transform().SetPosition({0, 10, -10});
    GameObject& tag = engine.scene().CreateGameObject("NameTag");
    tag.transform().SetPosition({4, 1, 6});
    tag.AddComponent<UI::CharacterUI>();
    Frames(1);
    const Vec3 forward = tag.transform().rotation() * Vec3(0, 0, 1);
    // Forward is the tag's position minus the camera's, here (4, -9, 16) before scaling to length
    // one.
    const Vec3 want = glm::normalize(Vec3(4, 1, 6) - Vec3(0, 10, -10));
    EXPECT_NEAR(glm::dot(forward, want), 1, 1e-5);
    const Vec3 right = tag.transform().rotation() * Vec3(1, 0, 0);
    EXPECT_NEAR(right.y, 0, 1e-5) << "upright: world up stays up";

    tag.transform().SetPosition({-8, 1, 0});
    Frames(1);
    const Vec3 again = tag.transform().rotation() * Vec3(0, 0, 1);
    EXPECT_NEAR(glm::dot(again, glm::normalize(Vec3(-8, 1, 0) - Vec3(0, 10, -10))), 1, 1e-5) << "every frame";

    // Undrawn frames leave it facing as it was.
    engine.SetRenderEnabled(false);
    const engine::Quat held = tag.transform().rotation();
    // This place would call for another rotation, so an exact match below shows that none was set.
    tag.transform().SetPosition({8, 1, 0});
    Frames(1);
    EXPECT_EQ(tag.transform().rotation(), held);

    // The number over the player's column turns the same way.
    GameObject& label = engine.scene().CreateGameObject("StackCounter");
    label.transform().SetPosition({2, 3, 4});
    label.AddComponent<UI::PlayerStackCounter>();
    Frames(1);
    // The identity: the label has not been turned since it was created, so the turn checked below
    // must come from the drawn frame.
    EXPECT_EQ(label.transform().rotation(), engine::Quat(1, 0, 0, 0)) << "undrawn: not turned";
    engine.SetRenderEnabled(true);
    Frames(1);
    const Vec3 labelForward = label.transform().rotation() * Vec3(0, 0, 1);
    EXPECT_NEAR(glm::dot(labelForward, glm::normalize(Vec3(2, 3, 4) - Vec3(0, 10, -10))), 1, 1e-5);
}

}  // namespace
}  // namespace hudtest
