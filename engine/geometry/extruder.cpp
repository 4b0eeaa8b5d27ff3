#include "engine/geometry/extruder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/geometry/triangulator.h"

namespace engine {

Mesh BuildPrism(std::span<const Vec2> points, float height, Color color) {
    std::vector<Vec2> outline;
    outline.reserve(points.size());
    for (const Vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!outline.empty() && outline.back() == p) continue;
        outline.push_back(p);
    }
    while (outline.size() > 1 && outline.back() == outline.front()) outline.pop_back();
    Mesh mesh;
    const int n = static_cast<int>(outline.size());
    if (n < 3) return mesh;

    const std::vector<int> caps = Triangulate(outline);
    const float lo = std::min(0.f, height), hi = std::max(0.f, height);

    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<int> triangles;
    vertices.reserve(6 * n);
    normals.reserve(6 * n);
    triangles.reserve(2 * caps.size() + 6 * n);

    // Top, then bottom: one vertex per outline point each.
    for (const Vec2& p : outline) {
        vertices.emplace_back(p.x, hi, p.y);
        normals.push_back(math::kUp);
    }
    for (const Vec2& p : outline) {
        vertices.emplace_back(p.x, lo, p.y);
        normals.push_back(-math::kUp);
    }
    // The triangulator's triangles run clockwise seen from above, which faces
    // up; the bottom takes them the other way round.
    triangles.insert(triangles.end(), caps.begin(), caps.end());
    for (std::size_t t = 0; t + 2 < caps.size(); t += 3) {
        triangles.push_back(n + caps[t]);
        triangles.push_back(n + caps[t + 2]);
        triangles.push_back(n + caps[t + 1]);
    }

    // Sides. Outwards is to the right of each edge on a counter-clockwise
    // outline (planar, x right, y up) and to the left on a clockwise one.
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2& p = outline[i];
        const Vec2& q = outline[(i + 1) % n];
        area += (double(p.x) - outline[0].x) * (double(q.y) - outline[0].y) -
                (double(q.x) - outline[0].x) * (double(p.y) - outline[0].y);
    }
    const float side = area > 0 ? 1.f : -1.f;
    for (int i = 0; i < n; ++i) {
        const Vec2& p = outline[i];
        const Vec2& q = outline[(i + 1) % n];
        const Vec2 d = q - p;
        const Vec3 outward = math::Normalized(Vec3(d.y, 0.f, -d.x) * side);
        const int base = static_cast<int>(vertices.size());
        vertices.emplace_back(p.x, lo, p.y);
        vertices.emplace_back(q.x, lo, q.y);
        vertices.emplace_back(q.x, hi, q.y);
        vertices.emplace_back(p.x, hi, p.y);
        normals.insert(normals.end(), 4, outward);
        // (low p, low q, high q) faces left of p->q; turn it round when
        // outwards is to the right.
        const Vec3 face = glm::cross(Vec3(d.x, 0.f, d.y), Vec3(0.f, 1.f, 0.f));
        if (glm::dot(face, outward) >= 0) {
            triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        } else {
            triangles.insert(triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }

    std::vector<Color> colors(vertices.size(), color);
    mesh.Set(std::move(vertices), std::move(triangles), std::move(colors), std::move(normals));
    return mesh;
}

}  // namespace engine
