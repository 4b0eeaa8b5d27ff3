/*
 * Lays points behind a moving object and spans a ribbon mesh through them in world space. Sample
 * keeps the points in order of age, oldest in front, and BuildMesh measures ages from the time
 * Sample last noted. changes_ counts edits to the points, so BuildMesh can tell when its last
 * result still holds; the same mesh object is refilled on each rebuild.
 */
#include "engine/render/trail_renderer.h"

#include <vector>

#include "engine/scene/game_object.h"
#include "engine/time/clock.h"

namespace engine {

std::shared_ptr<Material> TrailRenderer::DefaultMaterial() {
    auto m = Material::Create("Unlit");
    m->doubleSided = true;
    return m;
}

// The first call swaps a shared material for a clone, so that changes made through the reference
// stay with this trail.
Material& TrailRenderer::material() {
    if (!ownMaterial_) {
        material_ = material_ ? material_->Clone() : DefaultMaterial();
        ownMaterial_ = true;
    }
    return *material_;
}

void TrailRenderer::Clear() {
    points_.clear();
    ++changes_;
}

void TrailRenderer::OnEnable() {
    // A trail switched back on starts from where the object is now.
    lastTime_ = Clock::Current().time();
}

void TrailRenderer::Sample() {
    const double now = Clock::Current().time();
    lastTime_ = now;
    // Runs even when not emitting, so a stopped trail still dies away.
    while (!points_.empty() && now - points_.front().time > time) {
        points_.pop_front();
        ++changes_;
    }
    if (!emitting) return;
    const Vec3 p = transform().position();
    if (points_.empty() || math::Distance(points_.back().position, p) >= minVertexDistance) {
        points_.push_back({p, now});
        ++changes_;
    }
}

std::shared_ptr<Mesh> TrailRenderer::BuildMesh(const Vec3& eye) {
    const Vec3 head = transform().position();
    // The live end follows the object between laid points.
    const bool withHead = emitting && !points_.empty() && math::Distance(points_.back().position, head) > 1e-4f;
    const std::size_t n = points_.size() + (withHead ? 1 : 0);
    if (n < 2) return nullptr;
    const bool widthsVary = startWidth != endWidth || startColor != endColor;
    // The eye matters only when the ribbon turns towards it, and the time only when width or
    // colour changes with age.
    if (builtChanges_ == changes_ && head == builtHead_ && (alignment == TrailAlignment::Flat || eye == builtEye_) &&
        (!widthsVary || builtTime_ == lastTime_))
        return mesh_;

    std::vector<Vec3> centre;
    std::vector<float> age;
    centre.reserve(n);
    age.reserve(n);
    for (const Point& p : points_) {
        centre.push_back(p.position);
        age.push_back(static_cast<float>(lastTime_ - p.time));
    }
    if (withHead) {
        centre.push_back(head);
        age.push_back(0.f);
    }

    std::vector<Vec3> vertices(2 * n);
    std::vector<Color> colors(2 * n);
    std::vector<Vec3> normals(2 * n);
    std::vector<int> triangles;
    triangles.reserve(6 * (n - 1));
    const float life = time > 1e-6f ? time : 1e-6f;
    Vec3 lastSide{1, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        // Each end stands in for its missing neighbour; points between take the direction from the
        // one before to the one after.
        const Vec3 prev = centre[i > 0 ? i - 1 : i];
        const Vec3 next = centre[i + 1 < n ? i + 1 : i];
        Vec3 along = next - prev;
        Vec3 facing = alignment == TrailAlignment::Flat ? math::kUp : math::Normalized(eye - centre[i]);
        Vec3 side = math::Normalized(glm::cross(facing, along));
        // A stretch running straight along the facing direction has no sideways direction, so the
        // previous one is kept.
        if (side == Vec3(0)) side = lastSide;
        lastSide = side;
        // Age 0.5 in a life of 2 gives 0.25; a width going from 1 to 0 is then 0.75, or 0.375 to
        // each side.
        const float u = math::Clamp01(age[i] / life);
        const float w = math::Lerp(startWidth, endWidth, u) * 0.5f;
        const Color c = Lerp(startColor, endColor, u);
        vertices[2 * i] = centre[i] - side * w;
        vertices[2 * i + 1] = centre[i] + side * w;
        colors[2 * i] = colors[2 * i + 1] = c;
        normals[2 * i] = normals[2 * i + 1] = facing;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const int l0 = static_cast<int>(2 * i), r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
        // Two triangles with the same winding per segment; the first gives 0 2 1 and 1 2 3.
        triangles.insert(triangles.end(), {l0, l1, r0, r0, l1, r1});
    }
    mesh_->Set(std::move(vertices), std::move(triangles), std::move(colors), std::move(normals));
    builtChanges_ = changes_;
    builtHead_ = head;
    builtEye_ = eye;
    builtTime_ = lastTime_;
    return mesh_;
}

}  // namespace engine
