/*
 * Holds the operations that change a mesh and the figures derived from it. The setters that take
 * indices or per-vertex lists check them before touching a member, so a rejected call leaves the
 * mesh as it was. Box and flatness are refreshed as soon as positions change, while normals are
 * only marked as owed and worked out later, by the first read or just before their inputs are
 * replaced. The flatness flag then picks the shorter way of summing them, so it must always match
 * the stored positions.
 */
#include "engine/geometry/mesh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

// A count of zero passes whatever the vertex count: an empty list means the mesh has no such data.
void Mesh::CheckPerVertex(std::size_t count, const char* what) const {
    if (count != 0 && count != vertices_.size()) {
        throw std::invalid_argument(std::string("Mesh: ") + what + " count " + std::to_string(count) +
                                    " does not match vertex count " + std::to_string(vertices_.size()));
    }
}

// The vertex count is a parameter because Set() checks new triangles against positions that are
// not stored yet.
void Mesh::CheckTriangles(std::span<const int> triangles, std::size_t vertexCount) const {
    if (triangles.size() % 3 != 0) {
        throw std::invalid_argument("Mesh: triangle index count " + std::to_string(triangles.size()) +
                                    " is not a multiple of 3");
    }
    // The range of the indices in one pass without branches; only a list
    // with an index out of range is walked again for the first such.
    if (triangles.empty()) return;
    int lo = triangles[0], hi = triangles[0];
    for (int i : triangles) {
        lo = std::min(lo, i);
        hi = std::max(hi, i);
    }
    // Testing lo first guarantees that hi is not negative when cast. With 4 vertices, indices 0,
    // 1, 5 give lo = 0 and hi = 5, so the loop below runs and names 5.
    if (lo >= 0 && static_cast<std::size_t>(hi) < vertexCount) return;
    for (int i : triangles) {
        if (i < 0 || static_cast<std::size_t>(i) >= vertexCount) {
            throw std::invalid_argument("Mesh: triangle index " + std::to_string(i) + " out of range (" +
                                        std::to_string(vertexCount) + " vertices)");
        }
    }
}

void Mesh::SetVertices(std::vector<Vec3> vertices) {
    // Must come before the move: owed normals belong to the old positions. If the count stays the
    // same they are kept, so new positions need another RecalculateNormals().
    SettleNormals();
    vertices_ = std::move(vertices);
    outlineIsVertexLoop_ = false;
    if (colors_.size() != vertices_.size()) colors_.clear();
    if (normals_.size() != vertices_.size()) normals_.clear();
    const int n = static_cast<int>(vertices_.size());
    // Testing the upper end is enough, since CheckTriangles() let no negative index in.
    if (std::any_of(triangles_.begin(), triangles_.end(), [n](int i) { return i >= n; })) triangles_.clear();
    RecalculateBounds();
    ++version_;
}

void Mesh::SetTriangles(std::vector<int> triangles) {
    CheckTriangles(triangles, vertices_.size());
    SettleNormals();
    triangles_ = std::move(triangles);
    outlineIsVertexLoop_ = false;
    ++version_;
}

void Mesh::SetColors(std::vector<Color> colors) {
    CheckPerVertex(colors.size(), "colour");
    colors_ = std::move(colors);
    ++version_;
}

void Mesh::SetNormals(std::vector<Vec3> normals) {
    CheckPerVertex(normals.size(), "normal");
    // Without this, the next read would overwrite the given normals with calculated ones.
    normalsPending_ = false;
    normals_ = std::move(normals);
    ++version_;
}

void Mesh::SetColor(const Color& color) {
    colors_.assign(vertices_.size(), color);
    ++version_;
}

void Mesh::Set(std::vector<Vec3> vertices, std::vector<int> triangles, std::vector<Color> colors,
               std::vector<Vec3> normals) {
    const std::size_t n = vertices.size();
    CheckTriangles(triangles, n);
    if ((!colors.empty() && colors.size() != n) || (!normals.empty() && normals.size() != n)) {
        throw std::invalid_argument("Mesh: colours and normals must be empty or one per vertex (" +
                                    std::to_string(n) + " vertices)");
    }
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    colors_ = std::move(colors);
    // Owed normals are dropped rather than settled, as the next line replaces them anyway.
    normalsPending_ = false;
    normals_ = std::move(normals);
    outlineIsVertexLoop_ = false;
    RecalculateBounds();
    ++version_;
}

void Mesh::Clear() {
    flat_ = false;
    vertices_.clear();
    triangles_.clear();
    colors_.clear();
    normalsPending_ = false;
    normals_.clear();
    bounds_ = {};
    outlineIsVertexLoop_ = false;
    ++version_;
}

void Mesh::RecalculateNormals() {
    // The version goes up now, not when the work is done; a holder that rebuilds gets the new
    // normals through normals().
    normalsPending_ = true;
    ++version_;
}

// Const so that normals() can call it, yet it writes the mutable members: the first read after
// RecalculateNormals() counts as a write when threads share a mesh.
void Mesh::WorkOutNormals() const {
    normalsPending_ = false;
    if (flat_) {
        // A flat mesh (a territory): every face is straight up or down, its
        // x and z exactly 0, so only the heights are summed. The same
        // normals as the general sum below, at a fraction of the work.
        const std::size_t n = vertices_.size();
        heights_.assign(n, 0.f);
        float* h = heights_.data();
        const Vec3* v = vertices_.data();
        for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
            const int ia = triangles_[t], ib = triangles_[t + 1], ic = triangles_[t + 2];
            const Vec3& a = v[ia];
            // The y part of cross(b - a, c - a). For a = (0,0,0), b = (0,0,2), c = (3,0,0) it is 2
            // * 3 - 0 * 0 = 6, twice the area and facing up.
            const float face = (v[ib].z - a.z) * (v[ic].x - a.x) - (v[ib].x - a.x) * (v[ic].z - a.z);
            h[ia] += face;
            h[ib] += face;
            h[ic] += face;
        }
        normals_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Not an absolute value: squaring overflows or underflows at the same sizes as
            // glm::length, so both branches give the zero vector in the same cases.
            const float len = std::sqrt(h[i] * h[i]);
            normals_[i] = len > 0.f && std::isfinite(len) ? Vec3(0.f, h[i] / len, 0.f) : Vec3(0.f);
        }
        return;
    }
    normals_.assign(vertices_.size(), Vec3(0.f));
    for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
        const int ia = triangles_[t], ib = triangles_[t + 1], ic = triangles_[t + 2];
        const Vec3& a = vertices_[ia];
        // Twice the triangle's area in length, so bigger faces weigh more.
        const Vec3 face = glm::cross(vertices_[ib] - a, vertices_[ic] - a);
        normals_[ia] += face;
        normals_[ib] += face;
        normals_[ic] += face;
    }
    for (Vec3& n : normals_) {
        const float len = glm::length(n);
        n = len > 0.f && std::isfinite(len) ? n / len : Vec3(0.f);
    }
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        flat_ = false;
    } else {
        // Per coordinate as glm::min and glm::max would take them.
        const Vec3 first = vertices_.front();
        float lx = first.x, ly = first.y, lz = first.z, hx = lx, hy = ly, hz = lz;
        const float y0 = first.y;
        // Checked apart because an infinite height equals itself and would pass the comparison in
        // the loop.
        bool flat = std::isfinite(y0);
        // Comparisons with a NaN are false, so a NaN coordinate in a later vertex is passed over,
        // while one in the first vertex stays in the box.
        for (const Vec3& v : vertices_) {
            lx = v.x < lx ? v.x : lx;
            ly = v.y < ly ? v.y : ly;
            lz = v.z < lz ? v.z : lz;
            hx = hx < v.x ? v.x : hx;
            hy = hy < v.y ? v.y : hy;
            hz = hz < v.z ? v.z : hz;
            // Finite: an infinity or a NaN less its own value is no zero.
            flat &= (v.y == y0) & (v.x - v.x == 0.f) & (v.z - v.z == 0.f);
        }
        bounds_ = {Vec3(lx, ly, lz), Vec3(hx, hy, hz)};
        flat_ = flat;
    }
    // SetVertices() and Set() raise the version again themselves, so one call there adds two.
    ++version_;
}

float Mesh::SurfaceArea() const {
    // Summed in double so that small triangles are not lost against a large total. Lengths carry
    // no sign, so winding does not matter and overlapping triangles each count.
    double twice = 0.0;
    for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
        const Vec3& a = vertices_[triangles_[t]];
        twice += glm::length(glm::cross(vertices_[triangles_[t + 1]] - a, vertices_[triangles_[t + 2]] - a));
    }
    return static_cast<float>(twice * 0.5);
}

}  // namespace engine
