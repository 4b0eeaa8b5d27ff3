/*
 * Runs whole engine frames against a recording device and checks what the Renderer asked of it:
 * which meshes and images were uploaded, how draws were batched and in what order they came. The
 * fixture builds an engine with a renderer and one camera; a test adds objects, calls Frame, then
 * reads the device's records and the renderer's stats. Both describe the latest frame, apart from
 * the device's running upload and destroy counts, so figures wanted later must be copied before
 * the next frame. The overlay is reached through a global function and is therefore cleared around
 * each test. The last test needs no renderer and checks material copying alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>

#include "engine/geometry/extruder.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/models.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/engine.h"
#include "engine/scene/overlay.h"
#include "recording_device.h"

using namespace engine;
using testing_render::RecordingDevice;

namespace {

// Gives each test its own engine, renderer, recording device and camera. The raw pointers own
// nothing: what they point to lives inside the engine, so they are good for as long as it is.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetSize(720, 1280);
        CurrentOverlay().Clear();
        auto dev = std::make_unique<RecordingDevice>();
        // Taken before the move below, after which the unique_ptr here is empty and the renderer
        // owns the device.
        device = dev.get();
        renderer = &e.AddSystem(std::make_unique<Renderer>(std::move(dev)));
        e.SetRenderEnabled(true);
        auto& cam = e.scene().CreateGameObject("Main Camera");
        cam.transform().SetPosition({0, 11, -7.5f});
        // From a height of 11, a pitch of 56 degrees meets the ground 11 / tan 56, about 7.4,
        // further on, so the view centres close to the origin.
        cam.transform().SetRotation(math::Euler(56, 0, 0));
        camera = &cam.AddComponent<Camera>();
        camera->backgroundColor = {0.2f, 0.4f, 0.6f, 1};
    }
    // The overlay outlives the fixture's engine, so shapes left in it would turn up in the next
    // test's draws.
    void TearDown() override { CurrentOverlay().Clear(); }

    GameObject& Add(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& mat, Vec3 at = Vec3(0)) {
        auto& go = e.scene().CreateGameObject("Thing");
        go.transform().SetPosition(at);
        models::AttachMesh(go, mesh, mat);
        return go;
    }
    void Frame() { e.RunFrame(1.0 / 60.0); }

    Engine e;
    RecordingDevice* device = nullptr;
    Renderer* renderer = nullptr;
    Camera* camera = nullptr;
};

// Makes a new Mesh on each call: two calls give equal shapes that still count as different meshes
// for upload and batching.
std::shared_ptr<Mesh> BoxMesh() { return std::make_shared<Mesh>(models::Box({1, 1, 1})); }

}  // namespace

TEST_F(RendererTest, UploadsAMeshOnceAndAgainOnlyWhenItsVersionChanges) {
    auto mesh = BoxMesh();
    auto mat = Material::Create("Diffuse");
    Add(mesh, mat, {-1, 0, 0});
    Add(mesh, mat, {1, 0, 0});

    Frame();
    ASSERT_EQ(device->meshUploads.size(), 1u) << "two renderers of one mesh share one GPU copy";
    const GpuId id = device->meshUploads.begin()->first;
    EXPECT_EQ(device->meshUploads[id], 1);
    EXPECT_EQ(renderer->stats().meshUploads, 1);
    EXPECT_EQ(renderer->stats().bufferUploads, 3);  // vertices, indices, instances

    Frame();
    Frame();
    EXPECT_EQ(device->meshUploads[id], 1);
    EXPECT_EQ(renderer->stats().meshUploads, 0);
    EXPECT_EQ(renderer->stats().bufferUploads, 1);  // the instances alone

    // Recolouring changes the mesh's vertices, so the same GPU id has to be filled a second time.
    mesh->SetColor(Color::Red());
    Frame();
    EXPECT_EQ(device->meshUploads[id], 2);
    EXPECT_EQ(device->meshVertices[id].front().color[0], 255);
    EXPECT_EQ(device->meshVertices[id].front().color[1], 0);
}

TEST_F(RendererTest, BatchesOneMeshAndShaderIntoOneCallWhateverTheColours) {
    auto mesh = models::SharedBlock();
    auto mat = Material::Create("Diffuse");
    for (int i = 0; i < 400; ++i) {
        // Lays the blocks out twenty to a row: i = 45 lands at x = 5 - 10 = -5, z = 2.
        auto& go = Add(mesh, mat, {float(i % 20) - 10, 0, float(i / 20)});
        // Every block with a colour of its own.
        go.GetComponent<MeshRenderer>()->material().color = Color(i / 400.f, 0.5f, 1 - i / 400.f);
    }
    // Neither of these is drawn.
    Add(mesh, mat).GetComponent<MeshRenderer>()->SetEnabled(false);
    Add(mesh, mat).SetActive(false);

    Frame();
    // There are 400 separate material copies here, yet one call: a differing colour does not split
    // a batch.
    ASSERT_EQ(device->meshDraws.size(), 1u);
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    const auto& d = device->meshDraws[0];
    ASSERT_EQ(d.instances.size(), 400u);
    EXPECT_EQ(d.state.blend, BlendMode::Opaque);
    EXPECT_TRUE(d.state.depthWrite);
    EXPECT_TRUE(d.state.cullBackFaces);
    // The colours travel with the instances; the positions too.
    float minRed = 1, maxRed = 0;
    for (const auto& inst : d.instances) {
        minRed = std::min(minRed, inst.color[0]);
        maxRed = std::max(maxRed, inst.color[0]);
    }
    EXPECT_FLOAT_EQ(minRed, 0.f);
    // Red is i / 400, so it runs from 0 up to 399 / 400; finding both ends shows that the colours
    // were not flattened into one.
    EXPECT_FLOAT_EQ(maxRed, 399 / 400.f);
    EXPECT_EQ(mat->color, Color::White()) << "own instances leave the shared material alone";
}

TEST_F(RendererTest, SplitsBatchesByMeshShaderAndSidedness) {
    auto a = BoxMesh(), b = BoxMesh();
    auto lit = Material::Create("Diffuse"), unlit = Material::Create("Unlit"), both = Material::Create("Diffuse");
    both->doubleSided = true;
    Add(a, lit);
    Add(a, lit);
    Add(b, lit);
    Add(a, unlit);
    Add(a, both);
    Frame();
    // The groups are mesh a with the lit material (two objects), mesh b lit, a unlit, and a
    // double-sided: four calls for five instances.
    EXPECT_EQ(renderer->stats().drawCalls, 4);
    EXPECT_EQ(renderer->stats().instances, 5);
    int culled = 0;
    for (const auto& d : device->meshDraws) culled += d.state.cullBackFaces ? 1 : 0;
    // Back faces are culled in all groups but the double-sided one, 4 - 1 = 3.
    EXPECT_EQ(culled, 3);
}

TEST_F(RendererTest, DrawsSeeThroughSurfacesAfterSolidOnesFarthestFirst) {
    auto mesh = BoxMesh();
    auto fade = Material::Create("Diffuse", {1, 1, 1, 0.5f});
    fade->transparent = true;
    auto nearFade = fade->Clone();
    nearFade->color = {0, 1, 0, 0.5f};
    // The near box is added before the far one, so drawing in order of creation would fail the
    // check below.
    Add(mesh, nearFade, {0, 0, 2});
    Add(mesh, fade, {0, 0, 20});
    Add(mesh, Material::Create("Diffuse"), {0, 0, 10});
    Frame();
    // The two see-through boxes differ only in colour: one call, in order.
    ASSERT_EQ(device->meshDraws.size(), 2u);
    EXPECT_EQ(device->meshDraws[0].state.blend, BlendMode::Opaque);
    const auto& fading = device->meshDraws[1];
    EXPECT_EQ(fading.state.blend, BlendMode::Alpha);
    EXPECT_FALSE(fading.state.depthWrite);
    ASSERT_EQ(fading.instances.size(), 2u);
    // The matrix is stored column by column, so element 3 * 4 + 2 = 14 is the z of the
    // translation.
    EXPECT_FLOAT_EQ(fading.instances[0].model[14], 20.f) << "the far one first";
    EXPECT_FLOAT_EQ(fading.instances[1].model[14], 2.f);
    EXPECT_FLOAT_EQ(fading.instances[1].color[1], 1.f);
    EXPECT_FLOAT_EQ(fading.instances[1].color[3], 0.5f);

    // A see-through box of another mesh between them splits them: blending
    // needs far to near.
    auto other = BoxMesh();
    Add(other, fade, {0, 0, 10});
    Frame();
    // One solid call, then the see-through boxes at 20, 10 and 2 with a call each; joining the two
    // that share a mesh would draw the middle one out of turn.
    ASSERT_EQ(device->meshDraws.size(), 4u);
    EXPECT_FLOAT_EQ(device->meshDraws[1].instances[0].model[14], 20.f);
    EXPECT_FLOAT_EQ(device->meshDraws[2].instances[0].model[14], 10.f);
    EXPECT_FLOAT_EQ(device->meshDraws[3].instances[0].model[14], 2.f);
}

TEST_F(RendererTest, ClearsWithTheCameraBackgroundAndLightsFromTheSun) {
    Frame();
    EXPECT_EQ(device->frame.clearColor, camera->backgroundColor);
    EXPECT_EQ(device->frame.width, 720);
    EXPECT_EQ(device->frame.height, 1280);
    // toLight points back towards the light, against the direction it shines in, hence the minus
    // sign. A dot product of 1 means that the two unit vectors agree.
    EXPECT_NEAR(glm::dot(device->frame.toLight, -math::Normalized(renderer->defaultLightDirection)), 1.f, 1e-5f);

    auto& sun = e.scene().CreateGameObject("Sun");
    sun.transform().SetRotation(math::Euler(90, 0, 0));  // shining straight down
    sun.AddComponent<Light>().intensity = 0.5f;
    Frame();
    // A light shining straight down gives a toLight that points straight up.
    EXPECT_NEAR(device->frame.toLight.y, 1.f, 1e-5f);
    // The intensity is already multiplied into the colour that reaches the device.
    EXPECT_NEAR(device->frame.lightColor.r, 0.5f, 1e-5f);

    // Without a camera there is nothing to see the scene through.
    Add(BoxMesh(), Material::Create());
    camera->gameObject().SetActive(false);
    Frame();
    // The frame is still begun without a camera, so the screen is cleared, but the box just added
    // is not drawn.
    EXPECT_EQ(device->frame.clearColor, renderer->fallbackClearColor);
    EXPECT_TRUE(device->meshDraws.empty());
}

TEST_F(RendererTest, ForgetsTheGpuCopyOfAMeshThatIsGone) {
    // The test keeps no pointer to this mesh, so destroying the object below can let the mesh go
    // and its GPU copy with it.
    auto& go = Add(BoxMesh(), Material::Create());
    // Empty meshes and renderers without a material draw nothing.
    Add(std::make_shared<Mesh>(), Material::Create());
    Add(BoxMesh(), nullptr);
    Frame();
    // Three objects, one cached mesh: the empty mesh and the box without a material never reach
    // the cache.
    EXPECT_EQ(renderer->cachedMeshCount(), 1u);
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    e.scene().Destroy(go);
    Frame();
    EXPECT_EQ(renderer->cachedMeshCount(), 0u);
    EXPECT_EQ(device->destroyedMeshes.size(), 1u);
}

TEST_F(RendererTest, DrawsTrailsAndParticles) {
    auto& runner = e.scene().CreateGameObject("Runner");
    auto& trail = runner.AddComponent<TrailRenderer>();
    trail.alignment = TrailAlignment::Flat;
    auto& sparks = runner.AddComponent<ParticleSystem>();
    sparks.count = 5;
    // Moves the runner from z = 0 to 1.8 in steps of 0.2, since a ribbon needs a path behind it
    // before there is anything to draw.
    for (int i = 0; i < 10; ++i) {
        runner.transform().SetPosition({0, 0, 0.2f * i});
        Frame();
    }
    sparks.Play();
    Frame();
    // The scene holds no other mesh, so the one mesh draw is the trail, and the particles follow
    // it.
    ASSERT_EQ(device->order, (std::vector<std::string>{"mesh", "sprites:world"}));
    EXPECT_FALSE(device->meshDraws[0].state.cullBackFaces) << "a ribbon is seen from both sides";
    EXPECT_EQ(renderer->stats().particles, 5);
    // Each particle is a quad of two triangles, which takes six indices.
    EXPECT_EQ(device->spriteDraws[0].indexCount, 5u * 6u);
    EXPECT_EQ(device->spriteDraws[0].state.blend, BlendMode::Alpha);
    EXPECT_FALSE(device->spriteDraws[0].state.depthWrite);
    // A moving trail is uploaded again; a still one is not.
    EXPECT_EQ(renderer->stats().meshUploads, 0) << "nothing moved in the last frame";
    runner.transform().SetPosition({0, 0, 3});
    Frame();
    EXPECT_EQ(renderer->stats().meshUploads, 1);
}

TEST_F(RendererTest, DrawsTheOverlayLastOneCallPerBatchWithoutDepth) {
    Add(BoxMesh(), Material::Create());
    auto atlas = std::make_shared<OverlayImage>();
    atlas->width = 4;
    atlas->height = 2;
    atlas->channels = 1;
    // One byte for each pixel and channel: 4 * 2 * 1 = 8.
    atlas->pixels.assign(8, 255);
    const Vec2 corners[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Clears the list before filling it, so repeated calls leave the same four shapes instead of
    // piling up.
    auto fill = [&] {
        OverlayDrawList& o = CurrentOverlay();
        o.Clear();
        o.AddRect({0, 0}, {100, 50}, Color::Black());
        o.AddQuad(corners, uvs, Color::White(), atlas);
        o.AddQuad(corners, uvs, Color::White(), atlas);
        o.AddRect({0, 60}, {100, 80}, Color::Red());
    };
    fill();
    Frame();
    // Four shapes make three batches: the two quads share an image and lie next to each other,
    // while the red rectangle cannot join the black one without jumping ahead of them.
    ASSERT_EQ(device->order, (std::vector<std::string>{"mesh", "sprites:screen", "sprites:screen", "sprites:screen"}));
    EXPECT_EQ(renderer->stats().overlayBatches, 3);
    EXPECT_EQ(renderer->stats().drawCalls, 4);
    const auto& text = device->spriteDraws[1];
    EXPECT_NE(text.texture, 0u);
    // The black rectangle takes indices 0 to 5, so the two quads start at 6 and cover 12.
    EXPECT_EQ(text.firstIndex, 6u);
    EXPECT_EQ(text.indexCount, 12u);
    // Plain rectangles carry texture id 0, which stands for no image.
    EXPECT_EQ(device->spriteDraws[0].texture, 0u);
    EXPECT_FALSE(text.state.depthTest);
    EXPECT_EQ(text.state.blend, BlendMode::Alpha);
    // Slot 1 is the screen layer. Vertices 0 to 3 belong to the black rectangle, so vertex 4 is
    // the first corner of the first quad.
    EXPECT_EQ(device->lastSprites[1][4].position, Vec3(10, 10, 0));
    EXPECT_EQ(renderer->stats().textureUploads, 1);

    fill();
    Frame();
    EXPECT_EQ(renderer->stats().textureUploads, 0) << "an unchanged image stays on the GPU";
    atlas->pixels[0] = 0;
    // The version is raised along with the pixels; the image is then uploaded again into the
    // texture it already has, not into a new one.
    ++atlas->version;
    fill();
    Frame();
    EXPECT_EQ(renderer->stats().textureUploads, 1);
    EXPECT_EQ(device->textureUploads[text.texture], 2);

    atlas.reset();
    // The list was filled with the image as well, so it is emptied along with the test's own
    // pointer before the texture is expected to go.
    CurrentOverlay().Clear();
    Frame();
    EXPECT_EQ(device->destroyedTextures.size(), 1u);
    EXPECT_EQ(renderer->cachedImageCount(), 0u);
}

// The busiest frame the game draws: ten runners with their columns and
// trails, four hundred blocks, ten territories of two thousand points each.
TEST_F(RendererTest, ABusyMatchFrameStaysWellUnderAHundredDrawCalls) {
    Scene& s = e.scene();
    const Color palette[] = {{0.18f, 0.55f, 1, 1}, {1, 0.3f, 0.3f, 1}, {1, 0.69f, 0.13f, 1}, {0.24f, 0.81f, 0.43f, 1},
                             {0.69f, 0.36f, 1, 1}};
    std::vector<GameObject*> runners;
    for (int r = 0; r < 10; ++r) {
        const Color c = palette[r % 5];
        // Ten steps of 0.63 radians come to about one full turn, which spreads the runners round a
        // circle of radius 12.
        const Vec3 at(std::sin(r * 0.63f) * 12, 0, std::cos(r * 0.63f) * 12);
        std::vector<Vec2> outline;
        for (int i = 0; i < 2000; ++i) {
            const float a = 2 * math::kPi * i / 2000.f;
            // The half-width swings between 2.7 and 3.3 seven times round, so the outline is not a
            // plain circle.
            outline.emplace_back(at.x + std::sin(a) * (3 + 0.3f * std::sin(7 * a)), at.z + std::cos(a) * 3);
        }
        models::AttachMesh(s.CreateGameObject("Territory"), std::make_shared<Mesh>(BuildPrism(outline, 0.06f, c)),
                           Material::Create("Diffuse"));
        GameObject& runner = s.Instantiate(models::RunnerPrefab(c), at);
        runner.GetComponent<ModelRenderer>()->SetColor(c);
        auto& trail = runner.AddComponent<TrailRenderer>();
        // Longer than the 300 frames below, which last 5 seconds, so no part of a trail grows old
        // enough to vanish.
        trail.time = 60;
        trail.material().color = c;
        runner.AddComponent<ParticleSystem>().count = 8;
        runners.push_back(&runner);
    }
    const Prefab block = models::BlockPrefab();
    for (int i = 0; i < 400; ++i) {
        GameObject& b = s.Instantiate(block, &runners[i % 10]->transform());
        // Integer division gives the layer: i = 57 goes to runner 7 at layer 5, 0.6 + 0.12 * 5 =
        // 1.2 up. As children of the runner, the 40 blocks of each column move with it.
        b.transform().SetLocalPosition({0, 0.6f + 0.12f * (i / 10), -0.4f});
        b.GetComponent<MeshRenderer>()->material().color = palette[i % 5];
    }
    // Run a while so the trails are long, then draw with everything moving.
    e.SetRenderEnabled(false);
    // Time and movement go on while rendering is off, so the trails grow without 300 frames being
    // recorded.
    for (int f = 0; f < 300; ++f) {
        for (int r = 0; r < 10; ++r) runners[r]->transform().SetPosition(runners[r]->transform().position() + Vec3(0.03f, 0, 0.02f));
        Frame();
    }
    e.SetRenderEnabled(true);
    for (auto* r : runners) r->GetComponent<ParticleSystem>()->Play();
    Frame();
    // Copied by value, because the next frame replaces the renderer's figures.
    const RenderStats first = renderer->stats();
    for (int r = 0; r < 10; ++r) runners[r]->transform().SetPosition(runners[r]->transform().position() + Vec3(0.03f, 0, 0.02f));
    Frame();
    const RenderStats moving = renderer->stats();
    // Nobody has moved since the frame before, so this one shows what a still scene costs.
    Frame();
    const RenderStats still = renderer->stats();

    EXPECT_LT(moving.drawCalls, 100);
    EXPECT_EQ(moving.drawCalls, first.drawCalls);
    // Only the moving trails and the per-frame buffers are uploaded again.
    EXPECT_EQ(moving.meshUploads, 10);
    EXPECT_EQ(still.meshUploads, 0);
    std::cout << "busy frame: " << moving.drawCalls << " draw calls, " << moving.instances << " instances; "
              << "buffer uploads " << first.bufferUploads << " on the first frame, " << moving.bufferUploads
              << " while the runners move (" << moving.uploadedBytes / 1024 << " KiB), " << still.bufferUploads
              << " when nothing moves\n";
}

TEST(MeshRendererMaterial, OwnInstanceIsCopiedOnceAndLeavesTheSharedOneAlone) {
    Engine e;
    auto shared = Material::Create("Unlit", Color::Red());
    auto& a = e.scene().CreateGameObject("A").AddComponent<MeshRenderer>();
    auto& b = e.scene().CreateGameObject("B").AddComponent<MeshRenderer>();
    a.SetSharedMaterial(shared);
    b.SetSharedMaterial(shared);
    EXPECT_FALSE(a.hasOwnMaterial());
    Material& mine = a.material();
    // Comparing addresses shows that the second call hands back the same copy and does not make
    // another.
    EXPECT_EQ(&mine, &a.material()) << "copied once";
    EXPECT_TRUE(a.hasOwnMaterial());
    mine.color = Color::Blue();
    EXPECT_EQ(shared->color, Color::Red());
    EXPECT_EQ(b.sharedMaterial(), shared);
    EXPECT_EQ(mine.shader, shared->shader);
    // A renderer with no material at all starts from a white lit one.
    auto& c = e.scene().CreateGameObject("C").AddComponent<MeshRenderer>();
    EXPECT_EQ(c.material().shader, Shader::Find("Diffuse"));
    EXPECT_EQ(c.material().color, Color::White());
}
