/*
 * Turns the scene into GPU uploads and draw calls. Render gathers meshes and trails into Items,
 * split by transparency; DrawItems sorts them, merges neighbours into instanced batches and gets
 * their GPU copies from Prepare, while particles and the overlay are built as sprites. BeginFrame
 * comes first, and Evict last, since batches point into the mesh cache. The scratch vectors are
 * shared between the steps, so each step uploads its data before the next one refills them.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include <glm/gtc/type_ptr.hpp>

#include "engine/geometry/mesh.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/game_object.h"
#include "engine/scene/overlay.h"

namespace engine {

// One mesh to draw this frame. It shares ownership of the mesh but only points at the material,
// which must therefore outlive the DrawItems call.
struct Renderer::Item {
    std::shared_ptr<const Mesh> mesh;
    const Material* material;
    Mat4 model;
    float distance;  // from the camera, for blending far to near
};

namespace {

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. Clamping first keeps a colour brighter
// than 1 at 255.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

const Shader* ShaderOf(const Material& m) {
    static const std::shared_ptr<Shader> diffuse = Shader::Find("Diffuse");
    return m.shader ? m.shader.get() : diffuse.get();
}

GpuInstance MakeInstance(const Mat4& model, const Color& color) {
    GpuInstance inst;
    std::memcpy(inst.model, glm::value_ptr(model), sizeof inst.model);
    glm::mat3 m3(model);
    // The inverse transpose keeps normals at right angles to the surface under uneven scale:
    // stretching x by 2 multiplies a normal's x by 0.5. A matrix flattened to almost no volume has
    // no usable inverse, so its own 3x3 part stands in.
    glm::mat3 n = std::abs(glm::determinant(m3)) > 1e-12f ? glm::transpose(glm::inverse(m3)) : m3;
    std::memcpy(inst.normal, glm::value_ptr(n), sizeof inst.normal);
    inst.color[0] = color.r;
    inst.color[1] = color.g;
    inst.color[2] = color.b;
    inst.color[3] = color.a;
    return inst;
}

// Fills the upload layout from a mesh; meshes without normals get them
// worked out here (the mesh itself is left as it is).
void PackMesh(const Mesh& mesh, std::vector<GpuVertex>& vertices, std::vector<std::uint32_t>& indices) {
    const auto& pos = mesh.vertices();
    const auto& tris = mesh.triangles();
    const auto& cols = mesh.colors();
    std::vector<Vec3> computed;
    const std::vector<Vec3>* normals = &mesh.normals();
    if (normals->size() != pos.size()) {
        computed.assign(pos.size(), Vec3(0));
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            // The cross product keeps its full length, twice the triangle's area, so larger faces
            // weigh more at a shared vertex. Right-angled sides of 1 and 2 add a vector of length
            // 2, sides of 1 and 1 only length 1.
            const Vec3 face = glm::cross(pos[tris[t + 1]] - pos[tris[t]], pos[tris[t + 2]] - pos[tris[t]]);
            for (int k = 0; k < 3; ++k) computed[tris[t + k]] += face;
        }
        for (Vec3& n : computed) n = math::Normalized(n);
        normals = &computed;
    }
    vertices.resize(pos.size());
    for (std::size_t i = 0; i < pos.size(); ++i) {
        GpuVertex& v = vertices[i];
        v.position[0] = pos[i].x;
        v.position[1] = pos[i].y;
        v.position[2] = pos[i].z;
        v.normal[0] = (*normals)[i].x;
        v.normal[1] = (*normals)[i].y;
        v.normal[2] = (*normals)[i].z;
        const Color c = cols.size() == pos.size() ? cols[i] : Color::White();
        v.color[0] = ToByte(c.r);
        v.color[1] = ToByte(c.g);
        v.color[2] = ToByte(c.b);
        v.color[3] = ToByte(c.a);
    }
    indices.assign(tris.begin(), tris.end());
}

}  // namespace

Renderer::Renderer(std::unique_ptr<GpuDevice> device) : device_(std::move(device)) {}

// Runs before the members are destroyed, so device_ is still there to free the ids.
Renderer::~Renderer() {
    for (auto& [k, m] : meshes_) device_->DestroyMesh(m.id);
    for (auto& [k, i] : images_) device_->DestroyTexture(i.id);
}

bool Renderer::Initialise(const std::vector<ShaderSource>& sources, std::string& error) {
    return device_->LoadShaders(sources, error);
}

// Looks the mesh up by address, then checks ownership and version to see if the stored copy still
// fits. The returned pointer survives later insertions, because unordered_map does not move its
// elements; it lasts until Evict erases the entry.
const Renderer::CachedMesh* Renderer::Prepare(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh || mesh->triangles().empty()) return nullptr;
    CachedMesh& c = meshes_[mesh.get()];
    // A different mesh at the address of one that died is new to us.
    const bool same = !c.mesh.owner_before(mesh) && !mesh.owner_before(c.mesh) && c.id != 0;
    if (!same || c.version != mesh->version()) {
        if (c.id == 0) c.id = device_->CreateMesh();
        PackMesh(*mesh, vertexScratch_, indexScratch_);
        device_->UploadMesh(c.id, vertexScratch_, indexScratch_);
        stats_.bufferUploads += 2;
        stats_.meshUploads += 1;
        stats_.uploadedBytes += vertexScratch_.size() * sizeof(GpuVertex) + indexScratch_.size() * sizeof(std::uint32_t);
        c.mesh = mesh;
        c.version = mesh->version();
        c.indexCount = static_cast<std::uint32_t>(indexScratch_.size());
    }
    return &c;
}

// Gives 0 for an image that is missing, has a channel count other than 1 or 4, or holds too few
// bytes: 4 by 4 with 4 channels needs 64. Otherwise it caches in the same way as Prepare.
GpuId Renderer::PrepareImage(const std::shared_ptr<const OverlayImage>& image) {
    if (!image || image->width <= 0 || image->height <= 0 || (image->channels != 1 && image->channels != 4) ||
        image->pixels.size() < static_cast<std::size_t>(image->width) * image->height * image->channels)
        return 0;
    CachedImage& c = images_[image.get()];
    const bool same = !c.image.owner_before(image) && !image.owner_before(c.image) && c.id != 0;
    if (!same || c.version != image->version) {
        if (c.id == 0) c.id = device_->CreateTexture();
        device_->UploadTexture(c.id, image->width, image->height, image->channels, image->pixels);
        stats_.textureUploads += 1;
        stats_.uploadedBytes += image->pixels.size();
        c.image = image;
        c.version = image->version;
    }
    return c.id;
}

// The caches hold weak pointers, so they keep no mesh or image alive; the GPU copy is freed here
// once the last owner is gone. erase already returns the next entry, so only the other branch
// steps on.
void Renderer::Evict() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.mesh.expired()) {
            device_->DestroyMesh(it->second.id);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->second.image.expired()) {
            device_->DestroyTexture(it->second.id);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::Render() {
    stats_ = {};
    ++frame_;
    Scene& scene = Engine::Current().scene();
    Camera* cam = Camera::main();

    FrameParams fp;
    fp.width = Screen::width();
    fp.height = Screen::height();
    fp.clearColor = cam ? cam->backgroundColor : fallbackClearColor;
    fp.ambientColor = ambientColor;
    fp.lightColor = defaultLightColor;
    fp.toLight = -math::Normalized(defaultLightDirection);
    // The first active light found is used and the rest are ignored. Its direction is negated
    // because toLight points back towards the light, and intensity is folded into the colour: 0.5
    // at intensity 2 becomes 1.
    for (Light* l : scene.FindObjectsOfType<Light>()) {
        if (!l->isActiveAndEnabled()) continue;
        fp.toLight = -math::Normalized(l->transform().forward());
        fp.lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
        break;
    }
    if (cam) fp.viewProjection = cam->projectionMatrix() * cam->viewMatrix();
    device_->BeginFrame(fp);

    if (cam) {
        const Vec3 eye = cam->transform().position();
        std::vector<Item> opaque, transparent;
        // Puts a mesh into the pass its material asks for. The centre is worked out before the
        // pointer is moved into the Item, as a moved-from shared_ptr is null.
        auto add = [&](std::shared_ptr<const Mesh> mesh, const Material& mat, const Mat4& model) {
            if (!mesh || mesh->triangles().empty()) return;
            const Vec3 centre = Vec3(model * Vec4(mesh->bounds().Center(), 1));
            Item item{std::move(mesh), &mat, model, math::Distance(centre, eye)};
            (mat.transparent ? transparent : opaque).push_back(std::move(item));
        };
        for (MeshRenderer* r : scene.FindObjectsOfType<MeshRenderer>()) {
            if (!r->enabled() || !r->sharedMaterial()) continue;
            MeshFilter* f = r->GetComponent<MeshFilter>();
            if (!f || !f->mesh) continue;
            add(f->mesh, *r->sharedMaterial(), r->transform().localToWorldMatrix());
        }
        for (TrailRenderer* t : scene.FindObjectsOfType<TrailRenderer>()) {
            if (!t->enabled() || !t->sharedMaterial()) continue;
            if (auto mesh = t->BuildMesh(eye)) add(mesh, *t->sharedMaterial(), Mat4(1));
        }
        // Opaque items go first and write depth, so that transparent ones have a finished picture
        // behind them to blend with.
        DrawItems(opaque, false, eye);
        DrawItems(transparent, true, eye);
        DrawParticles(*cam);
    }
    DrawOverlay();
    Evict();
}

void Renderer::DrawItems(std::vector<Item>& items, bool transparent, const Vec3& eye) {
    if (items.empty()) return;
    // What has to match for items to share a draw call. A batch takes its state from its first
    // item, so any further material setting that goes into DrawState belongs in this key too.
    auto key = [](const Item& i) { return std::tuple(ShaderOf(*i.material), i.mesh.get(), i.material->doubleSided); };
    // Blending depends on order, so transparent items are sorted by distance alone and merge only
    // where neighbours happen to match: meshes A, B, A from far to near make three batches.
    // Sorting opaque items by key brings the two A together and makes two.
    if (transparent)
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.distance > b.distance; });
    else
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return key(a) < key(b); });

    struct Batch {
        const CachedMesh* mesh;
        DrawState state;
        std::uint32_t first, count;
    };
    std::vector<Batch> batches;
    instances_.clear();
    // Each round takes the run from i up to j of equal keys. All runs share one instance array,
    // and first marks where a run starts: runs of 3 and 2 get 0 and 3. A run without a GPU mesh
    // adds no instances, so later offsets still hold.
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i + 1;
        while (j < items.size() && key(items[j]) == key(items[i])) ++j;
        if (const CachedMesh* m = Prepare(items[i].mesh)) {
            DrawState st;
            st.shader = ShaderOf(*items[i].material);
            st.blend = transparent ? BlendMode::Alpha : BlendMode::Opaque;
            st.depthWrite = !transparent;
            st.cullBackFaces = !items[i].material->doubleSided;
            const auto first = static_cast<std::uint32_t>(instances_.size());
            for (std::size_t k = i; k < j; ++k) instances_.push_back(MakeInstance(items[k].model, items[k].material->color));
            batches.push_back({m, st, first, static_cast<std::uint32_t>(j - i)});
        }
        i = j;
    }
    if (instances_.empty()) return;
    device_->UploadInstances(instances_);
    stats_.bufferUploads += 1;
    stats_.uploadedBytes += instances_.size() * sizeof(GpuInstance);
    for (const Batch& b : batches) {
        device_->DrawMesh(b.mesh->id, b.mesh->indexCount, b.state, b.first, b.count);
        stats_.drawCalls += 1;
        stats_.instances += static_cast<int>(b.count);
    }
}

void Renderer::DrawParticles(const Camera& cam) {
    spriteScratch_.clear();
    indexScratch_.clear();
    const Vec3 right = cam.transform().right(), up = cam.transform().up();
    for (ParticleSystem* ps : Engine::Current().scene().FindObjectsOfType<ParticleSystem>()) {
        if (!ps->enabled()) continue;
        for (const auto& p : ps->particles()) {
            const float h = ps->CurrentSize(p) * 0.5f;
            if (h <= 0) continue;
            const Color c = ps->CurrentColor(p);
            const auto base = static_cast<std::uint32_t>(spriteScratch_.size());
            // The corners go lower left, lower right, upper right, upper left along the camera's
            // own axes, which turns the dot to face it. Two triangles share the diagonal: the
            // second dot has base 4 and gets 4 5 6 and 4 6 7.
            spriteScratch_.push_back({p.position - right * h - up * h, {0, 0}, c});
            spriteScratch_.push_back({p.position + right * h - up * h, {1, 0}, c});
            spriteScratch_.push_back({p.position + right * h + up * h, {1, 1}, c});
            spriteScratch_.push_back({p.position - right * h + up * h, {0, 1}, c});
            for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indexScratch_.push_back(base + k);
        }
    }
    if (indexScratch_.empty()) return;
    stats_.particles = static_cast<int>(spriteScratch_.size() / 4);
    device_->UploadSprites(SpriteLayer::World, spriteScratch_, indexScratch_);
    stats_.bufferUploads += 2;
    stats_.uploadedBytes += spriteScratch_.size() * sizeof(SpriteVertex) + indexScratch_.size() * sizeof(std::uint32_t);
    static const std::shared_ptr<Shader> shader = Shader::Find("Particles");
    DrawState st;
    st.shader = shader.get();
    st.blend = BlendMode::Alpha;
    // Dots are not sorted by distance, so writing depth could let a near one hide a farther one
    // drawn after it.
    st.depthWrite = false;
    st.cullBackFaces = false;
    device_->DrawSprites(SpriteLayer::World, st, 0, 0, static_cast<std::uint32_t>(indexScratch_.size()));
    stats_.drawCalls += 1;
}

void Renderer::DrawOverlay() {
    const OverlayDrawList& list = CurrentOverlay();
    if (list.batches.empty() || list.indices.empty()) return;
    spriteScratch_.resize(list.vertices.size());
    for (std::size_t i = 0; i < list.vertices.size(); ++i) {
        const OverlayVertex& v = list.vertices[i];
        spriteScratch_[i] = {Vec3(v.position, 0), v.uv, v.color};
    }
    // Indices that point past the vertices would read garbage on the GPU.
    const auto n = static_cast<std::uint32_t>(list.vertices.size());
    indexScratch_.resize(list.indices.size());
    for (std::size_t i = 0; i < list.indices.size(); ++i) indexScratch_[i] = list.indices[i] < n ? list.indices[i] : 0;
    device_->UploadSprites(SpriteLayer::Screen, spriteScratch_, indexScratch_);
    stats_.bufferUploads += 2;
    stats_.uploadedBytes += spriteScratch_.size() * sizeof(SpriteVertex) + indexScratch_.size() * sizeof(std::uint32_t);
    static const std::shared_ptr<Shader> shader = Shader::Find("Overlay");
    DrawState st;
    st.shader = shader.get();
    st.blend = BlendMode::Alpha;
    // The overlay covers the scene whatever the depth there; its batches cover each other in list
    // order.
    st.depthTest = false;
    st.depthWrite = false;
    st.cullBackFaces = false;
    const auto total = static_cast<std::uint32_t>(list.indices.size());
    for (const OverlayBatch& b : list.batches) {
        if (b.indexCount == 0 || b.firstIndex >= total) continue;
        // Cuts off a batch that runs past the end: of 30 indices, a start of 24 and a count of 12
        // leave 6. The subtraction cannot wrap, since starts at or past the end were skipped just
        // before.
        const std::uint32_t count = std::min(b.indexCount, total - b.firstIndex);
        const GpuId tex = PrepareImage(b.image);
        device_->DrawSprites(SpriteLayer::Screen, st, tex, b.firstIndex, count);
        stats_.drawCalls += 1;
        stats_.overlayBatches += 1;
    }
}

// The size is the screen's at the time of the call, and is set even if reading fails.
bool Renderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    width = Screen::width();
    height = Screen::height();
    return device_->ReadPixels(width, height, rgba);
}

}  // namespace engine
