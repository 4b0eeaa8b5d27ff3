#include "game/territory/capture_geometry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

// The capture rules fix which sums and products are rounded in single
// precision. Fusing a multiply and an add into one instruction (as compilers
// do by default on targets with FMA, phones among them) would round them
// differently and make captures depend on the device.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace Kestrelbay::Gameplay {

using engine::Vec2;
using engine::Vec3;

namespace {

// Points as the bit patterns of their coordinates, with -0 folded onto +0.
// For points without NaN, equal patterns and equal floats are the same thing.
std::uint32_t FoldedBits(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return bits == 0x80000000u ? 0u : bits;
}

bool IsNaNBits(std::uint32_t bits) { return (bits & 0x7FFFFFFFu) > 0x7F800000u; }

std::size_t HashKey(std::uint64_t xy, std::uint32_t z) {
    std::uint64_t h = xy * 0x9E3779B97F4A7C15ull;
    h ^= std::uint64_t{z} * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
}

// For each of K positions, the index of the territory point at the smallest
// single-precision 3D distance, the lowest index on equal distances, in one
// walk over the territory. Every index is -1 for an empty territory and 0
// when no distance is finite (NaN or overflowing coordinates).
template <std::size_t K>
void ClosestPoints(const std::vector<Vec3>& area, const std::array<Vec3, K>& from, const std::array<int*, K>& out) {
    if (area.empty()) {
        for (int* index : out) *index = -1;
        return;
    }
    std::array<int, K> closest{};
    std::array<float, K> bestDistance, bestSquared;
    bestDistance.fill(std::numeric_limits<float>::infinity());
    bestSquared.fill(std::numeric_limits<float>::infinity());
    for (std::size_t i = 0; i < area.size(); ++i) {
        const float px = area[i].x;
        const float py = area[i].y;
        const float pz = area[i].z;
        for (std::size_t k = 0; k < K; ++k) {
            const float dx = px - from[k].x;
            // The sum below is no smaller than its first term (adding
            // squares never rounds below it), so a point already as far off
            // in x alone is passed over.
            const float xx = dx * dx;
            if (xx >= bestSquared[k]) continue;
            const float dy = py - from[k].y;
            const float dz = pz - from[k].z;
            const float squared = xx + dy * dy + dz * dz;
            // The root is monotonic, so a square that is not smaller cannot
            // give a strictly smaller distance; only the rare candidates pay
            // for the root. The comparison itself is on distances, since two
            // different squares may round to the same length.
            if (squared >= bestSquared[k]) continue;
            const float distance = std::sqrt(squared);
            if (distance < bestDistance[k]) {
                bestDistance[k] = distance;
                bestSquared[k] = squared;
                closest[k] = static_cast<int>(i);
            }
        }
    }
    for (std::size_t k = 0; k < K; ++k) *out[k] = closest[k];
}

// Working memory of a capture, kept between captures: territories only grow
// over a match, and fresh buffers of this size cost more in page faults than
// the capture itself.
struct CaptureScratch {
    std::vector<std::uint32_t> slots;    // hash table: point number + 1, 0 when free
    std::vector<std::uint64_t> keysXY;   // by point number: folded x and y
    std::vector<std::uint32_t> keysZ;    // by point number: folded z
    std::vector<std::uint32_t> numbers;  // the old territory's points, then the chain's
    std::vector<std::uint8_t> seen;      // by point number
    std::vector<Vec3> clockwise;
    std::vector<Vec3> counterClockwise;
    // Per point of each loop: the old territory point it is, or -1 for a
    // chain point.
    std::vector<int> clockwiseFrom;
    std::vector<int> counterClockwiseFrom;
    // By chain point, when the old territory's points are all distinct.
    std::vector<std::uint32_t> chainHead, chainMatch;
    // The list of a territory a splice replaced, for the next splice's.
    std::vector<Vec3> spareArea;
};

constexpr std::uint32_t kNoPoint = ~std::uint32_t{0};

CaptureScratch& Scratch() {
    thread_local CaptureScratch scratch;
    return scratch;
}

// Numbers the points of a capture so that equal points share one number:
// every point of the old territory and of the chain is looked up once in an
// open-addressing table, and the two loops then filter on small integers.
// A point with a NaN coordinate equals nothing, so each one gets a number of
// its own without a look-up. Returns how many numbers were given.
std::size_t Number(const std::vector<Vec3>& area, const std::vector<Vec3>& chain, CaptureScratch& scratch) {
    const std::size_t count = area.size() + chain.size();
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity <<= 1;
    const std::size_t mask = capacity - 1;
    scratch.slots.assign(capacity, 0);
    if (scratch.keysXY.size() < count) {
        scratch.keysXY.resize(count);
        scratch.keysZ.resize(count);
    }
    scratch.numbers.resize(count);

    std::uint32_t* slots = scratch.slots.data();
    std::uint64_t* keysXY = scratch.keysXY.data();
    std::uint32_t* keysZ = scratch.keysZ.data();
    std::uint32_t* out = scratch.numbers.data();
    std::uint32_t next = 0;
    auto number = [&](const Vec3& p) -> std::uint32_t {
        const std::uint32_t x = FoldedBits(p.x);
        const std::uint32_t y = FoldedBits(p.y);
        const std::uint32_t z = FoldedBits(p.z);
        if (IsNaNBits(x) || IsNaNBits(y) || IsNaNBits(z)) return next++;
        const std::uint64_t xy = (std::uint64_t{x} << 32) | y;
        for (std::size_t i = HashKey(xy, z) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots[i];
            if (slot == 0) {
                keysXY[next] = xy;
                keysZ[next] = z;
                slots[i] = next + 1;
                return next++;
            }
            if (keysXY[slot - 1] == xy && keysZ[slot - 1] == z) return slot - 1;
        }
    };
    for (const Vec3& p : area) *out++ = number(p);
    for (const Vec3& p : chain) *out++ = number(p);
    return next;
}

// The same numbers as Number() when no two points of the old territory are
// equal (as after every capture): each old point is its own number, and only
// the chain is looked up, in a small table of its own, against the few old
// points that lie within the chain's bounds.
std::size_t NumberWithDistinctArea(const std::vector<Vec3>& area, const std::vector<Vec3>& chain,
                                   CaptureScratch& scratch) {
    const std::size_t n = area.size(), m = chain.size();
    std::size_t capacity = 16;
    while (capacity < m * 2) capacity <<= 1;
    const std::size_t mask = capacity - 1;
    scratch.slots.assign(capacity, 0);  // chain point + 1, 0 when free
    if (scratch.keysXY.size() < m) {
        scratch.keysXY.resize(m);
        scratch.keysZ.resize(m);
    }
    scratch.chainHead.resize(m);
    scratch.chainMatch.assign(m, kNoPoint);
    scratch.numbers.resize(n + m);
    std::uint32_t* slots = scratch.slots.data();
    std::uint64_t* keysXY = scratch.keysXY.data();
    std::uint32_t* keysZ = scratch.keysZ.data();
    std::uint32_t* head = scratch.chainHead.data();    // the first chain point equal to it; kNoPoint for NaN
    std::uint32_t* match = scratch.chainMatch.data();  // for a first one: the old point equal to it
    std::uint32_t* out = scratch.numbers.data();
    Vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (std::size_t k = 0; k < m; ++k) {
        const Vec3& p = chain[k];
        const std::uint32_t x = FoldedBits(p.x), y = FoldedBits(p.y), z = FoldedBits(p.z);
        head[k] = kNoPoint;
        if (IsNaNBits(x) || IsNaNBits(y) || IsNaNBits(z)) continue;
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        const std::uint64_t xy = (std::uint64_t{x} << 32) | y;
        keysXY[k] = xy;
        keysZ[k] = z;
        for (std::size_t i = HashKey(xy, z) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots[i];
            if (slot == 0) {
                slots[i] = static_cast<std::uint32_t>(k) + 1;
                head[k] = static_cast<std::uint32_t>(k);
                break;
            }
            if (keysXY[slot - 1] == xy && keysZ[slot - 1] == z) {
                head[k] = slot - 1;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint32_t>(i);
        const Vec3& p = area[i];
        if (!(p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z)) continue;
        const std::uint32_t x = FoldedBits(p.x), y = FoldedBits(p.y), z = FoldedBits(p.z);
        const std::uint64_t xy = (std::uint64_t{x} << 32) | y;
        for (std::size_t j = HashKey(xy, z) & mask;; j = (j + 1) & mask) {
            const std::uint32_t slot = slots[j];
            if (slot == 0) break;
            if (keysXY[slot - 1] == xy && keysZ[slot - 1] == z) {
                match[slot - 1] = static_cast<std::uint32_t>(i);
                break;
            }
        }
    }
    // The chain's numbers in its order: an old point's, an earlier chain
    // point's, or the next new one.
    std::uint32_t next = static_cast<std::uint32_t>(n);
    for (std::size_t k = 0; k < m; ++k) {
        const std::uint32_t h = head[k];
        if (h == kNoPoint)
            out[n + k] = next++;
        else if (h < k)
            out[n + k] = out[n + h];
        else
            out[n + k] = match[k] != kNoPoint ? match[k] : next++;
    }
    return next;
}

// ShoelaceArea() of a list of points fed one by one: the same terms, added
// in the same order.
class ShoelaceSum {
public:
    void Add(const Vec3& p) {
        if (count_ == 0) {
            first_ = p;
        } else {
            const float term = (p.x - prev_.x) * (prev_.z + p.z);
            sum_ += term;
        }
        prev_ = p;
        ++count_;
    }
    std::size_t count() const { return count_; }
    float Area() const {
        if (count_ < 2) return 0.f;
        const float closing = (first_.x - prev_.x) * (prev_.z + first_.z);
        const double sum = sum_ + closing;
        return std::fabs(0.5f * static_cast<float>(sum));
    }

private:
    double sum_ = 0;
    Vec3 first_{0}, prev_{0};
    std::size_t count_ = 0;
};

// One loop of a capture. The old territory gets the chain inserted before
// point `s` (in chain order when walking forward, reversed when walking
// backward); then the arc from `s` to `e` in the walking direction (both
// ends, wrapping) is dropped together with every repeat of an earlier point.
// Each point kept goes to emit(point, old index or -1 for a chain point).
template <class Emit>
void WalkLoop(const std::vector<Vec3>& area, const std::vector<Vec3>& chain, std::size_t distinct, std::size_t s,
              std::size_t e, bool forward, CaptureScratch& scratch, Emit&& emit) {
    const std::size_t n = area.size();
    const std::size_t m = chain.size();
    const std::uint32_t* areaNumbers = scratch.numbers.data();
    const std::uint32_t* chainNumbers = areaNumbers + n;
    scratch.seen.assign(distinct, 0);
    std::uint8_t* seen = scratch.seen.data();

    // The arc to remove: marking it as already seen drops its points (and any
    // chain point equal to one of them) from the loop below.
    for (std::size_t i = s;;) {
        seen[areaNumbers[i]] = 1;
        if (i == e) break;
        if (forward) {
            i = (i + 1 == n) ? 0 : i + 1;
        } else {
            i = (i == 0) ? n - 1 : i - 1;
        }
    }

    auto keep = [&](const Vec3& p, std::uint32_t number, int index) {
        if (seen[number] == 0) {
            seen[number] = 1;
            emit(p, index);
        }
    };
    for (std::size_t i = 0; i < s; ++i) keep(area[i], areaNumbers[i], static_cast<int>(i));
    if (forward) {
        for (std::size_t k = 0; k < m; ++k) keep(chain[k], chainNumbers[k], -1);
    } else {
        for (std::size_t k = m; k-- > 0;) keep(chain[k], chainNumbers[k], -1);
    }
    for (std::size_t i = s; i < n; ++i) keep(area[i], areaNumbers[i], static_cast<int>(i));
}

// The loop into `out` (which must have room for every point of the old
// territory and of the chain) and `from`, and its ShoelaceArea(); returns
// its point count.
std::size_t BuildLoop(const std::vector<Vec3>& area, const std::vector<Vec3>& chain, std::size_t distinct,
                      std::size_t s, std::size_t e, bool forward, CaptureScratch& scratch, Vec3* out,
                      std::vector<int>& from, float& loopArea) {
    from.resize(area.size() + chain.size());
    Vec3* dst = out;
    int* src = from.data();
    ShoelaceSum sum;
    WalkLoop(area, chain, distinct, s, e, forward, scratch, [&](const Vec3& p, int index) {
        *dst++ = p;
        *src++ = index;
        sum.Add(p);
    });
    from.resize(sum.count());
    loopArea = sum.Area();
    return sum.count();
}

void BuildLoop(const std::vector<Vec3>& area, const std::vector<Vec3>& chain, std::size_t distinct,
               std::size_t s, std::size_t e, bool forward, CaptureScratch& scratch, std::vector<Vec3>& out,
               std::vector<int>& from, float& loopArea) {
    out.resize(area.size() + chain.size());
    out.resize(BuildLoop(area, chain, distinct, s, e, forward, scratch, out.data(), from, loopArea));
}

// The longest stretch of a loop whose points are consecutive old territory
// points (old point i followed by old point i + 1, wrapping), the loop read
// round and round.
engine::KeptRun LongestKeptRun(const std::vector<int>& from, std::size_t oldCount) {
    engine::KeptRun best;
    const std::size_t count = from.size();
    if (count == 0 || oldCount == 0) return best;
    const int* src = from.data();
    const int last = static_cast<int>(oldCount) - 1;
    // Whether loop point j carries on the run of the point before it.
    auto follows = [&](std::size_t j) {
        const int a = src[j == 0 ? count - 1 : j - 1], b = src[j];
        return a >= 0 && b == (a == last ? 0 : a + 1);
    };
    // Start where a run begins, so that a run across the end of the list is
    // read in one piece.
    std::size_t first = 0;
    while (first < count && follows(first)) ++first;
    if (first == count) return {src[0], 0, static_cast<int>(count)};
    auto wrap = [count](std::size_t j) { return j < count ? j : j - count; };
    for (std::size_t j = first; j < first + count;) {
        if (src[wrap(j)] < 0) {
            ++j;
            continue;
        }
        std::size_t end = j + 1;
        while (end < first + count && follows(wrap(end))) ++end;
        if (static_cast<int>(end - j) > best.count)
            best = {src[wrap(j)], static_cast<int>(wrap(j)), static_cast<int>(end - j)};
        j = end;
    }
    return best;
}

struct Splice {
    int start = -1, end = -1;
    float clockwiseArea = 0, counterClockwiseArea = 0;
};

// The splice's ends and the numbers of its points. Chain and territory are
// not empty. Returns how many numbers were given.
std::size_t PrepareSplice(const std::vector<Vec3>& oldArea, const std::vector<Vec3>& chain, bool oldAreaDistinct,
                          CaptureScratch& scratch, Splice& splice) {
    ClosestPoints<2>(oldArea, {chain.front(), chain.back()}, {&splice.start, &splice.end});
    return oldAreaDistinct ? NumberWithDistinctArea(oldArea, chain, scratch) : Number(oldArea, chain, scratch);
}

}  // namespace

std::vector<Vec2> Vertices2D(const std::vector<Vec3>& vertices) {
    std::vector<Vec2> planar;
    planar.reserve(vertices.size());
    for (const Vec3& v : vertices) planar.emplace_back(v.x, v.z);
    return planar;
}

bool IsPointInPolygon(Vec2 point, std::span<const Vec2> polygon) {
    const std::size_t n = polygon.size();
    if (n == 0) return false;
    const float px = point.x;
    const float py = point.y;
    // Edge from polygon[j] (the previous point) to polygon[i]: it counts when
    // it straddles the row of the point and crosses that row to the right of
    // the point. Every edge is evaluated the same way, without branches, and
    // only the parity of the count matters. The quotient of an edge that
    // does not straddle may be infinite or NaN; it is masked out.
    auto crosses = [px, py](Vec2 a, Vec2 b) -> unsigned {
        const bool straddles = (a.y > py) != (b.y > py);
        // Product first, then the quotient, all in float.
        const float product = (b.x - a.x) * (py - a.y);
        const bool right = px - a.x < product / (b.y - a.y);
        return static_cast<unsigned>(straddles & right);
    };
    const Vec2* p = polygon.data();
    unsigned count = crosses(p[0], p[n - 1]);
    for (std::size_t i = 1; i < n; ++i) count += crosses(p[i], p[i - 1]);
    return (count & 1u) != 0;
}

int GetClosestAreaVertice(const std::vector<Vec3>& area, Vec3 fromPos) {
    int closest = -1;
    ClosestPoints<1>(area, {fromPos}, {&closest});
    return closest;
}

float ShoelaceArea(const std::vector<Vec3>& polygon) {
    const std::size_t c = polygon.size();
    if (c < 2) return 0.f;
    double sum = 0;
    for (std::size_t i = 0; i + 1 < c; ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[i + 1];
        const float term = (b.x - a.x) * (a.z + b.z);
        sum += term;
    }
    const Vec3& last = polygon[c - 1];
    const Vec3& first = polygon[0];
    const float closing = (first.x - last.x) * (last.z + first.z);
    sum += closing;
    return std::fabs(0.5f * static_cast<float>(sum));
}

float MeshSurfaceArea(std::span<const Vec3> vertices, std::span<const int> triangles) {
    const std::size_t count = vertices.size();
    auto vertex = [&](int index) -> const Vec3& {
        if (index < 0 || static_cast<std::size_t>(index) >= count) {
            throw std::out_of_range("mesh triangle refers to vertex " + std::to_string(index) + " of " +
                                    std::to_string(count));
        }
        return vertices[static_cast<std::size_t>(index)];
    };
    double sum = 0;
    // Whether every full triangle's indices name vertices, in one pass
    // without branches; otherwise the checked walks below throw at the
    // first that does not.
    const std::size_t full = triangles.size() / 3 * 3;
    int lo = 0, hi = 0;
    for (std::size_t t = 0; t < full; ++t) {
        lo = std::min(lo, triangles[t]);
        hi = std::max(hi, triangles[t]);
    }
    const bool inRange = lo >= 0 && (full == 0 || static_cast<std::size_t>(hi) < count);
    // A flat mesh (a territory) has cross products straight up or down, x
    // and z exactly 0: the length is that of the y part alone, the same
    // float as below.
    const float y0 = count ? vertices[0].y : 0.f;
    const bool flat =
        count && std::isfinite(y0) && std::all_of(vertices.begin(), vertices.end(), [y0](const Vec3& v) {
            return v.y == y0 && std::isfinite(v.x) && std::isfinite(v.z);
        });
    if (flat && inRange) return FlatMeshSurfaceArea(vertices, triangles.first(full));
    if (flat) {
        for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
            const Vec3& a = vertex(triangles[t]);
            const Vec3& b = vertex(triangles[t + 1]);
            const Vec3& c = vertex(triangles[t + 2]);
            const float cy = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
            sum += std::sqrt(cy * cy);
        }
        return static_cast<float>(sum * 0.5);
    }
    for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
        const Vec3& a = vertex(triangles[t]);
        const Vec3& b = vertex(triangles[t + 1]);
        const Vec3& c = vertex(triangles[t + 2]);
        const Vec3 u = b - a;
        const Vec3 v = c - a;
        const float cx = u.y * v.z - u.z * v.y;
        const float cy = u.z * v.x - u.x * v.z;
        const float cz = u.x * v.y - u.y * v.x;
        const float length = std::sqrt(cx * cx + cy * cy + cz * cz);
        sum += length;
    }
    return static_cast<float>(sum * 0.5);
}

float FlatMeshSurfaceArea(std::span<const Vec3> vertices, std::span<const int> triangles) {
    double sum = 0;
    const Vec3* v = vertices.data();
    const std::size_t full = triangles.size() / 3 * 3;
    for (std::size_t t = 0; t < full; t += 3) {
        const Vec3& a = v[triangles[t]];
        const Vec3& b = v[triangles[t + 1]];
        const Vec3& c = v[triangles[t + 2]];
        const float cy = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        sum += std::sqrt(cy * cy);
    }
    return static_cast<float>(sum * 0.5);
}

float FlatMeshSurfaceAreaKeeping(std::span<const Vec3> vertices, std::span<const int> triangles,
                                 std::span<const int> keptFrom, std::vector<float>& terms,
                                 std::vector<double>& sums) {
    const std::size_t nt = triangles.size() / 3, kept = keptFrom.size();
    // A kept triangle k comes from k or later, so the terms can be moved up
    // in place, read ahead of where they are written.
    const std::size_t room = std::max(nt, terms.size());
    terms.resize(room);
    sums.resize(room);
    std::size_t k = 0;
    while (k < kept && static_cast<std::size_t>(keptFrom[k]) == k) ++k;
    double sum = k > 0 ? sums[k - 1] : 0.0;
    float* term = terms.data();
    double* after = sums.data();
    for (; k < kept; ++k) {
        const float t = term[keptFrom[k]];
        term[k] = t;
        sum += t;
        after[k] = sum;
    }
    const Vec3* v = vertices.data();
    for (; k < nt; ++k) {
        const Vec3& a = v[triangles[3 * k]];
        const Vec3& b = v[triangles[3 * k + 1]];
        const Vec3& c = v[triangles[3 * k + 2]];
        const float cy = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        const float t = std::sqrt(cy * cy);
        term[k] = t;
        sum += t;
        after[k] = sum;
    }
    terms.resize(nt);
    sums.resize(nt);
    return static_cast<float>(sum * 0.5);
}

CaptureCandidates BuildCaptureCandidates(const std::vector<Vec3>& oldArea, const std::vector<Vec3>& chain) {
    CaptureCandidates result;
    if (chain.empty() || oldArea.empty()) return result;
    CaptureScratch& scratch = Scratch();
    Splice splice;
    const std::size_t distinct = PrepareSplice(oldArea, chain, false, scratch, splice);
    const auto s = static_cast<std::size_t>(splice.start);
    const auto e = static_cast<std::size_t>(splice.end);
    BuildLoop(oldArea, chain, distinct, s, e, /*forward=*/true, scratch, scratch.clockwise, scratch.clockwiseFrom,
              splice.clockwiseArea);
    BuildLoop(oldArea, chain, distinct, s, e, /*forward=*/false, scratch, scratch.counterClockwise,
              scratch.counterClockwiseFrom, splice.counterClockwiseArea);
    result.joined = true;
    result.start = splice.start;
    result.end = splice.end;
    result.clockwise = scratch.clockwise;
    result.counterClockwise = scratch.counterClockwise;
    result.clockwiseArea = splice.clockwiseArea;
    result.counterClockwiseArea = splice.counterClockwiseArea;
    return result;
}

std::vector<Vec3> DeformArea(const std::vector<Vec3>& oldArea, const std::vector<Vec3>& chain) {
    return DeformAreaKeepingRun(oldArea, chain).vertices;
}

void RecycleAreaVertices(std::vector<Vec3>&& old) {
    std::vector<Vec3>& spare = Scratch().spareArea;
    if (old.capacity() > spare.capacity()) spare.swap(old);
}

bool AllPointsDistinct(const std::vector<Vec3>& area) { return Number(area, {}, Scratch()) == area.size(); }

SplicedArea DeformAreaKeepingRun(const std::vector<Vec3>& oldArea, const std::vector<Vec3>& chain,
                                 bool oldAreaDistinct) {
    SplicedArea result;
    result.distinct = oldAreaDistinct;
    if (chain.empty() || oldArea.empty()) {
        result.vertices = oldArea;
        result.kept = {0, 0, static_cast<int>(oldArea.size())};
        return result;
    }
    CaptureScratch& scratch = Scratch();
    Splice splice;
    const std::size_t distinct = PrepareSplice(oldArea, chain, oldAreaDistinct, scratch, splice);
    const auto s = static_cast<std::size_t>(splice.start);
    const auto e = static_cast<std::size_t>(splice.end);
    // The clockwise loop goes straight into the result, the other into the
    // scratch list, and they swap when that one wins.
    result.vertices.swap(scratch.spareArea);
    result.vertices.resize(oldArea.size() + chain.size());
    const std::size_t count = BuildLoop(oldArea, chain, distinct, s, e, /*forward=*/true, scratch,
                                        result.vertices.data(), scratch.clockwiseFrom, splice.clockwiseArea);
    result.vertices.resize(count);
    BuildLoop(oldArea, chain, distinct, s, e, /*forward=*/false, scratch, scratch.counterClockwise,
              scratch.counterClockwiseFrom, splice.counterClockwiseArea);
    // Equal areas keep the counter-clockwise loop.
    const bool clockwise = splice.clockwiseArea > splice.counterClockwiseArea;
    if (!clockwise) result.vertices.swap(scratch.counterClockwise);
    if (result.vertices.size() < 3 || std::fmax(splice.clockwiseArea, splice.counterClockwiseArea) == 0) {
        // A chain along the territory's own outline closes no land: neither
        // loop encloses anything, and taking one would wipe the territory.
        result.vertices = oldArea;
        result.kept = {0, 0, static_cast<int>(oldArea.size())};
        return result;
    }
    result.distinct = true;  // every point of a loop is kept once
    result.kept = LongestKeptRun(clockwise ? scratch.clockwiseFrom : scratch.counterClockwiseFrom, oldArea.size());
    return result;
}

}  // namespace Kestrelbay::Gameplay
