// The UI's costs: baking a font atlas once at start-up, building the overlay
// of a HUD each frame, and a pointer press finding its target, in a scene
// that also holds many non-UI objects.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine;

// Loading and baking happen together inside the timed loop, so the reported milliseconds cover
// both, and each pass asks for the font afresh.
void BM_FontLoadAndBake(benchmark::State& state) {
    for (auto _ : state) {
        auto r = Font::Load(Font::kDefaultPath);
        if (!r) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.font);
    }
}
BENCHMARK(BM_FontLoadAndBake)->Unit(benchmark::kMillisecond);

// A HUD: a top bar with a progress bar and a percentage, ten leaderboard
// rows, a few fly-up texts, an on-screen stick and border arrows; plus
// `range(0)` plain objects elsewhere in the scene.
struct Hud {
    Engine eng;
    // Not owned here: the system's unique_ptr is moved into `eng`, so this pointer is good only
    // while `eng` lives.
    UiSystem* ui;
    // The sixteen texts whose strings change each frame: the bar's percentage, one per leaderboard
    // row and the five fly-ups. The player names are left out and keep their strings.
    std::vector<Text*> numbers;

    explicit Hud(int sceneObjects) {
        Screen::SetSize(720, 1280);
        ui = &eng.AddSystem(std::make_unique<UiSystem>());
        for (int i = 0; i < sceneObjects; ++i) eng.scene().CreateGameObject("block");
        GameObject& canvas = ui::CreateCanvas(eng.scene());
        Transform& c = canvas.transform();
        Image& bar = ui::CreateImage(c, "bar", Color(0, 0, 0, 0.5f), ImageShape::RoundedRectangle);
        bar.rectTransform()->Place({.5f, 1}, {.5f, 1}, {0, -40}, {600, 40});
        Image& fill = ui::CreateImage(bar.transform(), "fill", Color(0.2f, 0.8f, 0.3f, 1));
        fill.rectTransform()->Stretch({0, 0}, {-300, 0});
        numbers.push_back(&ui::CreateText(bar.transform(), "pct", "42.50%", 32));
        Image& board = ui::CreateImage(c, "board", Color(0, 0, 0, 0.4f), ImageShape::RoundedRectangle);
        board.rectTransform()->Place({0, 1}, {0, 1}, {20, -100}, {300, 420});
        for (int i = 0; i < 10; ++i) {
            Image& row = ui::CreateImage(board.transform(), "row", Color(1, 1, 1, 0.1f), ImageShape::RoundedRectangle);
            // Rows are 40 apart and 36 high, which leaves a gap of 4. The last one, i = 9, starts
            // at -370 and ends 406 down, inside the board's 420.
            row.rectTransform()->Place({0, 1}, {0, 1}, {10, -10.f - 40.f * i}, {280, 36});
            Text& t = ui::CreateText(row.transform(), "name", std::to_string(i + 1) + ". <color=#ffd200>Player</color>", 24);
            t.alignment = TextAnchor::MiddleLeft;
            t.rectTransform()->Stretch({8, 0}, {-70, 0});
            Text& p = ui::CreateText(row.transform(), "pct", "12.34%", 24);
            p.alignment = TextAnchor::MiddleRight;
            p.rectTransform()->Stretch({200, 0}, {-8, 0});
            numbers.push_back(&p);
        }
        for (int i = 0; i < 5; ++i) {
            Text& fly = ui::CreateText(c, "fly", "<color=lime>+3.25%</color>", 40);
            fly.rectTransform()->anchoredPosition = {-100.f + 50 * i, 100};
            numbers.push_back(&fly);
        }
        Image& stick = ui::CreateImage(c, "stick", Color(1, 1, 1, 0.3f), ImageShape::Disc);
        stick.rectTransform()->sizeDelta = {240, 240};
        ui::CreateImage(stick.transform(), "knob", Color(1, 1, 1, 0.8f), ImageShape::Disc);
        for (int i = 0; i < 4; ++i) {
            Image& a = ui::CreateImage(c, "arrow", Color::Red(), ImageShape::Arrow);
            // The arrows stand at 10, 100, 190 and 280 degrees, so none is aligned with the axes.
            a.rectTransform()->SetRotationZ(90.f * i + 10);
        }
        // One whole frame runs during set-up, so first-frame work stays out of the loops that time
        // the HUD.
        eng.RunFrame(1.0 / 60);
    }
};

void BM_BuildHudOverlay(benchmark::State& state) {
    Hud hud(static_cast<int>(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        // The number differs from the previous pass's, going from 99.25% to 0.25% at frame 100, so
        // no pass can reuse the last strings. Setting the texts is part of the measured time.
        for (Text* t : hud.numbers) t->SetText(std::to_string(frame % 100) + ".25%");
        hud.ui->BuildOverlay();
        benchmark::DoNotOptimize(CurrentOverlay().vertices.data());
    }
    // Four vertices make a quad. The count is taken once, from the last overlay built, so it can
    // shift slightly with how many digits that frame's number had.
    state.counters["quads"] = static_cast<double>(CurrentOverlay().vertices.size() / 4);
}
// Running with 0 and with 5000 plain objects shows whether the cost grows with things that are not
// UI.
BENCHMARK(BM_BuildHudOverlay)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Nothing in the scene changes between passes, so each press repeats the same search over what the
// constructor set up.
void BM_PressRaycast(benchmark::State& state) {
    Hud hud(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(hud.ui->Raycast({100, 1000}));
}
BENCHMARK(BM_PressRaycast)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
