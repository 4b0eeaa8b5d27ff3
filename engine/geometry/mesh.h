#pragma once
// Triangle meshes as plain data: positions, triangles, per-vertex colours and
// normals. No GPU state lives here; a renderer or a collider that holds the
// same mesh (meshes are shared through std::shared_ptr<Mesh>) compares
// version() with the value it last saw to know when to rebuild its own copy.
//
// Winding: the front of a triangle (a, b, c) is the side that
// cross(b - a, c - a) points to. In our left-handed world (y up, +z forward,
// +x right) that makes a triangle that runs clockwise seen from above face
// up: a = (0,0,0), b = (0,0,1), c = (1,0,0) gives cross = (0, 1, 0).

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// An axis-aligned box. An empty mesh has the zero box at the origin.
struct Bounds {
    Vec3 min{0.f};
    Vec3 max{0.f};

    Vec3 Center() const { return (min + max) * 0.5f; }
    Vec3 Size() const { return max - min; }
    Vec3 Extents() const { return (max - min) * 0.5f; }
    bool Contains(const Vec3& p) const {
        return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
    }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

class Mesh {
public:
    Mesh() = default;

    const std::vector<Vec3>& vertices() const { return vertices_; }
    // Three vertex indices per triangle.
    const std::vector<int>& triangles() const { return triangles_; }
    // Either empty or one per vertex.
    const std::vector<Color>& colors() const { return colors_; }
    // Either empty or one per vertex.
    const std::vector<Vec3>& normals() const {
        if (normalsPending_) WorkOutNormals();
        return normals_;
    }
    const Bounds& bounds() const { return bounds_; }

    std::size_t vertexCount() const { return vertices_.size(); }
    // Every vertex at one finite height, with finite x and z (a territory).
    bool flat() const { return flat_; }
    std::size_t triangleCount() const { return triangles_.size() / 3; }

    // Goes up by at least one on every change, so a holder that cached
    // something built from this mesh can tell it is stale.
    std::uint64_t version() const { return version_; }

    // Replaces the positions. Colours and normals whose count no longer
    // matches are dropped, and so are the triangles if they refer to a vertex
    // that is gone. Bounds are recalculated.
    void SetVertices(std::vector<Vec3> vertices);
    // Throws std::invalid_argument unless the count is a multiple of three and
    // every index names an existing vertex.
    void SetTriangles(std::vector<int> triangles);
    // Throws std::invalid_argument unless empty or one per vertex.
    void SetColors(std::vector<Color> colors);
    void SetNormals(std::vector<Vec3> normals);
    // Every vertex gets `color`.
    void SetColor(const Color& color);
    // Positions, triangles and the rest at once, checked as above.
    void Set(std::vector<Vec3> vertices, std::vector<int> triangles, std::vector<Color> colors = {},
             std::vector<Vec3> normals = {});
    void Clear();

    // Per-vertex normals: the sum of the front-face normals of the triangles
    // around each vertex, weighted by their areas, made unit length. A vertex
    // that touches no triangle of any area gets the zero vector. They are
    // worked out when first read (or before the vertices or triangles
    // change), so a mesh nobody draws, as headless, never pays for them.
    void RecalculateNormals();
    // The smallest box around the vertices.
    void RecalculateBounds();

    // Total area of all triangles.
    float SurfaceArea() const;

    // Whether the triangles are known to tile, exactly, the simple polygon
    // that runs through the vertices in list order (as a territory's cut
    // does). Whoever needs the mesh's outline can then read it off the
    // vertex order instead of working it out from the triangles. Any change
    // to the vertices or the triangles clears it.
    bool outlineIsVertexLoop() const { return outlineIsVertexLoop_; }
    void MarkOutlineIsVertexLoop() {
        outlineIsVertexLoop_ = true;
        ++version_;
    }

private:
    void CheckPerVertex(std::size_t count, const char* what) const;
    // The normals RecalculateNormals() asked for, from the vertices and
    // triangles as they are.
    void WorkOutNormals() const;
    // Works out normals still owed before what they are made of changes.
    void SettleNormals() {
        if (normalsPending_) WorkOutNormals();
    }
    void CheckTriangles(std::span<const int> triangles, std::size_t vertexCount) const;

    std::vector<Vec3> vertices_;
    std::vector<int> triangles_;
    std::vector<Color> colors_;
    mutable std::vector<Vec3> normals_;
    Bounds bounds_;
    mutable std::vector<float> heights_;  // scratch of WorkOutNormals() for flat meshes
    // Every vertex at one finite height with finite x and z: worked out with
    // the bounds, whenever the vertices change.
    bool flat_ = false;
    bool outlineIsVertexLoop_ = false;
    // RecalculateNormals() was called and normals_ is not yet worked out.
    mutable bool normalsPending_ = false;
    std::uint64_t version_ = 0;
};

}  // namespace engine
