// Captures one after another, as a match makes them: each splice must be the
// one the capture rules give (built here the slow, obvious way), keep its
// kept stretch truly unchanged, hold no point twice, and its re-cut mesh
// must cover the new territory just as a fresh cut does.

#include <cmath>
#include <vector>

#include "engine/geometry/triangulation_edit.h"
#include "engine/geometry/triangulator.h"
#include "fuzz_input.h"
#include "game/territory/capture_geometry.h"

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

using engine::Vec2;
using engine::Vec3;
using Polygon = std::vector<Vec3>;
using namespace Kestrelbay::Gameplay;

namespace {

int Closest(const Polygon& area, Vec3 from) {
    int best = 0;
    float bestDistance = INFINITY;
    for (std::size_t i = 0; i < area.size(); ++i) {
        const float d = glm::length(area[i] - from);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

Polygon Filter(const Polygon& list, const Polygon& arc) {
    Polygon kept;
    for (const Vec3& p : list) {
        bool drop = false;
        for (const Vec3& q : arc) drop = drop || p == q;
        for (const Vec3& q : kept) drop = drop || p == q;
        if (!drop) kept.push_back(p);
    }
    return kept;
}

// The splice as the rules put it: insert the chain, drop the arc and repeats,
// keep the larger loop; a loop that encloses nothing takes nothing away.
Polygon RuleSplice(const Polygon& area, const Polygon& chain) {
    if (area.empty() || chain.empty()) return area;
    const int n = static_cast<int>(area.size());
    const int s = Closest(area, chain.front()), e = Closest(area, chain.back());
    Polygon forward, backward;
    for (int i = s;; i = (i + 1) % n) {
        forward.push_back(area[i]);
        if (i == e) break;
    }
    for (int i = s;; i = (i + n - 1) % n) {
        backward.push_back(area[i]);
        if (i == e) break;
    }
    Polygon cw = area, ccw = area;
    for (std::size_t k = 0; k < chain.size(); ++k) cw.insert(cw.begin() + s + static_cast<int>(k), chain[k]);
    for (const Vec3& p : chain) ccw.insert(ccw.begin() + s, p);
    cw = Filter(cw, forward);
    ccw = Filter(ccw, backward);
    const float cwArea = ShoelaceArea(cw), ccwArea = ShoelaceArea(ccw);
    const Polygon& winner = cwArea > ccwArea ? cw : ccw;
    if (winner.size() < 3 || std::fmax(cwArea, ccwArea) == 0) return area;
    return winner;
}

Polygon Home(fuzz::Input& in) {
    const int n = in.Range(3, 90);
    const float radius = 1 + in.Byte() / 32.f;
    Polygon area;
    for (int i = 0; i < n; ++i) {
        const float angle = 360.f / static_cast<float>(n) * static_cast<float>(i) * engine::math::kDeg2Rad;
        area.push_back({radius * std::sin(angle), -0.5f, radius * std::cos(angle)});
    }
    return area;
}

// A trail: out of the territory near one of its points, a loop of points at
// the given distances, back in near another; or points on a coarse grid and
// the territory's own points, to make the splice meet equal points.
Polygon Trail(fuzz::Input& in, const Polygon& area) {
    Polygon chain;
    const int m = in.Range(1, 40);
    if (in.Byte() % 4 != 0) {
        const Vec3 from = area[in.Range(0, static_cast<int>(area.size()) - 1)];
        const Vec3 to = area[in.Range(0, static_cast<int>(area.size()) - 1)];
        const float bulge = (in.Byte() - 128) / 16.f;
        for (int k = 0; k < m; ++k) {
            const float f = m == 1 ? 0.5f : static_cast<float>(k) / static_cast<float>(m - 1);
            Vec3 p = from + (to - from) * f;
            const Vec2 across =
                Vec2(p.x, p.z) * (bulge * std::sin(f * engine::math::kPi) + (in.Byte() - 128) / 256.f);
            p.x += across.x;
            p.z += across.y;
            p.y = -0.5f;
            chain.push_back(p);
        }
        return chain;
    }
    for (int k = 0; k < m; ++k) {
        if (in.Byte() & 1)
            chain.push_back(area[in.Range(0, static_cast<int>(area.size()) - 1)]);
        else
            chain.push_back({(in.Byte() % 17 - 8) * 0.5f, -0.5f, (in.Byte() % 17 - 8) * 0.5f});
    }
    return chain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    Polygon area = Home(in);
    std::vector<Vec2> planar = Vertices2D(area);
    std::vector<int> triangles = engine::Triangulate(planar);
    // As the territory does it: only a mesh known to cover its outline
    // exactly is re-cut.
    bool exact = engine::CoversOutline(planar, triangles);
    const int captures = in.Range(1, 4);
    for (int step = 0; step < captures && !area.empty(); ++step) {
        const Polygon chain = Trail(in, area);
        const SplicedArea spliced = DeformAreaKeepingRun(area, chain);
        FUZZ_CHECK(spliced.vertices == RuleSplice(area, chain));
        FUZZ_CHECK(DeformArea(area, chain) == spliced.vertices);
        if (AllPointsDistinct(area)) {
            const SplicedArea told = DeformAreaKeepingRun(area, chain, true);
            FUZZ_CHECK(told.vertices == spliced.vertices && told.kept.oldStart == spliced.kept.oldStart &&
                       told.kept.newStart == spliced.kept.newStart && told.kept.count == spliced.kept.count);
        }
        FUZZ_CHECK(!spliced.distinct || AllPointsDistinct(spliced.vertices));

        const Polygon& now = spliced.vertices;
        for (std::size_t i = 0; i < now.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(!(now[i] == now[j]));
        const engine::KeptRun kept = spliced.kept;
        FUZZ_CHECK(kept.count >= 0 && kept.count <= static_cast<int>(std::min(area.size(), now.size())));
        for (int k = 0; k < kept.count; ++k)
            FUZZ_CHECK(area[(kept.oldStart + k) % area.size()] == now[(kept.newStart + k) % now.size()]);

        // The mesh, re-cut where that can be shown sound.
        const std::vector<Vec2> after = Vertices2D(now);
        std::vector<int> recut;
        const bool taken =
            exact && engine::TriangulateEdit(after, triangles, static_cast<int>(area.size()), kept, recut);
        std::vector<int> fresh = engine::Triangulate(after);
        for (int i : fresh) FUZZ_CHECK(i >= 0 && static_cast<std::size_t>(i) < after.size());
        if (taken) {
            FUZZ_CHECK(engine::CoversOutline(after, recut));
            FUZZ_CHECK(engine::CoversOutline(after, fresh));
        } else {
            FUZZ_CHECK(recut.empty());
        }
        exact = taken || engine::CoversOutline(after, fresh);
        area = now;
        planar = after;
        triangles = taken ? recut : fresh;
    }
    return 0;
}
