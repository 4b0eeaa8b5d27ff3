#include "engine/geometry/triangulator.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Outlines shorter than this are searched corner by corner; longer ones go
// through the z-order index.
constexpr std::size_t kHashMin = 64;
// Runs of the index up to this long are scanned straight through; longer
// ones are searched down the quadtree.
constexpr int kScanMax = 128;
// The index is padded by this much, and scanned this many at a time.
constexpr int kPad = 8;
// Above every z (which has 30 bits); the padding sits just above it.
constexpr std::uint32_t kNoZ = 0x7FFFFFFE;
// Quadtree squares holding at most this many points are not split.
constexpr int kLeaf = 32;
// Up to this many corners in the index are sorted by insertion.
constexpr int kSortSmall = 32;
// Triangulate() keeps its scratch memory after outlines up to this long.
constexpr std::size_t kKeepScratch = 1 << 18;

// Twice the signed area of (a, b, c): positive when they turn
// counter-clockwise. Done in double: the differences of two floats and their
// products are then exact or nearly so, which keeps the sign right for the
// almost-collinear runs that trails leave behind.
template <class P>
inline double Cross(const P& a, const P& b, const P& c) {
    const double ax = a.x, ay = a.y;
    return (double(b.x) - ax) * (double(c.y) - ay) - (double(b.y) - ay) * (double(c.x) - ax);
}

template <class P>
inline bool Same(const P& a, const P& b) {
    return a.x == b.x && a.y == b.y;
}

// Corner p of the outline sits exactly on corner v of the counter-clockwise
// triangle (v, v1, v2): the outline touches itself there. q is p's next
// corner (`outgoing`) or its previous one. The edge between them gets in the
// way if it heads into the triangle's angle at v, or if it lies along a side
// of the triangle running against it (it then has the triangle on its
// outside: the cut would be outside the outline). Running along a side the
// same way is a lobe closing on itself, which is fine to cut.
template <class P>
inline bool EntersAt(const P& v, const P& v1, const P& v2, const P& q, bool outgoing) {
    if (Same(v, q)) return false;
    const double left = Cross(v, v1, q), right = Cross(v, q, v2);
    if (left > 0 && right > 0) return true;
    const double qx = double(q.x) - v.x, qy = double(q.y) - v.y;
    if (left == 0 && qx * (double(v1.x) - v.x) + qy * (double(v1.y) - v.y) > 0) return !outgoing;
    if (right == 0 && qx * (double(v2.x) - v.x) + qy * (double(v2.y) - v.y) > 0) return outgoing;
    return false;
}

inline int Sign(double v) { return (v > 0) - (v < 0); }

// q on segment pr, given that the three are collinear.
template <class P>
inline bool OnSegment(const P& p, const P& q, const P& r) {
    return q.x <= std::max(p.x, r.x) && q.x >= std::min(p.x, r.x) && q.y <= std::max(p.y, r.y) &&
           q.y >= std::min(p.y, r.y);
}

// Segments p1q1 and p2q2 cross or touch.
template <class P>
bool SegmentsMeet(const P& p1, const P& q1, const P& p2, const P& q2) {
    const int o1 = Sign(Cross(p1, q1, p2)), o2 = Sign(Cross(p1, q1, q2));
    const int o3 = Sign(Cross(p2, q2, p1)), o4 = Sign(Cross(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && OnSegment(p1, p2, q1)) return true;
    if (o2 == 0 && OnSegment(p1, q2, q1)) return true;
    if (o3 == 0 && OnSegment(p2, p1, q2)) return true;
    if (o4 == 0 && OnSegment(p2, q1, q2)) return true;
    return false;
}

// Each byte spread over the even bits of a 16-bit word.
constexpr std::array<std::uint16_t, 256> kSpread = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned s = 0;
        for (int b = 0; b < 8; ++b) s |= ((v >> b) & 1u) << (2 * b);
        t[v] = static_cast<std::uint16_t>(s);
    }
    return t;
}();

// Spreads the low 16 bits of v over the even bits.
inline std::uint32_t Spread(std::uint32_t v) {
    return kSpread[v & 0xFF] | (std::uint32_t{kSpread[(v >> 8) & 0xFF]} << 16);
}

// The even bits of v gathered into the low 16.
inline std::uint32_t Gather(std::uint32_t v) {
    v &= 0x55555555;
    v = (v | (v >> 1)) & 0x33333333;
    v = (v | (v >> 2)) & 0x0F0F0F0F;
    v = (v | (v >> 4)) & 0x00FF00FF;
    v = (v | (v >> 8)) & 0x0000FFFF;
    return v;
}

// Appends corner k to the candidate list that runs first..last, linked by
// next/prev.
inline void LinkAfter(int k, int& first, int& last, int* next, int* prev) {
    if (last < 0) {
        first = k;
    } else {
        next[last] = k;
        prev[k] = last;
    }
    last = k;
}

}  // namespace

// The would-be ear (a, b, c), counter-clockwise, set up for testing many
// points against it. Covers() is the box test and the closed triangle test in
// one, without branches: the points tested lie near the triangle and which
// way each one goes is hard to predict.
struct Triangulator::Probe {
    std::uint32_t cx0, cy0, cx1, cy1;  // the box's grid cells
    float minX, minY, maxX, maxY;
    double ax, ay, bx, by, cx, cy;
    double abx, aby, bcx, bcy, cax, cay;

    std::uint32_t MinZ() const { return Spread(cx0) | (Spread(cy0) << 1); }
    std::uint32_t MaxZ() const { return Spread(cx1) | (Spread(cy1) << 1); }

    Probe(const Node& a, const Node& b, const Node& c)
        : cx0(std::min({a.cell & 0xFFFF, b.cell & 0xFFFF, c.cell & 0xFFFF})),
          cy0(std::min({a.cell >> 16, b.cell >> 16, c.cell >> 16})),
          cx1(std::max({a.cell & 0xFFFF, b.cell & 0xFFFF, c.cell & 0xFFFF})),
          cy1(std::max({a.cell >> 16, b.cell >> 16, c.cell >> 16})),
          minX(std::min({a.x, b.x, c.x})),
          minY(std::min({a.y, b.y, c.y})),
          maxX(std::max({a.x, b.x, c.x})),
          maxY(std::max({a.y, b.y, c.y})),
          ax(a.x), ay(a.y), bx(b.x), by(b.y), cx(c.x), cy(c.y),
          abx(bx - ax), aby(by - ay), bcx(cx - bx), bcy(cy - by), cax(ax - cx), cay(ay - cy) {}

    // The closed triangle test alone.
    bool Inside(double px, double py) const {
        const bool ab = abx * (py - ay) - aby * (px - ax) >= 0;
        const bool bc = bcx * (py - by) - bcy * (px - bx) >= 0;
        const bool ca = cax * (py - cy) - cay * (px - cx) >= 0;
        return ab & bc & ca;
    }

    template <class P>
    bool Covers(const P& p) const {
        const double px = p.x, py = p.y;
        const bool box = (p.x >= minX) & (p.x <= maxX) & (p.y >= minY) & (p.y <= maxY);
        const bool ab = abx * (py - ay) - aby * (px - ax) >= 0;
        const bool bc = bcx * (py - by) - bcy * (px - bx) >= 0;
        const bool ca = cax * (py - cy) - cay * (px - cx) >= 0;
        return box & ab & bc & ca;
    }
};

std::vector<int> Triangulate(std::span<const Vec2> points) {
    // Scratch memory is kept per thread between calls, so that re-cutting a
    // territory does not allocate and fault in fresh pages every time; after
    // an unusually large outline it is let go again.
    thread_local Triangulator scratch;
    std::vector<int> out;
    scratch.Run(points, out);
    if (points.size() > kKeepScratch) scratch = Triangulator();
    return out;
}

void Triangulator::Run(std::span<const Vec2> points, std::vector<int>& out) {
    out.clear();
    todo_.clear();
    if (points.size() < 3 || points.size() > static_cast<std::size_t>(INT_MAX / 4)) return;
    if (sweep_.Run(points, out)) return;
    ClipEars(points, out);
}

void Triangulator::ClipEars(std::span<const Vec2> points, std::vector<int>& out) {
    out.clear();
    todo_.clear();
    if (points.size() < 3 || points.size() > static_cast<std::size_t>(INT_MAX / 4)) return;
    out_ = &out;
    outCount_ = 0;
    Build(points);
    // Real outlines stay well inside this: a random star of 100k points, whose
    // long thin ears are the hardest searches, takes about a quarter of it,
    // and what it takes per point grows with the square root of the count.
    // Only tangled input that keeps failing to find ears and diagonals runs
    // out, and then stops with what it has cut.
    const auto n = static_cast<std::int64_t>(nodes_.size());
    budget_ = (std::int64_t{1} << 23) + n * (1024 + 2 * static_cast<std::int64_t>(std::sqrt(double(n))));
    while (!todo_.empty()) {
        const Ring ring = todo_.back();
        todo_.pop_back();
        if (budget_ > 0) Clip(ring);
    }
    out.resize(outCount_);
    out_ = nullptr;
}

std::uint32_t Triangulator::Cell(float v, double min) const {
    // v lies in the box, so that only rounding can take it past the top.
    return std::min(static_cast<std::uint32_t>((double(v) - min) * invSize_), (1u << bits_) - 1);
}

void Triangulator::Build(std::span<const Vec2> points) {
    ClearIndex();
    flags_.clear();
    squares_.clear();
    stale_ = 0;
    invSize_ = 0;
    // One pass: the outline without unusable or repeated points, its box,
    // and its area (taken about the first point, for precision). The nodes
    // are not cleared first, so that growing them again does not write them
    // twice.
    nodes_.reserve(points.size() + 16);
    if (nodes_.size() < points.size()) nodes_.resize(points.size());
    if (order_.size() < points.size()) order_.resize(points.size());
    Node* nodes = nodes_.data();
    int* order = order_.data();
    std::size_t m = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    double x0 = 0, y0 = 0, area = 0, px = 0, py = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec2& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const double x = p.x, y = p.y;
        if (m == 0) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            x0 = px = x;
            y0 = py = y;
        } else {
            if (x == px && y == py) continue;
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            area += (px - x0) * (y - y0) - (x - x0) * (py - y0);
            px = x;
            py = y;
        }
        nodes[m].x = p.x;
        nodes[m].y = p.y;
        order[m++] = static_cast<int>(i);
    }
    // Trailing repeats of the first point add nothing to the area.
    while (m > 1 && Same(nodes[m - 1], nodes[0])) --m;
    nodes_.resize(m);
    order_.resize(m);
    if (m < 3) {
        nodes_.clear();
        return;
    }

    // Work on a counter-clockwise outline, so that a convex corner is a
    // positive turn; triangles are turned round on the way out. A clockwise
    // one is walked backwards through memory, from its last point, which
    // cuts the same triangles as turning the outline round would.
    const int mi = static_cast<int>(m);
    const int fwd = area < 0 ? -1 : 1;
    const int first = fwd > 0 ? 0 : mi - 1;
    auto step = [mi](int k, int by) { return k + by < 0 ? mi - 1 : k + by == mi ? 0 : k + by; };

    // Room for the triangles of a simple outline, written in place.
    out_->resize(3 * (m - 2));
    turn_.assign(m, Turn::kUnknown);

    if (m < kHashMin) {
        for (int k = 0; k < mi; ++k) {
            Node& node = nodes[k];
            node.z = node.cell = 0;
            node.prev = step(k, -fwd);
            node.next = step(k, fwd);
            node.prevZ = node.nextZ = -1;
        }
        todo_.push_back({first, Search::kWalk});
        return;
    }

    minX_ = minX;
    minY_ = minY;
    const double size = std::max(double(maxX) - minX, double(maxY) - minY);
    // A grid of about as many columns as corners is plenty, and a coarser
    // one sorts in fewer passes.
    bits_ = std::clamp(static_cast<int>(std::bit_width(m)), 7, 15);
    invSize_ = size > 0 ? double((1u << bits_) - 1) / size : 0.0;

    // The nodes stay in outline order, so that walking the outline walks
    // memory. Which corners turn left is found first: only one that does
    // not can stop an ear, or one that shares its point with another corner
    // (the outline touching itself). Shared points are found in a table of
    // the points seen so far, open addressed by the point's bits, whose
    // entries are current while their stamp is (it is not cleared between
    // calls).
    const std::size_t table = std::bit_ceil(2 * m);
    if (seen_.size() < table) {
        seen_.assign(table, 0);
        stamp_ = 0;
    }
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        stamp_ = 1;
    }
    const std::uint64_t stamp = std::uint64_t{stamp_} << 32;
    std::uint64_t* seen = seen_.data();
    const int shift = 64 - std::countr_zero(table);
    const std::size_t wrap = table - 1;
    flags_.assign(m, 0);
    // The candidates of the cutting below (the corners that turn left),
    // linked in memory order on the way; turned round for a clockwise
    // outline.
    if (candNext_.size() < m) {
        candNext_.resize(m);
        candPrev_.resize(m);
    }
    int* cnext = candNext_.data();
    int* cprev = candPrev_.data();
    int firstCand = -1, lastCand = -1, cands = 0;
    Turn* turn = turn_.data();
    std::uint8_t* flags = flags_.data();
    for (int k = 0; k < mi; ++k) {
        Node& node = nodes[k];
        const std::uint32_t cx = Cell(node.x, minX_), cy = Cell(node.y, minY_);
        node.z = Spread(cx) | (Spread(cy) << 1);
        node.cell = cx | (cy << 16);
        node.prev = step(k, -fwd);
        node.next = step(k, fwd);
        node.prevZ = node.nextZ = -1;
        const bool left = Cross(nodes[node.prev], node, nodes[node.next]) > 0;
        turn[k] = left ? Turn::kLeft : Turn::kNot;
        std::uint8_t flag = left ? 0 : kListed;
        // -0 and 0 are the same point: adding 0 makes both 0.
        const std::uint64_t key = (std::uint64_t{std::bit_cast<std::uint32_t>(node.x + 0.0f)} << 32) |
                                  std::bit_cast<std::uint32_t>(node.y + 0.0f);
        std::size_t h = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
        for (;; h = (h + 1) & wrap) {
            const std::uint64_t entry = seen[h];
            if ((entry & ~std::uint64_t{0xFFFFFFFF}) != stamp) {
                seen[h] = stamp | static_cast<std::uint32_t>(k);
                break;
            }
            const int other = static_cast<int>(static_cast<std::uint32_t>(entry));
            if (Same(nodes[other], node)) {
                flags[other] |= kPinned | kListed;
                flag |= kPinned | kListed;
                break;
            }
        }
        flags[k] = flag;
        if (left) {
            LinkAfter(k, firstCand, lastCand, cnext, cprev);
            ++cands;
        } else {
            cnext[k] = -1;
        }
    }

    // The index: the listed corners sorted along the z-order curve, by a
    // radix sort on keys of z and outline position (two or three passes of
    // at most eleven bits).
    keys_.resize(m);
    keysTmp_.resize(m);
    std::uint64_t* keys = keys_.data();
    int mk = 0;
    for (int k = 0; k < mi; ++k) {
        keys[mk] = (std::uint64_t{nodes[k].z} << 32) | static_cast<std::uint32_t>(k);
        mk += flags[k] != 0;
    }
    if (mk <= kSortSmall) {
        // A few: straight insertion beats the passes over the buckets.
        for (int k = 1; k < mk; ++k) {
            const std::uint64_t key = keys[k];
            int j = k;
            for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
            keys[j] = key;
        }
    } else {
        const int passes = 2 * bits_ <= 22 ? 2 : 3;
        const int digit = (2 * bits_ + passes - 1) / passes;
        const std::uint32_t buckets = 1u << digit, mask = buckets - 1;
        std::array<std::array<std::uint32_t, 2048>, 3> counts;
        for (int pass = 0; pass < passes; ++pass) std::fill_n(counts[pass].begin(), buckets, 0u);
        const int shift1 = 32 + digit, shift2 = 32 + 2 * digit;
        if (passes == 2) {
            for (int k = 0; k < mk; ++k) {
                ++counts[0][(keys[k] >> 32) & mask];
                ++counts[1][(keys[k] >> shift1) & mask];
            }
        } else {
            for (int k = 0; k < mk; ++k) {
                ++counts[0][(keys[k] >> 32) & mask];
                ++counts[1][(keys[k] >> shift1) & mask];
                ++counts[2][(keys[k] >> shift2) & mask];
            }
        }
        for (int pass = 0; pass < passes; ++pass) {
            std::uint32_t* count = counts[pass].data();
            const int by = 32 + digit * pass;
            std::uint32_t sum = 0;
            for (std::uint32_t c = 0; c < buckets; ++c) {
                const std::uint32_t here = count[c];
                count[c] = sum;
                sum += here;
            }
            const std::uint64_t* from = keys_.data();
            std::uint64_t* to = keysTmp_.data();
            for (int k = 0; k < mk; ++k) to[count[(from[k] >> by) & mask]++] = from[k];
            keys_.swap(keysTmp_);
        }
        keys = keys_.data();
    }
    ex_.resize(mk + kPad);
    ey_.resize(mk + kPad);
    ez_.resize(mk + kPad);
    en_.resize(mk + kPad);
    float* ex = ex_.data();
    float* ey = ey_.data();
    std::uint32_t* ez = ez_.data();
    int* en = en_.data();
    for (int j = 0; j < mk; ++j) {
        const int k = static_cast<int>(static_cast<std::uint32_t>(keys[j]));
        ex[j] = nodes[k].x;
        ey[j] = nodes[k].y;
        ez[j] = nodes[k].z;
        en[j] = k;
    }
    ex_.resize(mk);
    ey_.resize(mk);
    ez_.resize(mk);
    en_.resize(mk);
    PadIndex();
    if (cands > 0) {
        cnext[lastCand] = firstCand;
        cprev[firstCand] = lastCand;
        if (fwd < 0) {
            for (int k = 0; k < mi; ++k) {
                if (cnext[k] >= 0) std::swap(cnext[k], cprev[k]);
            }
        }
    }
    candidates_ = cands;
    // The first at or after the start: the first in memory order, or the
    // last for a clockwise outline.
    firstCandidate_ = cands == 0 ? -1 : fwd > 0 ? firstCand : lastCand;
    todo_.push_back({first, Search::kIndex, true});
}

void Triangulator::Clip(Ring ring) {
    std::vector<Node>& n = nodes_;
    // The ring is walked round from corner to corner, cutting ears. Corners
    // known not to turn left are skipped: only the corners that may turn
    // left (the candidates) are kept in a list of their own, in outline
    // order, and a corner joins it again when a neighbour is cut away. The
    // cuts are the same as walking every corner; the skipping spares the
    // long runs of straight corners that trails leave behind.
    int ear = ring.start;
    int stop = ear;  // where a lap without an ear ends
    int pass = 0;
    // The ring set up first has its candidates linked already.
    int cur = ring.linked ? firstCandidate_ : LinkCandidates(ear);
    int kept = 0;  // candidates looked at since the last cut that are still candidates
    int* cnext = candNext_.data();
    int* cprev = candPrev_.data();
    auto unlink = [&](int i) {
        cnext[cprev[i]] = cnext[i];
        cprev[cnext[i]] = cprev[i];
        cnext[i] = -1;
        --candidates_;
    };
    // Puts corner k back on the candidate ring, between a and b.
    auto link = [&](int a, int k, int b) {
        cnext[a] = k;
        cprev[k] = a;
        cnext[k] = b;
        cprev[b] = k;
        ++candidates_;
    };
    for (;;) {
        const int at = cur >= 0 ? cur : stop;
        if (n[at].prev == n[at].next) return;
        if (budget_ <= 0) return;
        if (cur < 0 || kept >= candidates_) {
            // A full lap without an ear: the outline is not simple (or is
            // degenerate). Drop repeated and collinear corners and try
            // again; then undo small local crossings; then cut it in two and
            // start over on both halves.
            ear = stop;
            if (pass == 0) {
                // Filtering can turn convex corners reflex, which the index
                // of reflex corners does not expect: list every corner from
                // here on.
                if (ring.search == Search::kIndex) {
                    flags_.clear();
                    ClearIndex();
                    ring.search = Index(ear).search;
                }
                ear = Filter(ear);
            } else if (pass == 1) {
                ear = CureLocalIntersections(Filter(ear));
            } else {
                Split(ear);
                return;
            }
            ++pass;
            stop = ear;
            cur = LinkCandidates(ear);
            cnext = candNext_.data();
            cprev = candPrev_.data();
            kept = 0;
            continue;
        }
        const int prev = n[cur].prev, next = n[cur].next;
        // Whether a corner turns left is kept until a neighbour changes:
        // the search comes by most reflex corners many times.
        Turn& turn = turn_[cur];
        if (turn == Turn::kUnknown) turn = Cross(n[prev], n[cur], n[next]) > 0 ? Turn::kLeft : Turn::kNot;
        if (turn == Turn::kNot) {
            // Only a corner that turns left can be an ear.
            const int after = cnext[cur];
            unlink(cur);
            cur = candidates_ > 0 ? after : -1;
            continue;
        }
        bool isEar = false;
        switch (ring.search) {
            case Search::kWalk: isEar = IsEar(cur); break;
            case Search::kCurve: isEar = IsEarOnCurve(cur); break;
            default: isEar = IsEarIndexed(cur); break;
        }
        if (!isEar) {
            ++kept;
            cur = cnext[cur];
            continue;
        }
        // Counter-clockwise here, clockwise on the way out.
        Put(order_[prev], order_[next], order_[cur]);
        // Both neighbours turn differently now: candidates again, on either
        // side of the corner cut.
        if (cnext[prev] < 0) link(cprev[cur], prev, cur);
        if (cnext[next] < 0) link(cur, next, cnext[cur]);
        unlink(cur);
        Remove(cur);
        // Moving on past the next corner spreads the cuts around the
        // outline instead of fanning thin slivers out of one corner.
        stop = n[next].next;
        cur = cnext[next];
        kept = 0;
    }
}

int Triangulator::LinkCandidates(int start) {
    // Every corner of the ring that is not known to turn right or go
    // straight, linked round in outline order; the first at or after start.
    const std::vector<Node>& n = nodes_;
    if (candNext_.size() < n.size()) {
        candNext_.resize(n.size());
        candPrev_.resize(n.size());
    }
    int* cnext = candNext_.data();
    int* cprev = candPrev_.data();
    const Turn* turn = turn_.data();
    int first = -1, last = -1, count = 0;
    int p = start;
    do {
        if (turn[p] != Turn::kNot) {
            LinkAfter(p, first, last, cnext, cprev);
            ++count;
        } else {
            cnext[p] = -1;
        }
        p = n[p].next;
    } while (p != start);
    if (first >= 0) {
        cnext[last] = first;
        cprev[first] = last;
    }
    candidates_ = count;
    return first;
}

bool Triangulator::Blocks(const Node& a, const Node& b, const Node& c, const Node& p) const {
    const Node& before = nodes_[p.prev];
    const Node& after = nodes_[p.next];
    // A second copy of a triangle corner, where the outline pinches.
    if (Same(p, a)) return EntersAt(a, b, c, before, false) || EntersAt(a, b, c, after, true);
    if (Same(p, b)) return EntersAt(b, c, a, before, false) || EntersAt(b, c, a, after, true);
    if (Same(p, c)) return EntersAt(c, a, b, before, false) || EntersAt(c, a, b, after, true);
    // Otherwise only a reflex (or straight) corner can be the first thing
    // inside; one on an edge counts, or the cut would leave a zero-width
    // sliver.
    return Cross(before, p, after) <= 0;
}

// The ear tests below are only asked about corners that turn left.
bool Triangulator::IsEar(int ear) const {
    const std::vector<Node>& n = nodes_;
    const Node& b = n[ear];
    const Node& a = n[b.prev];
    const Node& c = n[b.next];
    const Probe probe(a, b, c);
    std::int64_t looked = 0;
    bool blocked = false;
    for (int i = c.next; i != b.prev && !blocked; i = n[i].next) {
        ++looked;
        blocked = probe.Covers(n[i]) && Blocks(a, b, c, n[i]);
    }
    budget_ -= looked;
    return !blocked;
}

bool Triangulator::IsEarOnCurve(int ear) const {
    const std::vector<Node>& n = nodes_;
    const Node& b = n[ear];
    const int ia = b.prev, ic = b.next;
    const Node& a = n[ia];
    const Node& c = n[ic];
    return !CurveBlocks(ear, Probe(a, b, c));
}

// Everything inside the triangle's box lies between the box corners on the
// curve, and the curve list is sorted: walk out both ways from the ear until
// past them.
bool Triangulator::CurveBlocks(int ear, const Probe& probe) const {
    const std::vector<Node>& n = nodes_;
    const Node& b = n[ear];
    const int ia = b.prev, ic = b.next;
    const Node& a = n[ia];
    const Node& c = n[ic];
    const std::uint32_t minZ = probe.MinZ(), maxZ = probe.MaxZ();
    auto blocks = [&](int i) { return probe.Covers(n[i]) && i != ia && i != ic && Blocks(a, b, c, n[i]); };
    std::int64_t looked = 0;
    bool blocked = false;
    int p = b.prevZ, q = b.nextZ;
    while (!blocked && p >= 0 && n[p].z >= minZ && q >= 0 && n[q].z <= maxZ) {
        looked += 2;
        blocked = blocks(p) || blocks(q);
        p = n[p].prevZ;
        q = n[q].nextZ;
    }
    for (; !blocked && p >= 0 && n[p].z >= minZ; p = n[p].prevZ) {
        ++looked;
        blocked = blocks(p);
    }
    for (; !blocked && q >= 0 && n[q].z <= maxZ; q = n[q].nextZ) {
        ++looked;
        blocked = blocks(q);
    }
    budget_ -= looked;
    return blocked;
}

// The first entry with z >= z, searched for from where the last search
// ended: the ears are taken along the outline, so that is nearly always
// close by. Gallop out from there, then bisect.
int Triangulator::FirstAtOrAfter(std::uint32_t z) const {
    const std::uint32_t* e = ez_.data();
    const int count = count_;
    const int f = std::min(finger_, count);
    int from, to;
    if (f < count && e[f] < z) {
        int below = f, probe = f + 1;
        for (int step = 1; probe < count && e[probe] < z; step *= 2) {
            below = probe;
            probe = below + step;
        }
        from = below + 1;
        to = std::min(probe, count);
    } else {
        int above = f, probe = f - 1;
        for (int step = 1; probe >= 0 && e[probe] >= z; step *= 2) {
            above = probe;
            probe = above - step;
        }
        from = std::max(probe + 1, 0);
        to = above;
    }
    const int at = static_cast<int>(std::lower_bound(e + from, e + to, z) - e);
    finger_ = at;
    return at;
}

bool Triangulator::IsEarIndexed(int ear) const {
    const std::vector<Node>& n = nodes_;
    const Node& b = n[ear];
    const int ia = b.prev, ic = b.next;
    const Node& a = n[ia];
    const Node& c = n[ic];
    // The index is sorted by z, so the corners in the triangle's box lie in
    // the run of it between the box corners' z. Most ears are small and that
    // run is short; a long thin ear can have a box holding much of the
    // outline, and the quadtree then prunes by the triangle itself.
    const int count = count_;
    if (count == 0) return true;
    const std::uint32_t x0 = std::min({a.cell & 0xFFFF, b.cell & 0xFFFF, c.cell & 0xFFFF});
    const std::uint32_t y0 = std::min({a.cell >> 16, b.cell >> 16, c.cell >> 16});
    const std::uint32_t x1 = std::max({a.cell & 0xFFFF, b.cell & 0xFFFF, c.cell & 0xFFFF});
    const std::uint32_t y1 = std::max({a.cell >> 16, b.cell >> 16, c.cell >> 16});
    const std::uint32_t minZ = Spread(x0) | (Spread(y0) << 1), maxZ = Spread(x1) | (Spread(y1) << 1);
    const std::uint32_t* e = ez_.data();
    const int lo = FirstAtOrAfter(minZ);
    if (e[lo] > maxZ) return true;  // nothing in the box (the padding is above every z)
    const Probe probe(a, b, c);
    if (lo + kScanMax < count && e[lo + kScanMax] <= maxZ) return !TreeBlocks(ia, ear, ic, probe);
    return !RunBlocks(lo, count, maxZ, ia, ear, ic, probe);
}

bool Triangulator::RunBlocks(int lo, int hi, std::uint32_t maxZ, int ia, int ib, int ic, const Probe& probe) const {
    // The entries from lo on, up to hi and for as long as their z is at most
    // maxZ. Eight at a time through the z and box tests, side by side (the
    // index is padded with points of the highest z that are in no box); the
    // few in the box go on to the exact tests.
    const std::vector<Node>& n = nodes_;
    const float* xs = ex_.data();
    const float* ys = ey_.data();
    const std::uint32_t* zs = ez_.data();
    const float minX = probe.minX, maxX = probe.maxX, minY = probe.minY, maxY = probe.maxY;
#if defined(__SSE2__)
    const __m128 loX = _mm_set1_ps(minX), hiX = _mm_set1_ps(maxX);
    const __m128 loY = _mm_set1_ps(minY), hiY = _mm_set1_ps(maxY);
    const __m128i topZ = _mm_set1_epi32(static_cast<int>(maxZ));  // z and maxZ are below 2^31
    auto within = [&](int at) {
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zs + at));
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(z, topZ)))) ^ 0xFu;
    };
    auto inBox = [&](int at) {
        const __m128 x = _mm_loadu_ps(xs + at), y = _mm_loadu_ps(ys + at);
        const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, loX), _mm_cmple_ps(x, hiX)),
                                     _mm_and_ps(_mm_cmpge_ps(y, loY), _mm_cmple_ps(y, hiY)));
        return static_cast<unsigned>(_mm_movemask_ps(in));
    };
    // The ear's own corners are in every box: left out by their node
    // numbers, side by side, before any entry is looked at one by one.
    const int* ns = en_.data();
    const __m128i nodeA = _mm_set1_epi32(ia), nodeB = _mm_set1_epi32(ib), nodeC = _mm_set1_epi32(ic);
    auto own = [&](int at) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ns + at));
        const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(e, nodeA), _mm_cmpeq_epi32(e, nodeB)),
                                        _mm_cmpeq_epi32(e, nodeC));
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(eq)));
    };
#endif
    int j = lo;
    for (; j < hi; j += kPad) {
#if defined(__SSE2__)
        const unsigned run = within(j) | (within(j + 4) << 4);
        unsigned mask = (inBox(j) | (inBox(j + 4) << 4)) & run;
        if (mask != 0) mask &= ~(own(j) | (own(j + 4) << 4));
#else
        unsigned run = 0, mask = 0;
        for (int t = 0; t < kPad; ++t) {
            const float x = xs[j + t], y = ys[j + t];
            run |= unsigned(zs[j + t] <= maxZ) << t;
            mask |= unsigned((x >= minX) & (x <= maxX) & (y >= minY) & (y <= maxY)) << t;
        }
        mask &= run;
#endif
        if (hi - j < kPad) mask &= (1u << (hi - j)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const int at = j + std::countr_zero(mask);
            const int i = en_[at];
            // A corner of the ear itself, or cut away since the index was
            // last packed.
            if (i == ia || i == ib || i == ic || !(flags_[i] & kListed)) continue;
            if (!probe.Inside(xs[at], ys[at])) continue;
            if (Blocks(n[ia], n[ib], n[ic], n[i])) return budget_ -= j - lo + kPad, true;
        }
        if (run != 0xFFu) break;  // past maxZ (z only grows)
    }
    budget_ -= j - lo + kPad;
    return false;
}

void Triangulator::ClearIndex() {
    ex_.clear();
    ey_.clear();
    ez_.clear();
    en_.clear();
    count_ = 0;
    stale_ = 0;
    finger_ = 0;
    squares_.clear();
}

void Triangulator::PadIndex() {
    count_ = static_cast<int>(ez_.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ex_.resize(count_ + kPad, nan);
    ey_.resize(count_ + kPad, nan);
    ez_.resize(count_ + kPad, kNoZ + 1);
    en_.resize(count_ + kPad, -1);
}

void Triangulator::BuildTree() const {
    // Every square of the z-order quadtree is one run of the sorted index,
    // and its quarters are found by binary search. Breadth first, so that
    // the four quarters sit side by side.
    const std::uint32_t* e = ez_.data();
    squares_.clear();
    squares_.reserve(count_ / 4 + 8);
    squares_.push_back({0, bits_, 0, count_, -1});
    for (std::size_t i = 0; i < squares_.size(); ++i) {
        const Square s = squares_[i];
        if (s.hi - s.lo <= kLeaf || s.level == 0) continue;
        const int level = s.level - 1;
        const std::uint32_t quarter = 1u << (2 * level);
        const int mid = static_cast<int>(std::lower_bound(e + s.lo, e + s.hi, s.zlo + 2 * quarter) - e);
        const int m1 = static_cast<int>(std::lower_bound(e + s.lo, e + mid, s.zlo + quarter) - e);
        const int m3 = static_cast<int>(std::lower_bound(e + mid, e + s.hi, s.zlo + 3 * quarter) - e);
        squares_[i].child = static_cast<int>(squares_.size());
        squares_.push_back({s.zlo, level, s.lo, m1, -1});
        squares_.push_back({s.zlo + quarter, level, m1, mid, -1});
        squares_.push_back({s.zlo + 2 * quarter, level, mid, m3, -1});
        squares_.push_back({s.zlo + 3 * quarter, level, m3, s.hi, -1});
    }
}

// Descends the quadtree from the squares holding the triangle's box into the
// squares that touch the triangle, and scans the undivided ones.
bool Triangulator::TreeBlocks(int ia, int ib, int ic, const Probe& probe) const {
    if (squares_.empty()) BuildTree();
    // Edge (p, q) of the counter-clockwise triangle has the triangle on its
    // left; a square wholly on the right of any edge misses it. Squares are
    // grown by a hundredth of a grid step against rounding.
    const double step = 1.0 / invSize_;
    const double slack = step * 0.01;
    auto touches = [&](const Square& s) {
        const double side = step * double(1u << s.level);
        const double x0 = minX_ + Gather(s.zlo) * step - slack, x1 = x0 + side + 2 * slack;
        const double y0 = minY_ + Gather(s.zlo >> 1) * step - slack, y1 = y0 + side + 2 * slack;
        const bool box = (x1 >= probe.minX) & (x0 <= probe.maxX) & (y1 >= probe.minY) & (y0 <= probe.maxY);
        const bool ab = probe.abx * ((probe.abx > 0 ? y1 : y0) - probe.ay) -
                            probe.aby * ((probe.aby < 0 ? x1 : x0) - probe.ax) >= 0;
        const bool bc = probe.bcx * ((probe.bcx > 0 ? y1 : y0) - probe.by) -
                            probe.bcy * ((probe.bcy < 0 ? x1 : x0) - probe.bx) >= 0;
        const bool ca = probe.cax * ((probe.cax > 0 ? y1 : y0) - probe.cy) -
                            probe.cay * ((probe.cay < 0 ? x1 : x0) - probe.cx) >= 0;
        return box & ab & bc & ca;
    };

    // Start from the squares of the box's own size that hold it: at most
    // two across and two down. Find each by its z prefix, from the root.
    const std::uint32_t x0 = probe.cx0, x1 = probe.cx1, y0 = probe.cy0, y1 = probe.cy1;
    int level = 0;
    while ((std::max(x1 - x0, y1 - y0) >> level) != 0) ++level;
    const Square* sq = squares_.data();
    std::array<int, 64> stack;
    int top = 0;
    for (std::uint32_t sy = y0 >> level; sy <= y1 >> level; ++sy) {
        for (std::uint32_t sx = x0 >> level; sx <= x1 >> level; ++sx) {
            const std::uint32_t zlo = (Spread(sx << level) | (Spread(sy << level) << 1));
            int at = 0;
            while (sq[at].child >= 0 && sq[at].level > level) {
                at = sq[at].child + static_cast<int>((zlo >> (2 * (sq[at].level - 1))) & 3);
            }
            // A leaf bigger than the squares may hold more than one of them.
            bool seen = false;
            for (int i = 0; i < top; ++i) seen |= stack[i] == at;
            if (!seen) stack[top++] = at;
        }
    }
    std::int64_t looked = 0;
    bool blocked = false;
    while (top > 0 && !blocked) {
        const Square& s = sq[stack[--top]];
        ++looked;
        if (s.lo == s.hi || !touches(s)) continue;
        if (s.child < 0) {
            blocked = RunBlocks(s.lo, s.hi, kNoZ, ia, ib, ic, probe);
            continue;
        }
        for (int k = 3; k >= 0; --k) stack[top++] = s.child + k;
    }
    budget_ -= looked;
    return blocked;
}

void Triangulator::Emit(int a, int b, int c) {
    const double turn = Cross(nodes_[a], nodes_[b], nodes_[c]);
    if (turn == 0) return;
    if (turn > 0) std::swap(b, c);
    Put(order_[a], order_[b], order_[c]);
}

void Triangulator::Put(int a, int b, int c) {
    // An outline that is not simple can give more triangles than there was
    // room for.
    if (outCount_ + 3 > out_->size()) out_->resize(std::max<std::size_t>(2 * out_->size(), outCount_ + 3));
    int* at = out_->data() + outCount_;
    at[0] = a;
    at[1] = b;
    at[2] = c;
    outCount_ += 3;
}

void Triangulator::Remove(int i) {
    Node& p = nodes_[i];
    nodes_[p.next].prev = p.prev;
    nodes_[p.prev].next = p.next;
    turn_[p.next] = turn_[p.prev] = Turn::kUnknown;
    if (p.prevZ >= 0) nodes_[p.prevZ].nextZ = p.nextZ;
    if (p.nextZ >= 0) nodes_[p.nextZ].prevZ = p.prevZ;
    p.prevZ = p.nextZ = -1;
    p.prev = p.next = -1;
    if (static_cast<std::size_t>(i) < flags_.size() && (flags_[i] & kListed)) Unlist(i);
}

void Triangulator::Unlist(int i) {
    // Out of the index: its entry is skipped from now on and dropped when
    // the index is next packed, which it is when half of it is stale.
    flags_[i] &= ~kListed;
    if (2 * ++stale_ <= static_cast<std::size_t>(count_)) return;
    int kept = 0;
    for (int j = 0; j < count_; ++j) {
        if (!(flags_[en_[j]] & kListed)) continue;
        ex_[kept] = ex_[j];
        ey_[kept] = ey_[j];
        ez_[kept] = ez_[j];
        en_[kept++] = en_[j];
    }
    ex_.resize(kept);
    ey_.resize(kept);
    ez_.resize(kept);
    en_.resize(kept);
    PadIndex();
    stale_ = 0;
    finger_ = 0;
    squares_.clear();
}

int Triangulator::Filter(int start) {
    std::vector<Node>& n = nodes_;
    int p = start, end = start;
    bool again = false;
    do {
        again = false;
        if (n[p].next == p) return p;
        const Node& q = n[p];
        if (Same(q, n[q.next]) || Cross(n[q.prev], q, n[q.next]) == 0) {
            const int prev = q.prev;
            Remove(p);
            p = end = prev;
            if (n[p].next == p) break;
            again = true;
        } else {
            p = q.next;
        }
    } while (again || p != end);
    budget_ -= 1;
    return end;
}

int Triangulator::CureLocalIntersections(int start) {
    std::vector<Node>& n = nodes_;
    int p = start;
    do {
        const int a = n[p].prev, pn = n[p].next, b = n[pn].next;
        // Four distinct corners a, p, pn, b where edge a-p crosses edge pn-b:
        // cut the little triangle off and join a straight to b.
        if (a != b && a != pn && b != p && !Same(n[a], n[b]) && SegmentsMeet(n[a], n[p], n[pn], n[b]) &&
            LocallyInside(a, b) && LocallyInside(b, a)) {
            Emit(a, p, b);
            Remove(p);
            Remove(pn);
            p = start = b;
        }
        p = n[p].next;
        --budget_;
    } while (p != start);
    return Filter(p);
}

bool Triangulator::Split(int start) {
    std::vector<Node>& n = nodes_;
    int a = start;
    do {
        for (int b = n[n[a].next].next; b != n[a].prev; b = n[b].next) {
            if (budget_ <= 0) return false;
            --budget_;
            if (order_[a] == order_[b] || !IsValidDiagonal(a, b)) continue;
            // Join a to b, doubling both: a -> b -> ... -> a, and
            // b' -> a' -> (a's old next) -> ... -> (b's old prev) -> b'.
            const int a2 = static_cast<int>(n.size());
            const int b2 = a2 + 1;
            const Node na = n[a], nb = n[b];
            n.push_back({na.x, na.y, na.z, na.cell, b2, na.next, -1, -1});
            n.push_back({nb.x, nb.y, nb.z, nb.cell, nb.prev, a2, -1, -1});
            order_.push_back(order_[a]);
            order_.push_back(order_[b]);
            n[na.next].prev = a2;
            n[nb.prev].next = b2;
            n[a].next = b;
            n[b].prev = a;
            turn_.resize(n.size());
            turn_[a] = turn_[b] = turn_[a2] = turn_[b2] = Turn::kUnknown;
            const int first = Filter(a);
            const int second = Filter(b2);
            todo_.push_back(Index(second));
            todo_.push_back(Index(first));
            return true;
        }
        a = n[a].next;
    } while (a != start);
    return false;
}

bool Triangulator::IsValidDiagonal(int a, int b) {
    const Node& na = nodes_[a];
    const Node& nb = nodes_[b];
    if (na.next == b || na.prev == b) return false;
    // Two copies of one point where the outline pinches: cutting there
    // parts the two lobes, provided both copies are reflex.
    if (Same(na, nb)) {
        return Cross(nodes_[na.prev], na, nodes_[na.next]) < 0 && Cross(nodes_[nb.prev], nb, nodes_[nb.next]) < 0;
    }
    return LocallyInside(a, b) && LocallyInside(b, a) && !IntersectsOutline(a, b) && MiddleInside(a, b);
}

bool Triangulator::IntersectsOutline(int a, int b) {
    const std::vector<Node>& n = nodes_;
    const int ia = order_[a], ib = order_[b];
    int p = a;
    do {
        const Node& s = n[p];
        const Node& t = n[s.next];
        --budget_;
        const int is = order_[p], it = order_[s.next];
        if (is != ia && is != ib && it != ia && it != ib && SegmentsMeet(s, t, n[a], n[b])) {
            return true;
        }
        p = s.next;
    } while (p != a);
    return false;
}

bool Triangulator::MiddleInside(int a, int b) {
    const std::vector<Node>& n = nodes_;
    const double mx = (double(n[a].x) + n[b].x) / 2, my = (double(n[a].y) + n[b].y) / 2;
    bool inside = false;
    int p = a;
    do {
        const Node& s = n[p];
        const Node& t = n[s.next];
        --budget_;
        if ((s.y > my) != (t.y > my) && mx < (double(t.x) - s.x) * (my - s.y) / (double(t.y) - s.y) + s.x) {
            inside = !inside;
        }
        p = s.next;
    } while (p != a);
    return inside;
}

bool Triangulator::LocallyInside(int a, int b) const {
    const Node& p = nodes_[nodes_[a].prev];
    const Node& s = nodes_[a];
    const Node& q = nodes_[nodes_[a].next];
    const Node& t = nodes_[b];
    // Convex (or straight) corner: b must be left of both edges; reflex
    // corner: left of either.
    if (Cross(p, s, q) >= 0) return Cross(s, q, t) > 0 && Cross(p, s, t) > 0;
    return Cross(s, q, t) > 0 || Cross(p, s, t) > 0;
}

Triangulator::Ring Triangulator::Index(int start) {
    std::vector<Node>& n = nodes_;
    scratch_.clear();
    int p = start;
    do {
        scratch_.push_back(p);
        p = n[p].next;
    } while (p != start);
    budget_ -= static_cast<std::int64_t>(scratch_.size()) * 4;
    if (scratch_.size() < kHashMin || invSize_ == 0) {
        for (int i : scratch_) n[i].prevZ = n[i].nextZ = -1;
        return {start, Search::kWalk};
    }
    std::sort(scratch_.begin(), scratch_.end(), [&](int i, int j) { return n[i].z < n[j].z; });
    const int k = static_cast<int>(scratch_.size());
    for (int j = 0; j < k; ++j) {
        n[scratch_[j]].prevZ = j == 0 ? -1 : scratch_[j - 1];
        n[scratch_[j]].nextZ = j + 1 == k ? -1 : scratch_[j + 1];
    }
    return {start, Search::kCurve};
}

}  // namespace engine
