#pragma once
// A ribbon along the recent path of its object: the trail a runner lays
// behind it. Headless it still records its points; only the drawing needs
// a renderer.

#include <deque>
#include <memory>

#include "engine/core/math.h"
#include "engine/geometry/mesh.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"

namespace engine {

enum class TrailAlignment {
    View,  // the ribbon turns to face the camera
    Flat,  // the ribbon lies flat, facing up: a trail on the ground
};

class TrailRenderer : public Behaviour {
public:
    struct Point {
        Vec3 position;
        double time;  // scaled game time when it was laid
    };

    // Seconds a point lives; older points drop off the end.
    float time = 5.f;
    // Width at the object (the newest point) and at the oldest point.
    float startWidth = 0.5f;
    float endWidth = 0.5f;
    Color startColor = Color::White();
    Color endColor = Color::White();
    // A new point is laid once the object is this far from the last one.
    float minVertexDistance = 0.1f;
    // While false no new points are laid; the old ones still age and drop.
    bool emitting = true;
    TrailAlignment alignment = TrailAlignment::View;

    const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
    void SetSharedMaterial(std::shared_ptr<Material> m) {
        material_ = std::move(m);
        ownMaterial_ = false;
    }
    // This trail's own material instance (copied from the shared one on the
    // first call).
    Material& material();

    // Forgets every point (after a teleport, or a new life).
    void Clear();
    // Laid points, oldest first; the object's current position is not one
    // of them until it has moved far enough.
    const std::deque<Point>& points() const { return points_; }
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vec3 GetPosition(int i) const { return points_.at(static_cast<std::size_t>(i)).position; }

    // The ribbon as a world-space mesh for a camera at `eye` (used by the
    // renderer; rebuilt only when the points, the object or the camera
    // moved). Null while there are fewer than two points to join.
    std::shared_ptr<Mesh> BuildMesh(const Vec3& eye);

    // Samples the object's position now: drops expired points and lays a new
    // one if it moved far enough. Runs every LateUpdate; call it yourself
    // right after moving the object to lay a point at once.
    void Sample();

protected:
    void OnEnable() override;
    void LateUpdate() override { Sample(); }

private:
    static std::shared_ptr<Material> DefaultMaterial();
    std::shared_ptr<Material> material_ = DefaultMaterial();
    bool ownMaterial_ = false;
    std::deque<Point> points_;
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
    Vec3 builtHead_{0}, builtEye_{0};
    double builtTime_ = -1;
    std::uint64_t changes_ = 0, builtChanges_ = ~0ull;
    double lastTime_ = 0;
};

}  // namespace engine
