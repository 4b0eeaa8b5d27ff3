#include "engine/geometry/monotone_sweep.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace engine {

namespace {

// The sweep gives up on outlines that the line crosses in more than this
// many separate stretches at once (a spiky star); the ear clipper is the
// better cut for those, and the status stays a short array.
constexpr int kMaxRegions = 64;
// Outlines longer than this are sorted by radix; shorter ones by comparison.
constexpr int kRadixFrom = 768;
// Up to this many regions side by side are searched one by one; more, by
// halving.
constexpr int kScanRegions = 6;

// The bits of a float as an unsigned number that sorts the same way; -0
// comes out as 0.
inline std::uint32_t SortBits(float f) {
    const std::uint32_t u = std::bit_cast<std::uint32_t>(f + 0.0f);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

}  // namespace

// Twice the signed area of corners (a, b, c), positive counter-clockwise, in
// double as the ear clipper does it.
#define TS_CROSS(a, b, c)                                                           \
    ((double(xs[b]) - double(xs[a])) * (double(ys[c]) - double(ys[a])) -            \
     (double(ys[b]) - double(ys[a])) * (double(xs[c]) - double(xs[a])))

namespace {

// Whether edges a-b and c-d cross at a point inside both, in double; their
// boxes are compared first, in floats, which settles most pairs.
inline bool EdgesCross(const float* xs, const float* ys, int a, int b, int c, int d) {
    if (std::max(xs[a], xs[b]) < std::min(xs[c], xs[d]) || std::max(xs[c], xs[d]) < std::min(xs[a], xs[b]) ||
        std::max(ys[a], ys[b]) < std::min(ys[c], ys[d]) || std::max(ys[c], ys[d]) < std::min(ys[a], ys[b])) {
        return false;
    }
    const double d1 = TS_CROSS(a, b, c), d2 = TS_CROSS(a, b, d);
    const double d3 = TS_CROSS(c, d, a), d4 = TS_CROSS(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}


// Whether any edge k-1 -> k crosses edge k+1 -> k+2, round the outline of m
// >= 3 corners. Their boxes are compared first for all corners, without a
// branch and without min or max, so that the compiler takes several corners
// at a time; on most outlines no two such boxes meet.
bool CrossesEdgeAfterNext(const float* xs, const float* ys, int m) {
    if (m < 4) return false;
    auto apart = [](const float* v, int a, int p, int q, int b) {
        const float va = v[a], vp = v[p], vq = v[q], vb = v[b];
        return ((va < vq) & (va < vb) & (vp < vq) & (vp < vb)) | ((va > vq) & (va > vb) & (vp > vq) & (vp > vb));
    };
    // Corners 1 to m - 3 in blocks; a block where two boxes meet is looked
    // at corner by corner.
    constexpr int kBlock = 32;
    for (int from = 1; from + 2 < m; from += kBlock) {
        const int to = std::min(from + kBlock, m - 2);
        int meet = 0;
        for (int k = from; k < to; ++k) {
            meet |= !(apart(xs, k - 1, k, k + 1, k + 2) | apart(ys, k - 1, k, k + 1, k + 2));
        }
        if (!meet) continue;
        for (int k = from; k < to; ++k) {
            if (EdgesCross(xs, ys, k - 1, k, k + 1, k + 2)) return true;
        }
    }
    // The three that wrap round.
    return EdgesCross(xs, ys, m - 3, m - 2, m - 1, 0) || EdgesCross(xs, ys, m - 2, m - 1, 0, 1) ||
           EdgesCross(xs, ys, m - 1, 0, 1, 2);
}

}  // namespace

bool MonotoneSweep::Run(std::span<const Vec2> points, std::vector<int>& out) {
    out.clear();
    const std::size_t n = points.size();
    if (n < 3) return false;
    if (xs_.size() < n) {
        xs_.resize(n);
        ys_.resize(n);
        order_.resize(n);
    }
    float* xs = xs_.data();
    float* ys = ys_.data();
    int* order = order_.data();
    // The outline without unusable or repeated points, and its area, taken
    // about the first point for precision.
    std::size_t m = 0;
    double x0 = 0, y0 = 0, area = 0, px = 0, py = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const double x = p.x, y = p.y;
        if (m == 0) {
            x0 = px = x;
            y0 = py = y;
        } else {
            if (x == px && y == py) continue;
            area += (px - x0) * (y - y0) - (x - x0) * (py - y0);
            px = x;
            py = y;
        }
        xs[m] = p.x;
        ys[m] = p.y;
        order[m++] = static_cast<int>(i);
    }
    while (m > 1 && xs[m - 1] == xs[0] && ys[m - 1] == ys[0]) --m;
    if (m < 3 || !(area != 0)) return false;
    // The sweep walks the outline counter-clockwise: a clockwise one
    // backwards.
    forward_ = area > 0;
    m_ = static_cast<int>(m);
    // A spiky outline, one that turns up or down at most of its corners
    // (a star round its middle), has a great many regions side by side at
    // once: the ear clipper cuts that better.
    if (m >= 4 * kMaxRegions) {
        std::size_t turns = 0;
        for (std::size_t k = 1; k + 1 < m; ++k) {
            const float d1 = ys[k] - ys[k - 1], d2 = ys[k + 1] - ys[k];
            turns += ((d1 > 0) & (d2 < 0)) | ((d1 < 0) & (d2 > 0));
        }
        if (10 * turns > 6 * m) return false;
    }
    // A tiny bow tie just past a corner is mended first, as the ear clipper
    // mends it; if the sweep then still gives up, the ear clipper gets the
    // outline as it came.
    const bool crossing = CrossesEdgeAfterNext(xs, ys, static_cast<int>(m));
    cured_.clear();
    if (crossing) {
        if (!CureLocalCrossings(area)) return false;
        m = static_cast<std::size_t>(m_);
    }
    out.resize(3 * (m - 2));
    out_ = out.data();
    outCount_ = 0;
    outRoom_ = out.size();
    failed_ = false;
    if (!SortCorners() || !Sweep() || failed_ || outCount_ != outRoom_) {
        out.clear();
        return false;
    }
    out.insert(out.end(), cured_.begin(), cured_.end());
    return true;
}


bool MonotoneSweep::CureLocalCrossings(double& area) {
    const int m = m_;
    float* xs = xs_.data();
    float* ys = ys_.data();
    int* order = order_.data();
    next_.resize(m);
    prev_.resize(m);
    int* next = next_.data();
    int* prev = prev_.data();
    for (int k = 0; k < m; ++k) {
        next[k] = k + 1 == m ? 0 : k + 1;
        prev[k] = k == 0 ? m - 1 : k - 1;
    }
    // Counter-clockwise neighbours, whichever way the outline runs in memory.
    const bool forward = forward_;
    auto after = [&](int i) { return forward ? next[i] : prev[i]; };
    auto before = [&](int i) { return forward ? prev[i] : next[i]; };
    // Whether the diagonal a-b leaves a into the polygon.
    auto locallyInside = [&](int a, int b) {
        const int ap = before(a), an = after(a);
        if (TS_CROSS(ap, a, an) > 0) return TS_CROSS(a, b, an) <= 0 && TS_CROSS(a, ap, b) <= 0;
        return TS_CROSS(a, b, ap) > 0 || TS_CROSS(a, an, b) > 0;
    };
    std::vector<char> gone(m, 0);
    int alive = m, p = 0, start = 0;
    do {
        const int a = prev[p], q = next[p], b = next[q];
        if (alive > 4 && a != b && !(xs[a] == xs[b] && ys[a] == ys[b]) && EdgesCross(xs, ys, a, p, q, b) &&
            locallyInside(a, b) && locallyInside(b, a)) {
            const double c = TS_CROSS(a, p, b);
            if (c < 0) {
                cured_.insert(cured_.end(), {order[a], order[p], order[b]});
            } else if (c > 0) {
                cured_.insert(cured_.end(), {order[a], order[b], order[p]});
            }
            next[a] = b;
            prev[b] = a;
            gone[p] = gone[q] = 1;
            alive -= 2;
            p = start = b;
        }
        p = next[p];
    } while (p != start);
    // The corners left, in their order round the outline, and their area.
    int w = 0;
    for (int k = 0; k < m; ++k) {
        if (gone[k]) continue;
        xs[w] = xs[k];
        ys[w] = ys[k];
        order[w++] = order[k];
    }
    area = 0;
    for (int k = 1; k + 1 < w; ++k) area += TS_CROSS(0, k, k + 1);
    m_ = w;
    if (w < 3 || !(area != 0) || (area > 0) != forward_) return false;
    return true;
}

bool MonotoneSweep::SortCorners() {
    // Bottom to top, and left to right along a level: y first, then x.
    // Sorted as y and corner together in one word; the few runs of equal y
    // are then put in order of x.
    const int m = m_;
    if (keys_.size() < static_cast<std::size_t>(m)) {
        keys_.resize(m);
        keysTmp_.resize(m);
        sorted_.resize(m);
        rank_.resize(m);
    }
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    std::uint64_t* keys = keys_.data();
    for (int k = 0; k < m; ++k) keys[k] = (std::uint64_t{SortBits(ys[k])} << 32) | static_cast<std::uint32_t>(k);
    if (m < kRadixFrom) {
        std::sort(keys, keys + m);
    } else {
        // Least significant byte of y first; each pass keeps the order of
        // the one before, and the corners start in order. Bytes that all
        // corners share are skipped.
        std::uint32_t counts[4][256] = {};
        for (int k = 0; k < m; ++k) {
            const std::uint32_t y = static_cast<std::uint32_t>(keys[k] >> 32);
            ++counts[0][y & 0xFF];
            ++counts[1][(y >> 8) & 0xFF];
            ++counts[2][(y >> 16) & 0xFF];
            ++counts[3][y >> 24];
        }
        std::uint64_t* from = keys;
        std::uint64_t* to = keysTmp_.data();
        for (int pass = 0; pass < 4; ++pass) {
            std::uint32_t* c = counts[pass];
            const int shift = 32 + 8 * pass;
            if (c[(from[0] >> shift) & 0xFF] == static_cast<std::uint32_t>(m)) continue;
            std::uint32_t sum = 0;
            for (int d = 0; d < 256; ++d) {
                const std::uint32_t here = c[d];
                c[d] = sum;
                sum += here;
            }
            for (int k = 0; k < m; ++k) to[c[(from[k] >> shift) & 0xFF]++] = from[k];
            std::swap(from, to);
        }
        if (from != keys) std::copy(from, from + m, keys);
    }
    int* sorted = sorted_.data();
    int* rank = rank_.data();
    bool level = false;  // two corners on one level
    for (int i = 0; i < m; ++i) {
        const int k = static_cast<int>(static_cast<std::uint32_t>(keys[i]));
        sorted[i] = k;
        rank[k] = i;
        level |= i > 0 && (keys[i] >> 32) == (keys[i - 1] >> 32);
    }
    if (!level) return true;
    auto byX = [xs](int a, int b) { return xs[a] < xs[b]; };
    for (int i = 0; i + 1 < m;) {
        const std::uint64_t y = keys[i] >> 32;
        int j = i + 1;
        while (j < m && (keys[j] >> 32) == y) ++j;
        if (j - i > 1) {
            std::sort(sorted + i, sorted + j, byX);
            for (int k = i; k < j; ++k) rank[sorted[k]] = k;
            // Two corners on one spot: the outline touches itself.
            for (int k = i + 1; k < j; ++k) {
                if (xs[sorted[k]] == xs[sorted[k - 1]]) return false;
            }
        }
        i = j;
    }
    return true;
}

int MonotoneSweep::Push(int corner, int below) {
    if (entryCount_ == entries_.size()) {
        failed_ = true;
        return below < 0 ? 0 : below;
    }
    entries_[entryCount_] = {corner, below};
    return static_cast<int>(entryCount_++);
}

void MonotoneSweep::Emit(int a, int b, int c) {
    if (outCount_ + 3 > outRoom_) {
        failed_ = true;
        return;
    }
    int* at = out_ + outCount_;
    at[0] = order_[a];
    at[1] = order_[b];
    at[2] = order_[c];
    outCount_ += 3;
}

void MonotoneSweep::Fan(int lower, int upper, int w) {
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    const double c = TS_CROSS(lower, upper, w);
    if (c < 0) {
        Emit(lower, upper, w);
    } else if (c > 0) {
        Emit(lower, w, upper);
    } else {
        failed_ = true;  // only a degenerate outline gets here
    }
}

void MonotoneSweep::Close(const Funnel& f, int w) {
    const Entry* e = entries_.data();
    for (int t = f.top; e[t].below >= 0; t = e[t].below) Fan(e[e[t].below].corner, e[t].corner, w);
}

void MonotoneSweep::Add(Funnel& f, int w, int side) {
    const Entry* e = entries_.data();
    if (f.side == 0 || f.side == side) {
        // Along the same side: cut off the corners that now make a
        // triangle with w inside the piece (each such corner turns towards
        // the inside), and put w on the stack.
        const float* xs = xs_.data();
        const float* ys = ys_.data();
        int t = f.top;
        while (e[t].below >= 0) {
            const int u = e[t].corner, l = e[e[t].below].corner;
            const double c = TS_CROSS(l, u, w);
            if (side < 0) {
                if (!(c < 0)) break;
                Emit(l, u, w);
            } else {
                if (!(c > 0)) break;
                Emit(l, w, u);
            }
            t = e[t].below;
        }
        f.top = Push(w, t);
        f.side = side;
    } else {
        // From the other side, w sees every corner on the stack.
        const int top = e[f.top].corner;
        Close(f, w);
        f.top = Push(w, Push(top, -1));
        f.side = side;
    }
}

void MonotoneSweep::Arrive(Region& r, int w, int side) {
    if (r.joined < 0) {
        Add(r.a, w, side);
        return;
    }
    // The diagonal from w to the corner where the region's two parts met
    // parts them again: the part on w's side ends at w, the other goes on
    // with w as its next corner.
    if (side < 0) {
        Close(r.a, w);
        r.a = r.b;
        Add(r.a, w, -1);
    } else {
        Close(r.b, w);
        Add(r.a, w, +1);
    }
    r.joined = -1;
}

bool MonotoneSweep::Apart(int low1, int high1, int low2, int high2) const {
    // Edge 1 lies left of edge 2 where the sweep line is now; they stay
    // apart above it if they do so at the lower of their top ends.
    if (low1 < 0 || low2 < 0 || high1 == high2) return true;
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    if (rank_[high1] < rank_[high2]) return TS_CROSS(low2, high2, high1) > 0;
    return TS_CROSS(low1, high1, high2) < 0;
}

// Where corner w is among the edges of the status, counted from the left
// (region k's left edge is 2k, its right edge 2k + 1): returns 1 and in `at`
// the edge whose upper corner w is, if one is; otherwise 0 and in `at` the
// first edge that w lies left of (count_ * 2 if none). Returns -1 if w lies
// on an edge, or the edges are not in order about it.
int MonotoneSweep::Find(int w, int& at) const {
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    const int* status = status_.data();
    const Region* regions = regions_.data();
    auto low = [&](int j) {
        const Region& r = regions[status[j >> 1]];
        return j & 1 ? r.rightLow : r.leftLow;
    };
    auto high = [&](int j) {
        const Region& r = regions[status[j >> 1]];
        return j & 1 ? r.rightHigh : r.leftHigh;
    };
    int lo = 0, hi = 2 * count_;
    if (count_ <= kScanRegions) {
        for (int k = 0; k < count_; ++k) {
            const Region& r = regions[status[k]];
            if (r.leftHigh == w) return at = 2 * k, 1;
            if (r.rightHigh == w) return at = 2 * k + 1, 1;
        }
    }
    while (lo < hi) {
        const int mid = (lo + hi) >> 1;
        const int h = high(mid), l = low(mid);
        if (h == w) return at = mid, 1;
        const double c = TS_CROSS(l, h, w);
        if (c == 0) return -1;
        if (c > 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    at = lo;
    return 0;
}

bool MonotoneSweep::Sweep() {
    const int m = m_;
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    const int* rank = rank_.data();
    const int* sorted = sorted_.data();
    // A corner puts at most four entries on stacks (one that splits a
    // region, or where two meet), and most put one or two.
    const std::size_t room = 4 * static_cast<std::size_t>(m) + 8;
    if (entries_.size() < room) entries_.resize(room);
    entryCount_ = 0;
    regions_.resize(kMaxRegions + 1);
    status_.resize(kMaxRegions + 1);
    free_.resize(kMaxRegions + 1);
    Region* regions = regions_.data();
    int* status = status_.data();
    int* freed = free_.data();
    for (int k = 0; k <= kMaxRegions; ++k) freed[k] = kMaxRegions - k;
    int frees = kMaxRegions + 1;
    count_ = 0;
    // The edges next to region k's, or -1 at either end.
    auto leftLow = [&](int k) { return k > 0 ? regions[status[k - 1]].rightLow : -1; };
    auto leftHigh = [&](int k) { return k > 0 ? regions[status[k - 1]].rightHigh : -1; };
    auto rightLow = [&](int k) { return k + 1 < count_ ? regions[status[k + 1]].leftLow : -1; };
    auto rightHigh = [&](int k) { return k + 1 < count_ ? regions[status[k + 1]].leftHigh : -1; };
    for (int i = 0; i < m; ++i) {
        const int w = sorted[i];
        const int before = w == 0 ? m - 1 : w - 1, after = w + 1 == m ? 0 : w + 1;
        const int p = forward_ ? before : after, q = forward_ ? after : before;
        const bool pDone = rank[p] < i, qDone = rank[q] < i;
        int at = 0;
        const int found = Find(w, at);
        if (found < 0) return false;
        if (pDone != qDone) {
            // On the way up one side of a region: the edge below w in the
            // status gives way to the one above.
            if (!found) return false;
            const int up = pDone ? q : p;
            const int k = at >> 1;
            Region& r = regions[status[k]];
            if (at & 1) {
                r.rightLow = w;
                r.rightHigh = up;
                if (!Apart(r.leftLow, r.leftHigh, w, up) || !Apart(w, up, rightLow(k), rightHigh(k))) return false;
                Arrive(r, w, 1);
            } else {
                r.leftLow = w;
                r.leftHigh = up;
                if (!Apart(leftLow(k), leftHigh(k), w, up) || !Apart(w, up, r.rightLow, r.rightHigh)) return false;
                Arrive(r, w, -1);
            }
            continue;
        }
        const double turn = TS_CROSS(p, w, q);
        if (turn == 0) return false;
        if (!pDone) {
            // Both edges go up from w: a new region starts (a corner that
            // turns left), or w splits the region it is in.
            if (found || count_ == kMaxRegions) return false;
            const int k = at >> 1;
            if (turn > 0) {
                if (at & 1) return false;
                const int id = freed[--frees];
                regions[id] = {w, p, w, q, {Push(w, -1), 0}, {0, 0}, -1};
                std::copy_backward(status + k, status + count_, status + count_ + 1);
                status[k] = id;
                ++count_;
                if (!Apart(leftLow(k), leftHigh(k), w, p) || !Apart(w, q, rightLow(k), rightHigh(k))) return false;
            } else {
                if (!(at & 1)) return false;
                const int leftId = status[k], rightId = freed[--frees];
                const Region r = regions[leftId];
                Region left{r.leftLow, r.leftHigh, w, q, r.a, {0, 0}, -1};
                Region right{w, p, r.rightLow, r.rightHigh, r.a, {0, 0}, -1};
                if (r.joined >= 0) {
                    // The diagonal goes to the corner where the two parts met.
                    right.a = r.b;
                    Add(left.a, w, +1);
                    Add(right.a, w, -1);
                } else {
                    // The diagonal goes to the last corner passed, the top of
                    // the stack: the part away from the stack starts afresh.
                    const int top = entries_[r.a.top].corner;
                    if (r.a.side < 0) {
                        left.a = {Push(w, Push(top, -1)), 1};
                        Add(right.a, w, -1);
                    } else if (r.a.side > 0) {
                        right.a = {Push(w, Push(top, -1)), -1};
                        Add(left.a, w, +1);
                    } else {
                        Add(left.a, w, +1);
                        Add(right.a, w, -1);
                    }
                }
                regions[leftId] = left;
                regions[rightId] = right;
                std::copy_backward(status + k + 1, status + count_, status + count_ + 1);
                status[k + 1] = rightId;
                ++count_;
                if (!Apart(r.leftLow, r.leftHigh, w, q) || !Apart(w, p, r.rightLow, r.rightHigh)) return false;
            }
        } else {
            // Both edges come up to w: a region ends (a corner that turns
            // left), or two regions meet at w. Find() gave the first of the
            // two edges or, when both were found by halving, either.
            if (!found) return false;
            if (turn > 0) {
                const int k = at >> 1;
                Region& r = regions[status[k]];
                if (r.leftLow != q || r.leftHigh != w || r.rightLow != p || r.rightHigh != w) return false;
                Close(r.a, w);
                if (r.joined >= 0) Close(r.b, w);
                freed[frees++] = status[k];
                std::copy(status + k + 1, status + count_, status + k);
                --count_;
                if (!Apart(leftLow(k), leftHigh(k), k < count_ ? regions[status[k]].leftLow : -1,
                           k < count_ ? regions[status[k]].leftHigh : -1)) {
                    return false;
                }
            } else {
                const int k = (at & 1) ? at >> 1 : (at >> 1) - 1;
                if (k < 0 || k + 1 >= count_) return false;
                Region& r = regions[status[k]];
                Region& s = regions[status[k + 1]];
                if (r.rightLow != p || r.rightHigh != w || s.leftLow != q || s.leftHigh != w) return false;
                Arrive(r, w, +1);
                Arrive(s, w, -1);
                r.b = s.a;
                r.joined = w;
                r.rightLow = s.rightLow;
                r.rightHigh = s.rightHigh;
                freed[frees++] = status[k + 1];
                std::copy(status + k + 2, status + count_, status + k + 1);
                --count_;
                if (!Apart(r.leftLow, r.leftHigh, r.rightLow, r.rightHigh)) return false;
            }
        }
    }
    return count_ == 0;
}

#undef TS_CROSS

}  // namespace engine
