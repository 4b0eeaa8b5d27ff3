// The match drawn between physics steps: the runner, the camera that
// follows it and the column's label glide evenly at any display rate, and
// drawing that way changes nothing the game decides or reports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/platform/random.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/scene/travel_measure.h"
#include "engine/ui/ui_system.h"
#include "game/match/match_fixture.h"
#include "game/scene/game_scene.h"
#include "game/scene/match_report.h"

namespace matchtest {
namespace {

// Runs in the render turn (after the UI has built its overlay) and notes
// where things are drawn.
class DrawProbe : public engine::FrameSystem {
public:
    std::function<void()> onRender;
    void Render() override {
        if (onRender) onRender();
    }
};

using testsupport::Measure;
using testsupport::Travel;

class SmoothRun : public MatchTest, public ::testing::WithParamInterface<double> {};

// The runner heads straight on at its settled speed; the camera and the
// column's label are drawn with it.
TEST_P(SmoothRun, TravelPerFrameIsEven) {
    const double dt = GetParam();
    Load(LoneSettings());
    StartFirstMatch();
    if (HasFatalFailure()) return;
    Seconds(2);  // up to speed, and the camera's start move is over

    auto& probe = engine.AddSystem(std::make_unique<DrawProbe>());
    engine.SetRenderEnabled(true);
    // The undrawn steps kept no poses to draw between: drawing glides from
    // the first step taken with it on.
    for (double t = 0; t < 0.02 + 1e-9; t += dt) engine.RunFrame(dt);
    engine::Transform& model = player()->Model();
    engine::GameObject* label = Named("StackCounter");
    ASSERT_NE(label, nullptr);
    std::vector<engine::Vec3> runner;
    // Where the camera and the label are drawn from the runner, drawn and
    // as simulated: the same, so they glide with it.
    std::vector<engine::Vec3> drawnCamera, drawnLabel, camera, column;
    auto cameraAt = [] { return engine::Camera::main()->transform().position(); };
    probe.onRender = [&] {
        runner.push_back(model.position());
        drawnCamera.push_back(cameraAt() - model.position());
        drawnLabel.push_back(label->transform().position() - model.position());
    };
    for (int i = 0; i < static_cast<int>(1.0 / dt); ++i) {
        engine.RunFrame(dt);
        camera.push_back(cameraAt() - model.position());
        column.push_back(label->transform().position() - model.position());
    }

    const double speed = settings.character.speed / (settings.character.drag * 0.02);
    const Travel t = Measure(runner);
    EXPECT_EQ(t.still, 0) << "frames that show no travel";
    EXPECT_LE(t.cv, 0.05);
    EXPECT_NEAR(t.mean, speed * dt, speed * dt * 0.05);
    ASSERT_EQ(drawnCamera.size(), camera.size());
    for (std::size_t i = 0; i < camera.size(); ++i) {
        EXPECT_LT(glm::length(drawnCamera[i] - camera[i]), 1e-4f) << "camera, frame " << i;
        EXPECT_LT(glm::length(drawnLabel[i] - column[i]), 1e-4f) << "column label, frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayRates, SmoothRun, ::testing::Values(1.0 / 60, 1.0 / 90, 1.0 / 120, 1.0 / 144),
                         [](const auto& info) { return std::to_string(std::lround(1.0 / info.param)) + "Hz"; });

// An autopilot match drawn at 60 frames a second, with the drawing shifted
// between steps or not: the reports match byte for byte. The length is
// TURFSTACK_SMOOTH_SECONDS game seconds (default 6; `make smooth-check`
// plays whole matches).
class SameReport : public ::testing::TestWithParam<int> {};

struct Played {
    std::string report;
    int shiftedFrames = 0;  // frames whose runner was drawn off its simulated spot
};

Played Play(std::uint64_t seed, bool smooth, double seconds) {
    engine::EngineServices services;
    services.settings = std::make_unique<engine::InMemorySettingsStore>();
    services.random = std::make_unique<engine::Random>(seed);
    engine::Engine eng(std::move(services));
    eng.AddSystem(std::make_unique<engine::PhysicsWorld>());
    eng.AddSystem(std::make_unique<engine::UiSystem>());
    auto& probe = eng.AddSystem(std::make_unique<DrawProbe>());
    eng.interpolation().enabled = smooth;
    eng.SetRenderEnabled(true);
    GameSceneOptions options;
    options.autopilot = true;
    RegisterGameScene(eng.scene(), ShippedSettings(), options);
    eng.scene().LoadSceneNow(kGameSceneName);

    Played out;
    engine::Vec3 drawn(0);
    probe.onRender = [&] {
        if (auto* p = eng.scene().FindObjectOfType<PlayerMovement>(true)) drawn = p->transform().position();
    };
    const int frames = static_cast<int>(std::lround(seconds * 60));
    for (int i = 0; i < frames; ++i) {
        eng.RunFrame(1.0 / 60);
        if (auto* p = eng.scene().FindObjectOfType<PlayerMovement>(true))
            out.shiftedFrames += p->transform().position() != drawn;
    }
    out.report = MatchReport(eng.scene(), seed).dump();
    return out;
}

TEST_P(SameReport, WithAndWithoutDrawingBetweenSteps) {
    const char* env = std::getenv("TURFSTACK_SMOOTH_SECONDS");
    const double seconds = env ? std::atof(env) : 6.0;
    const Played smooth = Play(GetParam(), true, seconds);
    const Played plain = Play(GetParam(), false, seconds);
    EXPECT_EQ(smooth.report, plain.report);
    EXPECT_GT(smooth.shiftedFrames, 60) << "the smooth run drew the runner between steps";
    EXPECT_EQ(plain.shiftedFrames, 0);
    EXPECT_EQ(smooth.report.find("start-page"), std::string::npos) << "the match began: " << smooth.report;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SameReport, ::testing::Range(1, 21));

}  // namespace
}  // namespace matchtest
