/*
 * Builds the renderer's demo scene and the engine that runs it. CreateDemo checks the fonts, makes
 * an engine with a settings file and a seeded random source, adds the UI and the caller's drawing,
 * then has BuildDemoScene fill the scene and play it forward. From then on the engine's frames
 * drive small behaviours: runners circle and switch their own trails, the camera rig eases after
 * the player's runner, and a key and a button share one jump. The systems must be in the engine
 * before the scene is built, because building it already runs frames.
 */
#include "app/demo_scene.h"

#include <cmath>
#include <vector>

#include "engine/geometry/extruder.h"
#include "engine/platform/settings_store.h"
#include "engine/render/animator.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/models.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/scene/overlay.h"
#include "engine/ui/ui.h"

namespace app {

using namespace engine;

namespace {

// Runs its object round a circle, facing the way it goes.
class DemoLoop : public Behaviour {
public:
    Vec3 centre{0};
    float radius = 2.f;
    float speed = 2.f;  // units a second
    // Never wrapped back to 0..360: it just keeps growing, or shrinking when anticlockwise.
    float angle = 0;    // degrees round the circle, from +z
    bool clockwise = true;
    Vec3 home{0};
    float homeRadius = 3.f;

protected:
    void Update() override {
        // Speed over radius is radians a second, turned into degrees here. With speed 2 and radius
        // 2.5 that is 0.8 radians, about 46 degrees a second. The radius must not be zero.
        const float step = speed / radius * math::kRad2Deg * Time::deltaTime();
        angle += clockwise ? step : -step;
        const float a = angle * math::kDeg2Rad;
        transform().SetPosition(centre + Vec3(std::sin(a), 0, std::cos(a)) * radius);
        // The heading is the circle's tangent, a quarter turn from the radius. At angle 0 the
        // runner is on the +z side; going clockwise it moves towards +x, which is heading 90.
        transform().SetRotation(math::Euler(0, angle + (clockwise ? 90.f : -90.f), 0));
        // The trail is laid outside home only; a moment after getting back
        // the land would be taken and the trail gone.
        if (auto* trail = GetComponentInChildren<TrailRenderer>()) {
            // Measured from home, not from the circle's centre, so the loop has to cross the edge
            // of home for the trail to stop and start.
            const bool outside = math::Distance(transform().position(), home) > homeRadius;
            // Seconds since the runner got back; held at zero while it is outside.
            inside_ = outside ? 0.f : inside_ + Time::deltaTime();
            trail->emitting = outside;
            // The finished trail stays for 0.6 seconds after the return. The count test skips
            // trails that are already empty.
            if (inside_ > 0.6f && trail->positionCount() > 0) trail->Clear();
        }
    }

private:
    float inside_ = 0;
};

// Keeps its object (the camera rig) over the target, easing after it.
class DemoFollow : public Behaviour {
public:
    Ref<GameObject> target;
    float sharpness = 5.f;

protected:
    void LateUpdate() override {
        GameObject* t = target.get();
        // Without a target the rig stays where it is.
        if (!t) return;
        // The exponential makes the easing independent of the frame rate. At 60 frames a second k
        // is about 0.08 and at 30 about 0.154, and two steps of 0.08 cover the same share of the
        // gap as one of 0.154.
        const float k = 1.f - std::exp(-sharpness * Time::deltaTime());
        transform().SetPosition(math::Lerp(transform().position(), t->transform().position(), k));
    }
};

// Jumps the runner on Space (the on-screen button does it too).
class DemoJump : public Behaviour {
public:
    void Jump() {
        if (auto* a = GetComponent<Animator>()) a->SetTrigger("Jump");
    }

protected:
    void Update() override {
        if (Engine::Current().input().KeyWentDown(Key::Space)) Jump();
    }
};

// A puff of sparks every so often.
class DemoSparkle : public Behaviour {
public:
    float every = 1.f;

protected:
    void Update() override {
        left_ -= Time::deltaTime();
        if (left_ <= 0) {
            // Adding the period, rather than setting it, carries the overshoot into the next wait,
            // so the puffs don't drift later. With 0.01 left and a step of 0.017 the next wait is
            // 0.993. The countdown starts at zero, so the first update already gives a puff.
            left_ += every;
            if (auto* p = GetComponent<ParticleSystem>()) p->Play();
        }
    }

private:
    float left_ = 0.f;
};

Color Darker(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
// Moves each channel the fraction f of the way to 1 and keeps alpha: red 0.18 with f 0.12 becomes
// about 0.28. With f from 0 to 1 the channels stay in range.
Color Lighter(Color c, float f) { return {c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, c.a}; }

// A territory: a thin slab on a 45-gon with a darker, wider rim below it.
void AddTerritory(Scene& s, const Vec3& at, float radius, Color color) {
    // Corners every 8 degrees, starting at +y and turning towards +x. The radius reaches the
    // corners, so the straight edges lie very slightly inside it.
    auto outline = [](float r) {
        std::vector<Vec2> pts;
        for (int i = 0; i < 45; ++i) {
            const float a = 2.f * math::kPi * static_cast<float>(i) / 45.f;
            pts.emplace_back(std::sin(a) * r, std::cos(a) * r);
        }
        return pts;
    };
    auto& rim = s.CreateGameObject("Territory rim");
    rim.transform().SetPosition(at);
    // Rim and slab share one position. The rim shows because it is 0.16 wider, and the slab covers
    // its middle because 0.06 is thicker than 0.035.
    models::AttachMesh(rim, std::make_shared<Mesh>(BuildPrism(outline(radius + 0.16f), 0.035f, Color::White())),
                       Material::Create("Diffuse", Darker(color, 0.62f)));
    auto& slab = s.CreateGameObject("Territory");
    slab.transform().SetPosition(at);
    models::AttachMesh(slab, std::make_shared<Mesh>(BuildPrism(outline(radius), 0.06f, Color::White())),
                       Material::Create("Diffuse", color));
}

// Makes a runner with its loop, trail and carried blocks. The prefab has to bring a ModelRenderer
// and an Animator, as both are used without a test. Speed is left at DemoLoop's default, so a
// smaller radius means a quicker lap.
GameObject& AddRunner(Scene& s, Color color, const Vec3& home, float homeRadius, const Vec3& centre, float radius,
                      float startAngle, int blocks, bool clockwise) {
    GameObject& runner = s.Instantiate(models::RunnerPrefab(color));
    runner.GetComponent<ModelRenderer>()->SetColor(color);
    auto& loop = runner.AddComponent<DemoLoop>();
    loop.centre = centre;
    loop.radius = radius;
    loop.angle = startAngle;
    loop.clockwise = clockwise;
    loop.home = home;
    loop.homeRadius = homeRadius;
    runner.GetComponent<Animator>()->SetTrigger("Run");

    // The trail rides just above the territories.
    auto& trailObj = s.CreateGameObject("Trail", &runner.transform());
    // As a child of the runner the trail moves with it, and DemoLoop finds it by searching the
    // children. The height of 0.08 clears the 0.06 slabs.
    trailObj.transform().SetLocalPosition({0, 0.08f, -0.1f});
    auto& trail = trailObj.AddComponent<TrailRenderer>();
    trail.time = 3.f;
    trail.startWidth = 0.5f;
    trail.endWidth = 0.5f;
    trail.alignment = TrailAlignment::Flat;
    trail.material().color = Lighter(color, 0.35f);

    const Prefab block = models::BlockPrefab(Lighter(color, 0.45f));
    for (int i = 0; i < blocks; ++i) {
        GameObject& b = s.Instantiate(block, &runner.transform());
        // The first block sits half its height above the runner's back and each further one 0.12
        // higher, so the eighth is 0.84 above the first. The turn of 4 degrees either way keeps
        // the edges of neighbours from lining up.
        b.transform().SetLocalPosition(
            {0, models::kRunnerBackHeight + models::kBlockSize.y * 0.5f + 0.12f * i, -models::kRunnerBackOffset});
        b.transform().SetLocalRotation(math::Euler(0, (i % 2 ? 4.f : -4.f), 0));
    }
    return runner;
}

}  // namespace

void BuildDemoScene(Engine& eng) {
    Scene& s = eng.scene();
    eng.clock().SetTargetFrameRate(60);

    const Color player{0.18f, 0.55f, 1.f, 1.f};
    const Color rival{1.f, 0.36f, 0.36f, 1.f};
    const Color rival2{0.24f, 0.81f, 0.43f, 1.f};
    // The view is near the far edge of the arena, so the ring of posts and
    // the sky beyond it show at the top.
    const Vec3 home{0, 0, 16};

    // The camera rig follows the player; the camera under it makes its
    // start move from close up to the play view.
    auto& rig = s.CreateGameObject("Camera Rig");
    auto& cameraObj = s.CreateGameObject("Main Camera", &rig.transform());
    cameraObj.transform().SetLocalPosition({0, 5.5f, -4.f});
    cameraObj.transform().SetLocalRotation(math::Euler(48, 0, 0));
    Camera& cam = cameraObj.AddComponent<Camera>();
    cam.fieldOfView = 50;
    cam.backgroundColor = {0.53f, 0.78f, 0.92f, 1};
    // The start move works on the camera's local pose while DemoFollow moves the rig above it, so
    // neither overwrites the other.
    auto move = std::make_unique<CameraStartMotion>();
    move->toLocalPosition = {0, 11, -7.5f};
    move->toLocalEuler = {56, 0, 0};
    move->toFieldOfView = 55;
    move->duration = 1.2f;
    auto& camAnim = cameraObj.AddComponent<Animator>();
    camAnim.SetMotion(std::move(move));
    camAnim.SetTrigger("Start");

    auto& sun = s.CreateGameObject("Sun");
    sun.transform().SetRotation(math::Euler(58, -35, 0));
    Light& light = sun.AddComponent<Light>();
    light.color = {1.f, 0.96f, 0.9f, 1};
    light.intensity = 0.62f;

    const float arenaRadius = 24.5f;
    s.Instantiate(models::ArenaPrefab(arenaRadius, {0.97f, 0.94f, 0.88f, 1}, {0.78f, 0.7f, 0.62f, 1}));
    const Prefab post = models::ObstaclePrefab({1.f, 0.62f, 0.3f, 1});
    const int posts = 72;
    for (int i = 0; i < posts; ++i) {
        // 72 posts stand 5 degrees apart. At radius 23.9 that is about 2.1 units between
        // neighbours, and each is turned by its own angle round the ring.
        const float a = 360.f * static_cast<float>(i) / posts;
        const Vec3 at = Vec3(std::sin(a * math::kDeg2Rad), 0, std::cos(a * math::kDeg2Rad)) * (arenaRadius - 0.6f);
        s.Instantiate(post, at, math::Euler(0, a, 0));
    }

    // The player's runner comes home from a loop outside, trail behind it,
    // heading up the screen; the rivals loop out of their own land.
    const Vec3 rivalHome = home + Vec3(-4.6f, 0, 4.6f), rival2Home = home + Vec3(4.6f, 0, 5.8f);
    // The radii here must match those given to AddRunner below, which decide where the trails
    // stop. The homes don't overlap: the first rival's is 6.5 from the player's, and their radii
    // add up to 5.2.
    AddTerritory(s, home, 3.f, Lighter(player, 0.12f));
    AddTerritory(s, rivalHome, 2.2f, Lighter(rival, 0.12f));
    AddTerritory(s, rival2Home, 2.f, Lighter(rival2, 0.12f));

    // The start angle is chosen with the two undrawn seconds at the end in mind. Going
    // anticlockwise at 46 degrees a second, the runner gets from 184 to about 92, which puts it
    // 2.7 from home and heading almost straight along +z. It has then been inside the radius of 3
    // for under 0.2 seconds, so its trail is still there.
    GameObject& me = AddRunner(s, player, home, 3.f, home + Vec3(-2.5f, 0, -2.6f), 2.5f, 184.f, 8, false);
    DemoJump& jump = me.AddComponent<DemoJump>();
    rig.transform().SetPosition(me.transform().position());
    rig.AddComponent<DemoFollow>().target = Ref<GameObject>(&me);
    // Two seconds take this one about 115 degrees clockwise, from 300 round to 55. That is 3.8
    // from its home, well outside the radius of 2.2.
    AddRunner(s, rival, rivalHome, 2.2f, rivalHome + Vec3(2.2f, 0, -1.2f), 2.f, 300.f, 5, true);
    AddRunner(s, rival2, rival2Home, 2.f, rival2Home + Vec3(-1.4f, 0, -1.9f), 2.1f, 100.f, 3, false);

    const Color gold{1.f, 0.82f, 0.3f, 1};
    GameObject& pile = s.Instantiate(models::BlockPilePrefab(gold, 6, 3), home + Vec3(2.9f, 0, -4.2f));
    s.Instantiate(models::BlockPilePrefab(gold, 4, 8), home + Vec3(-0.8f, 0, 6.2f));
    auto& sparks = pile.AddComponent<ParticleSystem>();
    sparks.count = 14;
    sparks.startColor = {1.f, 1.f, 1.f, 1};
    sparks.startSize = 0.2f;
    sparks.startSpeed = 3.2f;
    sparks.startLifetime = 0.7f;
    sparks.spreadAngle = 35.f;
    // Has to be on the same object as the particle system, which it looks up there for each puff.
    pile.AddComponent<DemoSparkle>();

    // A title and a button, in canvas units of a 720 x 1280 screen.
    GameObject& canvasObj = ui::CreateCanvas(s, "Demo Canvas");
    Canvas& canvas = *canvasObj.GetComponent<Canvas>();
    canvas.referenceResolution = {720, 1280};
    canvas.matchWidthOrHeight = 0.5f;
    const Color ink{0.16f, 0.22f, 0.36f, 1};
    Text& title = ui::CreateText(canvasObj.transform(), "Title", "TURFSTACK", 72, ink);
    title.bold = true;
    // Bold is set before the text is measured, and the measured size is then handed to Place, so
    // keep this order.
    title.FitSizeToText();
    title.rectTransform()->Place({0.5f, 0}, {0.5f, 0}, {0, 310}, title.rectTransform()->sizeDelta);
    Text& hint = ui::CreateText(canvasObj.transform(), "Hint",
                                "Run out, loop back, <color=#f07a2a>take the land</color>", 34, ink);
    hint.rectTransform()->Place({0.5f, 0}, {0.5f, 0}, {0, 250}, hint.rectTransform()->sizeDelta);
    Image& button = ui::CreateImage(canvasObj.transform(), "Jump Button", {1.f, 0.55f, 0.25f, 1},
                                    ImageShape::RoundedRectangle);
    button.cornerRadius = 36;
    button.rectTransform()->Place({0.5f, 0}, {0.5f, 0}, {0, 110}, {300, 96});
    Text& label = ui::CreateText(button.transform(), "Label", "JUMP", 44, Color::White());
    label.bold = true;
    // Lets a press on the word reach the button behind it.
    label.raycastTarget = false;
    label.FitSizeToText();
    // The listener keeps a Ref and tests it, so a press after the runner is gone does nothing.
    Ref<DemoJump> jumper(&jump);
    button.gameObject().AddComponent<Button>().onClick.AddListener([jumper] {
        if (jumper) jumper->Jump();
    });

    // Two seconds of play before the first picture, undrawn.
    const bool render = eng.renderEnabled();
    // Drawing is switched off for the run-up and then put back as it was, so an engine that came
    // with it off stays that way.
    eng.SetRenderEnabled(false);
    for (int i = 0; i < 120; ++i) eng.RunFrame(1.0 / 60.0);
    eng.SetRenderEnabled(render);
}

std::unique_ptr<Engine> CreateDemo(const Options& opts, std::string& error,
                                   const std::function<bool(Engine&, std::string&)>& addDrawing) {
    // Checked before anything is made, so a missing font leaves no engine or settings store
    // behind.
    if (std::string problem = Font::CheckDefaultFonts(); !problem.empty()) {
        error = problem;
        return nullptr;
    }
    const std::filesystem::path dir = opts.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(opts.dataDir);
    EngineServices services;
    services.settings = std::make_unique<FileSettingsStore>(dir / "settings.json");
    services.random = std::make_unique<Random>(opts.seed);
    auto eng = std::make_unique<Engine>(std::move(services));
    eng->AddSystem(std::make_unique<UiSystem>());
    // An empty function means no drawing at all. When it fails, the half-built engine is freed on
    // return and the message is the one it left in `error`.
    if (addDrawing && !addDrawing(*eng, error)) return nullptr;
    BuildDemoScene(*eng);
    return eng;
}

}  // namespace app
