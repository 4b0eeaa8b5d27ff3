#include "engine/physics/flat_mesh_shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine {

namespace {

constexpr int kMaxCellsPerAxis = 1024;

float SegmentDistance2(const Vec2& p, const Vec2& a, const Vec2& b) {
    Vec2 ab = b - a;
    float l2 = glm::dot(ab, ab);
    float t = l2 > 0 ? std::clamp(glm::dot(p - a, ab) / l2, 0.f, 1.f) : 0.f;
    Vec2 d = a + ab * t - p;
    return glm::dot(d, d);
}

float Cross(const Vec2& o, const Vec2& a, const Vec2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull, counter-clockwise, without repeated or collinear points.
// Holds one or two points when the input is degenerate.
int ConvexHull(std::span<Vec2> pts, std::array<Vec2, 64>& out) {
    std::sort(pts.begin(), pts.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const int n = static_cast<int>(pts.size());
    if (n <= 1) {
        if (n == 1) out[0] = pts[0];
        return n;
    }
    int k = 0;
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && Cross(out[k - 2], out[k - 1], pts[i]) <= 0) --k;
        out[k++] = pts[i];
    }
    for (int i = n - 2, t = k + 1; i >= 0; --i) {
        while (k >= t && Cross(out[k - 2], out[k - 1], pts[i]) <= 0) --k;
        out[k++] = pts[i];
    }
    return std::max(k - 1, 1);  // the last point repeats the first
}

// Separating-axis test of a segment against a convex polygon (1..n points).
bool SegmentMeetsConvex(const Vec2& a, const Vec2& b, std::span<const Vec2> hull) {
    auto separated = [&](const Vec2& axis) {
        if (axis.x == 0 && axis.y == 0) return false;
        float h0 = std::numeric_limits<float>::max(), h1 = -h0;
        for (const Vec2& p : hull) {
            float d = glm::dot(p, axis);
            h0 = std::min(h0, d);
            h1 = std::max(h1, d);
        }
        float s0 = glm::dot(a, axis), s1 = glm::dot(b, axis);
        if (s0 > s1) std::swap(s0, s1);
        return s1 < h0 || h1 < s0;
    };
    Vec2 dir = b - a;
    if (separated(Vec2(-dir.y, dir.x)) || separated(dir)) return false;
    const std::size_t n = hull.size();
    if (n >= 2) {
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 e = hull[(i + 1) % n] - hull[i];
            if (separated(Vec2(-e.y, e.x))) return false;
            if (n == 2 && separated(e)) return false;
        }
    }
    return true;
}

}  // namespace

void FlatMeshShape::Clear() {
    edges_.clear();
    cellStart_.clear();
    cellRuns_.clear();
    cellInside_.clear();
    nx_ = nz_ = 0;
    bmin_ = bmax_ = Vec2(0);
    y0_ = halfThick_ = 0;
}

// Without branches: below 0 (or NaN) gives the first cell, from the last
// cell on the last cell.
int FlatMeshShape::CellX(float x) const {
    float f = (x - bmin_.x) * invCell_;
    f = f >= 0 ? f : 0.f;
    const float last = static_cast<float>(nx_ - 1);
    return static_cast<int>(f < last ? f : last);
}

int FlatMeshShape::CellZ(float z) const {
    float f = (z - bmin_.y) * invCell_;
    f = f >= 0 ? f : 0.f;
    const float last = static_cast<float>(nz_ - 1);
    return static_cast<int>(f < last ? f : last);
}

// Where the edge crosses the line at height z, always computed from its
// lower end so that every caller gets the same value.
float FlatMeshShape::CrossX(const Edge& e, float z) {
    if (e.az <= e.bz) return e.ax + (z - e.az) * (e.bx - e.ax) / (e.bz - e.az);
    return e.bx + (z - e.bz) * (e.ax - e.bx) / (e.az - e.bz);
}

void FlatMeshShape::Build(std::span<const Vec3> vertices, std::span<const int> triangles, const Vec3& scale,
                          bool outlineIsVertexLoop) {
    Clear();
    if (outlineIsVertexLoop && BuildFromLoop(vertices, scale)) {
        BuildGrid();
        return;
    }
    const int nv = static_cast<int>(vertices.size());
    pts_.resize(nv);
    float ymin = std::numeric_limits<float>::max(), ymax = -ymin;
    for (int i = 0; i < nv; ++i) {
        pts_[i] = Vec2(vertices[i].x * scale.x, vertices[i].z * scale.z);
        float y = vertices[i].y * scale.y;
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }

    // Every triangle turned counter-clockwise in (x, z); three directed
    // edges each, keyed by their lower and higher vertex index.
    const std::size_t nt = triangles.size() / 3;
    lo_.resize(3 * nt);
    hi_.resize(3 * nt);
    dir_.resize(3 * nt);
    int ne = 0;
    for (std::size_t t = 0; t < nt; ++t) {
        int a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
        const Vec2 &pa = pts_[a], &pb = pts_[b], &pc = pts_[c];
        double area2 = (double(pb.x) - pa.x) * (double(pc.y) - pa.y) - (double(pb.y) - pa.y) * (double(pc.x) - pa.x);
        if (!(area2 != 0) || !std::isfinite(area2)) continue;
        if (area2 < 0) std::swap(b, c);
        const int from[3] = {a, b, c}, to[3] = {b, c, a};
        for (int k = 0; k < 3; ++k, ++ne) {
            bool up = from[k] < to[k];
            lo_[ne] = up ? from[k] : to[k];
            hi_[ne] = up ? to[k] : from[k];
            dir_[ne] = up ? 1 : -1;
        }
    }
    if (ne == 0) return;
    y0_ = 0.5f * (ymin + ymax);
    halfThick_ = 0.5f * (ymax - ymin);

    // One counting-sort pass by lower index brings the edges from each
    // vertex up together; within such a bucket, copies of the same edge are
    // summed by their higher index (opposite copies cancel) and what is left
    // goes out where the edge first showed. Bucket entries are the higher
    // index and the direction packed in one int.
    order_.resize(ne);
    count_.assign(nv + 1, 0);
    for (int e = 0; e < ne; ++e) ++count_[lo_[e] + 1];
    for (int i = 0; i < nv; ++i) count_[i + 1] += count_[i];
    for (int e = 0; e < ne; ++e) order_[count_[lo_[e]]++] = hi_[e] * 2 + (dir_[e] > 0 ? 1 : 0);
    // count_[l] is now where bucket l ends. seen_[h] is the bucket whose sum
    // for higher index h is in net_[h].
    seen_.assign(nv, -1);
    net_.resize(nv);
    const int* packed = order_.data();
    for (int l = 0, begin = 0; l < nv; begin = count_[l++]) {
        const int end = count_[l];
        for (int k = begin; k < end; ++k) {
            const int h = packed[k] >> 1;
            if (seen_[h] != l) {
                seen_[h] = l;
                net_[h] = 0;
            }
            net_[h] += (packed[k] & 1) ? 1 : -1;
        }
        for (int k = begin; k < end; ++k) {
            const int h = packed[k] >> 1;
            if (seen_[h] != l) continue;  // gone out already
            seen_[h] = -1;
            const Vec2 &pl = pts_[l], &ph = pts_[h];
            for (int net = net_[h]; net > 0; --net) edges_.push_back({pl.x, pl.y, ph.x, ph.y});
            for (int net = net_[h]; net < 0; ++net) edges_.push_back({ph.x, ph.y, pl.x, pl.y});
        }
    }
    if (edges_.empty()) return;
    EdgeBounds();
    BuildGrid();
}

// The vertex loop as the boundary, turned counter-clockwise like the
// triangles' edges. False (and nothing kept) when it has no area to turn by.
bool FlatMeshShape::BuildFromLoop(std::span<const Vec3> vertices, const Vec3& scale) {
    const int nv = static_cast<int>(vertices.size());
    if (nv < 3) return false;
    // One walk takes the edges as they run (kept when the loop turns
    // counter-clockwise, turned round after it otherwise), the loop's area
    // to tell which, the heights, and the edges' bounds and length in the
    // same order as EdgeBounds() would. A finite area means finite points,
    // whose bounds are the same in any order: those of the points are those
    // of the edges (a point left out with an edge of no length equals its
    // neighbour).
    edges_.resize(static_cast<std::size_t>(nv));
    Edge* out = edges_.data();
    float lox = std::numeric_limits<float>::max(), loz = lox, hix = -lox, hiz = -lox;
    float ymin = lox, ymax = -lox;
    double twice = 0, length = 0;
    const Vec3* v = vertices.data();
    const float sx = scale.x, sy = scale.y, sz = scale.z;
    Vec2 a(v[nv - 1].x * sx, v[nv - 1].z * sz);
    for (int i = 0; i < nv; ++i) {
        const Vec2 b(v[i].x * sx, v[i].z * sz);
        const float y = v[i].y * sy;
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
        twice += (double(a.x) - b.x) * (double(a.y) + b.y);
        lox = std::min(lox, b.x);
        loz = std::min(loz, b.y);
        hix = std::max(hix, b.x);
        hiz = std::max(hiz, b.y);
        if (!(a.x == b.x && a.y == b.y)) {
            *out++ = Edge{a.x, a.y, b.x, b.y};
            length += std::abs(b.x - a.x) + std::abs(b.y - a.y);
        }
        a = b;
    }
    if (!(twice != 0) || !std::isfinite(twice)) {
        edges_.clear();
        return false;
    }
    edges_.resize(static_cast<std::size_t>(out - edges_.data()));
    if (twice < 0)
        for (Edge& e : edges_) e = Edge{e.bx, e.bz, e.ax, e.az};
    bmin_ = Vec2(lox, loz);
    bmax_ = Vec2(hix, hiz);
    length_ = length;
    y0_ = 0.5f * (ymin + ymax);
    halfThick_ = 0.5f * (ymax - ymin);
    return true;
}

// The bounds and total length (in x and z) of the boundary edges.
void FlatMeshShape::EdgeBounds() {
    bmin_ = Vec2(std::numeric_limits<float>::max());
    bmax_ = -bmin_;
    double length = 0;
    for (const Edge& e : edges_) {
        bmin_ = glm::min(bmin_, glm::min(Vec2(e.ax, e.az), Vec2(e.bx, e.bz)));
        bmax_ = glm::max(bmax_, glm::max(Vec2(e.ax, e.az), Vec2(e.bx, e.bz)));
        length += std::abs(e.bx - e.ax) + std::abs(e.bz - e.az);
    }
    length_ = length;
}

// The grid of the boundary edges, given their bounds and length.
void FlatMeshShape::BuildGrid() {

    // About one cell per boundary edge: boundary cells hold a few short
    // edges, inner and outer cells none. A ragged outline, whose edges are
    // long next to that, gets cells of four times their mean length, so that an
    // edge does not spread over many cells.
    const float w = bmax_.x - bmin_.x, h = bmax_.y - bmin_.y;
    const double length = length_;
    cell_ = std::sqrt(std::max(w * h, 1e-12f) / static_cast<float>(edges_.size()));
    cell_ = std::max(cell_, static_cast<float>(4 * length / static_cast<double>(edges_.size())));
    cell_ = std::max({cell_, w / (kMaxCellsPerAxis - 1), h / (kMaxCellsPerAxis - 1), 1e-6f});
    invCell_ = 1.f / cell_;
    nx_ = std::clamp(static_cast<int>(w * invCell_) + 1, 1, kMaxCellsPerAxis);
    nz_ = std::clamp(static_cast<int>(h * invCell_) + 1, 1, kMaxCellsPerAxis);

    // Each edge goes into every cell it may pass through, row by row, a
    // little generously: the row scan in Contains() must find an edge in
    // the cell where it crosses the scan line. The grid's numbers are held
    // in locals here (the writes below would otherwise make the compiler
    // read them again for every edge); CellX and CellZ are worked out the
    // same way.
    const float pad = cell_ * 1e-3f;
    const float minX = bmin_.x, minZ = bmin_.y, inv = invCell_, cell = cell_;
    const int nx = nx_, nz = nz_;
    const float lastX = static_cast<float>(nx - 1), lastZ = static_cast<float>(nz - 1);
    // Without branches: below 0 (or NaN) gives 0, from the last cell on the
    // last cell.
    auto cellX = [=](float x) {
        float f = (x - minX) * inv;
        f = f >= 0 ? f : 0.f;
        f = f < lastX ? f : lastX;
        return static_cast<int>(f);
    };
    auto cellZ = [=](float z) {
        float f = (z - minZ) * inv;
        f = f >= 0 ? f : 0.f;
        f = f < lastZ ? f : lastZ;
        return static_cast<int>(f);
    };
    // Entries (cell, first edge, edge count) go into order_, order2_ and
    // order3_, written in place; `used` counts them. An edge within one cell
    // joins the run of the edge before when that lies in the same cell.
    std::size_t used = 0;
    if (order_.size() < 4 * edges_.size()) {
        order_.resize(4 * edges_.size());
        order2_.resize(4 * edges_.size());
        order3_.resize(4 * edges_.size());
    }
    int* cellsOut = order_.data();
    int* firstOut = order2_.data();
    int* countOut = order3_.data();
    std::size_t room = order_.size();
    // Room for `more` entries past `used`, the three arrays kept alike.
    auto makeRoom = [&](std::size_t more) {
        if (used + more <= room) return;
        order_.resize(2 * order_.size() + more);
        order2_.resize(order_.size());
        order3_.resize(order_.size());
        cellsOut = order_.data();
        firstOut = order2_.data();
        countOut = order3_.data();
        room = order_.size();
    };
    const Edge* edges = edges_.data();
    const int ne = static_cast<int>(edges_.size());
    int runCell = -1;  // the open run's cell, -1 for none; it is entry used - 1
    for (int i = 0; i < ne; ++i) {
        const Edge& e = edges[i];
        const float zlo = std::min(e.az, e.bz), zhi = std::max(e.az, e.bz);
        const int r0 = cellZ(zlo - pad), r1 = cellZ(zhi + pad);
        if (r0 == r1) {
            const float x0 = std::min(e.ax, e.bx), x1 = std::max(e.ax, e.bx);
            const int c0 = cellX(x0 - pad), c1 = cellX(x1 + pad);
            if (c0 == c1) {
                const int cell = r0 * nx + c0;
                if (cell == runCell) {
                    ++countOut[used - 1];
                    continue;
                }
                makeRoom(1);
                cellsOut[used] = cell;
                firstOut[used] = i;
                countOut[used] = 1;
                ++used;
                runCell = cell;
                continue;
            }
        }
        runCell = -1;
        for (int r = r0; r <= r1; ++r) {
            float x0 = std::min(e.ax, e.bx), x1 = std::max(e.ax, e.bx);
            if (r0 != r1 && zhi != zlo) {
                // The part of the edge within this row.
                float z0 = r == r0 ? zlo : std::max(zlo, minZ + r * cell - pad);
                float z1 = r == r1 ? zhi : std::min(zhi, minZ + (r + 1) * cell + pad);
                float xa = CrossX(e, z0), xb = CrossX(e, z1);
                x0 = std::min(xa, xb);
                x1 = std::max(xa, xb);
            }
            const int c0 = cellX(x0 - pad), c1 = cellX(x1 + pad);
            const std::size_t span = static_cast<std::size_t>(c1 - c0 + 1);
            makeRoom(span);
            for (int c = c0; c <= c1; ++c, ++used) {
                cellsOut[used] = r * nx + c;
                firstOut[used] = i;
                countOut[used] = 1;
            }
        }
    }
    // Counting sort of the runs by cell, keeping their order.
    cellStart_.assign(static_cast<std::size_t>(nx) * nz + 1, 0);
    const int* cells = cellsOut;
    int* start = cellStart_.data();
    const std::size_t starts = cellStart_.size();
    for (std::size_t k = 0; k < used; ++k) ++start[cells[k] + 1];
    for (std::size_t i = 1; i < starts; ++i) start[i] += start[i - 1];
    cellRuns_.resize(used);
    count_.assign(cellStart_.begin(), cellStart_.end() - 1);
    int* next = count_.data();
    Run* out = cellRuns_.data();
    for (std::size_t k = 0; k < used; ++k) out[next[cells[k]]++] = {firstOut[k], countOut[k]};
    cellInside_.assign(static_cast<std::size_t>(nx) * nz, -1);
}

bool FlatMeshShape::Contains(const Vec2& p) const {
    if (edges_.empty()) return false;
    return ContainsIn(p, CellZ(p.y), CellX(p.x));
}

bool FlatMeshShape::ContainsIn(const Vec2& p, int r, int c) const {
    if (!(p.x >= bmin_.x && p.x <= bmax_.x && p.y >= bmin_.y && p.y <= bmax_.y)) return false;
    // Winding number of the boundary around p, from the crossings of the
    // horizontal line through p on one side of it. Each crossing is counted
    // in the one cell that holds its crossing point. The whole line crosses
    // the closed boundary as often upwards as downwards, so either side
    // gives the same count; the one with fewer edges is scanned.
    const float pz = p.y;
    const int row = r * nx_;
    const bool right = cellStart_[row + nx_] - cellStart_[row + c] <= cellStart_[row + c + 1] - cellStart_[row];
    int winding = 0;
    const int first = right ? c : 0, last = right ? nx_ - 1 : c;
    for (int cc = first; cc <= last; ++cc) {
        const int cell = r * nx_ + cc;
        for (int k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
            const Run run = cellRuns_[k];
            for (int i = run.first; i < run.first + run.count; ++i) {
                const Edge& e = edges_[i];
                if ((e.az <= pz) == (e.bz <= pz)) continue;
                float xc = CrossX(e, pz);
                if (CellX(xc) != cc) continue;
                int s = e.bz > e.az ? 1 : -1;
                if (right ? xc > p.x : xc <= p.x) winding += right ? s : -s;
            }
        }
    }
    return winding != 0;
}

template <class F>
void FlatMeshShape::ForCellsIn(const Vec2& lo, const Vec2& hi, F&& f) const {
    ForCells(CellX(lo.x), CellZ(lo.y), CellX(hi.x), CellZ(hi.y), f);
}

template <class F>
void FlatMeshShape::ForCells(int c0, int r0, int c1, int r1, F&& f) const {
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const int cell = r * nx_ + c;
            for (int k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                const Run run = cellRuns_[k];
                for (int i = run.first; i < run.first + run.count; ++i)
                    if (f(edges_[i])) return;
            }
        }
}

bool FlatMeshShape::AnyEdgeNear(const Vec2& p, float reach, int c0, int r0, int c1, int r1) const {
    bool hit = false;
    const float reach2 = reach * reach;
    // An edge wholly past this square around p (wider than the reach by
    // far more than the rounding of the distance) is not near: most edges
    // of a cell are not, and are passed over without measuring.
    const float span = std::max({std::abs(bmin_.x), std::abs(bmin_.y), std::abs(bmax_.x), std::abs(bmax_.y)});
    const float slack = reach + 1e-5f * (1 + reach + std::abs(p.x) + std::abs(p.y) + span);
    const float lox = p.x - slack, hix = p.x + slack, loz = p.y - slack, hiz = p.y + slack;
    ForCells(c0, r0, c1, r1, [&](const Edge& e) {
        if ((e.ax < lox && e.bx < lox) || (e.ax > hix && e.bx > hix) || (e.az < loz && e.bz < loz) ||
            (e.az > hiz && e.bz > hiz))
            return false;
        hit = SegmentDistance2(p, Vec2(e.ax, e.az), Vec2(e.bx, e.bz)) <= reach2;
        return hit;
    });
    return hit;
}

bool FlatMeshShape::AnyEdgeMeetsConvex(std::span<const Vec2> hull) const {
    Vec2 lo = hull[0], hi = hull[0];
    for (const Vec2& p : hull) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    bool hit = false;
    ForCellsIn(lo, hi, [&](const Edge& e) {
        hit = SegmentMeetsConvex(Vec2(e.ax, e.az), Vec2(e.bx, e.bz), hull);
        return hit;
    });
    return hit;
}

bool FlatMeshShape::OverlapsSphere(const Vec3& center, float radius, float tolerance) const {
    return SphereTest(center, radius, tolerance, nullptr);
}

bool FlatMeshShape::OverlapsSphere(const Vec3& center, float radius, float tolerance, float& keep) const {
    return SphereTest(center, radius, tolerance, &keep);
}

bool FlatMeshShape::SphereTest(const Vec3& center, float radius, float tolerance, float* keep) const {
    if (keep) *keep = 0;
    if (edges_.empty() || !std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z))
        return false;
    const float rr = radius + tolerance;
    if (!(rr >= 0)) return false;
    float dy = std::max(0.f, std::abs(center.y - y0_) - halfThick_);
    if (dy > rr) {
        if (keep) *keep = std::numeric_limits<float>::infinity();
        return false;
    }
    // The sphere meets the region's plane in a disc of this radius.
    const float reach = std::sqrt(std::max(0.f, rr * rr - dy * dy));
    const Vec2 p(center.x, center.z);
    // Room left for the rounding of the tests below, and of the caller's
    // measure of how far the centre moved.
    auto margin = [&] {
        const float span = std::max({std::abs(bmin_.x), std::abs(bmin_.y), std::abs(bmax_.x), std::abs(bmax_.y)});
        return 1e-3f + 2e-3f * cell_ + 1e-4f * (reach + std::abs(p.x) + std::abs(p.y) + span);
    };
    if (p.x < bmin_.x - reach || p.x > bmax_.x + reach || p.y < bmin_.y - reach || p.y > bmax_.y + reach) {
        // Every edge lies within the bounds.
        if (keep) {
            const float gx = std::max({bmin_.x - p.x, p.x - bmax_.x, 0.f}), gz = std::max({bmin_.y - p.y, p.y - bmax_.y, 0.f});
            *keep = std::max(0.f, std::sqrt(gx * gx + gz * gz) - reach - margin());
        }
        return false;
    }
    // A disc that reaches no boundary edge lies wholly inside or outside.
    // When no cell under its box holds an edge (a runner well inside or
    // outside a territory), no edge is near and the centre's cell answers.
    const int c0 = CellX(p.x - reach), c1 = CellX(p.x + reach), r0 = CellZ(p.y - reach), r1 = CellZ(p.y + reach);
    bool edgesUnder = false;
    for (int r = r0; r <= r1 && !edgesUnder; ++r)
        for (int c = c0; c <= c1; ++c)
            if (cellStart_[r * nx_ + c] != cellStart_[r * nx_ + c + 1]) {
                edgesUnder = true;
                break;
            }
    const int pr = CellZ(p.y), pc = CellX(p.x), centre = pr * nx_ + pc;
    // With no edge within reach, the answer stays while the disc meets none
    // and the centre crosses none: while the centre stays short of the
    // nearest edge, less the reach.
    auto keepClear = [&] {
        constexpr float kLook = 0.6f;  // how much farther than the reach to look for edges
        const float look = reach + kLook;
        const float nearest2 =
            Nearest2(p, CellX(p.x - look), CellZ(p.y - look), CellX(p.x + look), CellZ(p.y + look), look);
        // Edges in no cell under the square (p +- look) do not pass through it.
        *keep = std::max(0.f, std::min(std::sqrt(nearest2), look) - reach - margin());
    };
    if (!edgesUnder) {
        if (keep) keepClear();
        return InsideEmptyCell(p, pr, pc);
    }
    if (AnyEdgeNear(p, reach, c0, r0, c1, r1)) {
        // The nearest edge stays within reach.
        if (keep) *keep = std::max(0.f, reach - std::sqrt(Nearest2(p, c0, r0, c1, r1, reach)) - margin());
        return true;
    }
    if (keep) keepClear();
    if (cellStart_[centre] == cellStart_[centre + 1]) return InsideEmptyCell(p, pr, pc);
    return ContainsIn(p, pr, pc);
}

float FlatMeshShape::Nearest2(const Vec2& p, int c0, int r0, int c1, int r1, float cap) const {
    float best = cap * cap, reach = cap;
    ForCells(c0, r0, c1, r1, [&](const Edge& e) {
        // An edge whose box lies farther off along x or z than the nearest
        // so far is not nearer.
        if ((e.ax - p.x > reach && e.bx - p.x > reach) || (p.x - e.ax > reach && p.x - e.bx > reach) ||
            (e.az - p.y > reach && e.bz - p.y > reach) || (p.y - e.az > reach && p.y - e.bz > reach))
            return false;
        const float d2 = SegmentDistance2(p, Vec2(e.ax, e.az), Vec2(e.bx, e.bz));
        if (d2 < best) {
            best = d2;
            reach = std::sqrt(d2);
        }
        return false;
    });
    return best;
}

bool FlatMeshShape::InsideEmptyCell(const Vec2& p, int r, int c) const {
    if (!(p.x >= bmin_.x && p.x <= bmax_.x && p.y >= bmin_.y && p.y <= bmax_.y)) return false;
    signed char& inside = cellInside_[static_cast<std::size_t>(r) * nx_ + c];
    if (inside < 0) inside = ContainsIn(p, r, c) ? 1 : 0;
    return inside != 0;
}

bool FlatMeshShape::OverlapsBox(const Vec3& center, const Quat& rotation, const Vec3& halfExtents,
                                float tolerance) const {
    if (edges_.empty() || !std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z))
        return false;
    const Vec3 e = glm::abs(halfExtents) + Vec3(std::max(0.f, tolerance));
    const Vec3 u[3] = {rotation * Vec3(e.x, 0, 0), rotation * Vec3(0, e.y, 0), rotation * Vec3(0, 0, e.z)};
    Vec3 corner[8];
    for (int k = 0; k < 8; ++k)
        corner[k] = center + u[0] * (k & 1 ? 1.f : -1.f) + u[1] * (k & 2 ? 1.f : -1.f) + u[2] * (k & 4 ? 1.f : -1.f);

    // The part of the box inside the region's slab, seen from above: the
    // corners within the slab and the crossings of the box's edges with
    // the slab's two faces.
    const float ylo = y0_ - halfThick_, yhi = y0_ + halfThick_;
    std::array<Vec2, 64> pts;
    int np = 0;
    for (const Vec3& c : corner)
        if (c.y >= ylo && c.y <= yhi) pts[np++] = Vec2(c.x, c.z);
    for (int k = 0; k < 8; ++k)
        for (int bit : {1, 2, 4}) {
            if (k & bit) continue;
            const Vec3 &a = corner[k], &b = corner[k | bit];
            for (float yp : {ylo, yhi}) {
                if ((a.y < yp && b.y > yp) || (a.y > yp && b.y < yp)) {
                    float t = (yp - a.y) / (b.y - a.y);
                    pts[np++] = Vec2(a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t);
                }
                if (yhi == ylo) break;
            }
        }
    if (np == 0) return false;
    std::array<Vec2, 64> hull;
    const int nh = ConvexHull(std::span<Vec2>(pts.data(), np), hull);
    std::span<const Vec2> q(hull.data(), nh);
    Vec2 lo = q[0], hi = q[0];
    for (const Vec2& p : q) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    if (hi.x < bmin_.x || lo.x > bmax_.x || hi.y < bmin_.y || lo.y > bmax_.y) return false;
    if (AnyEdgeMeetsConvex(q)) return true;
    // No boundary edge meets the section: it lies wholly inside or outside.
    Vec2 mid(0);
    for (const Vec2& p : q) mid += p;
    return Contains(mid / static_cast<float>(nh));
}

}  // namespace engine
