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
    // Counter-clockwise from here on.
    if (area < 0) {
        std::reverse(xs, xs + m);
        std::reverse(ys, ys + m);
        std::reverse(order, order + m);
    }
    m_ = static_cast<int>(m);
    out.resize(3 * (m - 2));
    out_ = out.data();
    outCount_ = 0;
    outRoom_ = out.size();
    failed_ = false;
    if (!SortCorners() || !Sweep() || failed_ || outCount_ != outRoom_) {
        out.clear();
        return false;
    }
    return true;
}

bool MonotoneSweep::SortCorners() {
    // Bottom to top, and left to right along a level: y first, then x.
    // Sorted as y and corner together in one word; the few runs of equal y
    // are then put in order of x.
    const int m = m_;
    if (keys_.size() < static_cast<std::size_t>(m)) {
        keys_.resize(m);
        sorted_.resize(m);
        rank_.resize(m);
    }
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    std::uint64_t* keys = keys_.data();
    for (int k = 0; k < m; ++k) keys[k] = (std::uint64_t{SortBits(ys[k])} << 32) | static_cast<std::uint32_t>(k);
    std::sort(keys, keys + m);
    int* sorted = sorted_.data();
    for (int i = 0; i < m; ++i) sorted[i] = static_cast<int>(static_cast<std::uint32_t>(keys[i]));
    auto byX = [xs](int a, int b) { return xs[a] < xs[b]; };
    for (int i = 0; i + 1 < m;) {
        const std::uint64_t level = keys[i] >> 32;
        int j = i + 1;
        while (j < m && (keys[j] >> 32) == level) ++j;
        if (j - i > 1) {
            std::sort(sorted + i, sorted + j, byX);
            // Two corners on one spot: the outline touches itself.
            for (int k = i + 1; k < j; ++k) {
                if (xs[sorted[k]] == xs[sorted[k - 1]]) return false;
            }
        }
        i = j;
    }
    int* rank = rank_.data();
    for (int i = 0; i < m; ++i) rank[sorted[i]] = i;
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

int MonotoneSweep::Side(int e, int w) const {
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    const int* rank = rank_.data();
    const int f = e + 1 == m_ ? 0 : e + 1;
    const int lo = rank[e] < rank[f] ? e : f, hi = lo == e ? f : e;
    const double c = TS_CROSS(lo, hi, w);
    return (c > 0) - (c < 0);
}

bool MonotoneSweep::Apart(int e1, int e2) const {
    // e1 lies left of e2 where the sweep line is now; they stay apart above
    // it if they do so at the lower of their top ends.
    if (e1 < 0 || e2 < 0) return true;
    const int* rank = rank_.data();
    const int f1 = e1 + 1 == m_ ? 0 : e1 + 1, f2 = e2 + 1 == m_ ? 0 : e2 + 1;
    const int h1 = rank[e1] > rank[f1] ? e1 : f1, h2 = rank[e2] > rank[f2] ? e2 : f2;
    if (h1 == h2) return true;
    if (rank[h1] < rank[h2]) return Side(e2, h1) > 0;
    return Side(e1, h2) < 0;
}

bool MonotoneSweep::Sweep() {
    const int m = m_;
    const float* xs = xs_.data();
    const float* ys = ys_.data();
    const int* rank = rank_.data();
    const int* sorted = sorted_.data();
    if (entries_.size() < 3 * static_cast<std::size_t>(m) + 8) entries_.resize(3 * static_cast<std::size_t>(m) + 8);
    entryCount_ = 0;
    regions_.resize(kMaxRegions + 1);
    Region* regions = regions_.data();
    int count = 0;
    auto leftOf = [&](int k) { return k > 0 ? regions[k - 1].right : -1; };
    auto rightOf = [&](int k) { return k + 1 < count ? regions[k + 1].left : -1; };
    for (int i = 0; i < m; ++i) {
        const int w = sorted[i];
        const int p = w == 0 ? m - 1 : w - 1, q = w + 1 == m ? 0 : w + 1;
        const bool pDone = rank[p] < i, qDone = rank[q] < i;
        if (pDone != qDone) {
            // On the way up one side of a region: the edge below w in the
            // status gives way to the one above.
            const int low = pDone ? p : w, up = pDone ? w : p;
            int k = 0, side = 0;
            for (; k < count; ++k) {
                if (regions[k].left == low) {
                    side = -1;
                    break;
                }
                if (regions[k].right == low) {
                    side = 1;
                    break;
                }
            }
            if (side == 0) return false;
            Region& r = regions[k];
            if (side < 0) {
                r.left = up;
                if (!Apart(leftOf(k), up) || !Apart(up, r.right)) return false;
            } else {
                r.right = up;
                if (!Apart(r.left, up) || !Apart(up, rightOf(k))) return false;
            }
            Arrive(r, w, side);
            continue;
        }
        const double turn = TS_CROSS(p, w, q);
        if (turn == 0) return false;
        if (!pDone) {
            // Both edges go up from w: a new region starts (a corner that
            // turns left), or w splits the region it is in.
            int k = 0;
            bool inside = false;
            for (; k < count; ++k) {
                const int l = Side(regions[k].left, w);
                if (l == 0) return false;
                if (l > 0) break;
                const int r = Side(regions[k].right, w);
                if (r == 0) return false;
                if (r > 0) {
                    inside = true;
                    break;
                }
            }
            if (count == kMaxRegions) return false;
            if (turn > 0) {
                if (inside) return false;
                std::copy_backward(regions + k, regions + count, regions + count + 1);
                ++count;
                regions[k] = {p, w, {Push(w, -1), 0}, {0, 0}, -1};
                if (!Apart(leftOf(k), p) || !Apart(w, rightOf(k))) return false;
            } else {
                if (!inside) return false;
                const Region r = regions[k];
                Region left{r.left, w, r.a, {0, 0}, -1}, right{p, r.right, r.a, {0, 0}, -1};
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
                std::copy_backward(regions + k + 1, regions + count, regions + count + 1);
                ++count;
                regions[k] = left;
                regions[k + 1] = right;
                if (!Apart(r.left, w) || !Apart(p, r.right)) return false;
            }
        } else {
            // Both edges come up to w: a region ends (a corner that turns
            // left), or two regions meet at w.
            int k = 0;
            if (turn > 0) {
                while (k < count && regions[k].left != w) ++k;
                if (k == count || regions[k].right != p) return false;
                Region& r = regions[k];
                Close(r.a, w);
                if (r.joined >= 0) Close(r.b, w);
                std::copy(regions + k + 1, regions + count, regions + k);
                --count;
                if (!Apart(leftOf(k), k < count ? regions[k].left : -1)) return false;
            } else {
                while (k < count && regions[k].right != p) ++k;
                if (k + 1 >= count || regions[k + 1].left != w) return false;
                Arrive(regions[k], w, +1);
                Arrive(regions[k + 1], w, -1);
                const Region joined{regions[k].left, regions[k + 1].right, regions[k].a, regions[k + 1].a, w};
                regions[k] = joined;
                std::copy(regions + k + 2, regions + count, regions + k + 1);
                --count;
                if (!Apart(joined.left, joined.right)) return false;
            }
        }
    }
    return count == 0;
}

#undef TS_CROSS

}  // namespace engine
