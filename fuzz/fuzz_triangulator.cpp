// The ear-clipping triangulator on any outline: every index in range, no
// triangle wound the wrong way, and an exact cover of every outline that is
// simple by construction.

#include <cmath>
#include <vector>

#include "engine/geometry/triangulation_edit.h"
#include "engine/geometry/triangulator.h"
#include "fuzz_input.h"

using engine::Vec2;

namespace {

double Cross(const Vec2& a, const Vec2& b, const Vec2& c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// An outline round the origin with its corners at rising angles, no turn
// between two of them as large as half a circle: simple, whatever the radii.
bool StarOutline(fuzz::Input& in, std::vector<Vec2>& out) {
    const int n = in.Range(3, 400);
    std::vector<double> steps(static_cast<std::size_t>(n));
    double total = 0;
    for (double& s : steps) total += s = 1 + in.Byte();
    const float scale = 1 + in.Byte() % 100;
    double angle = 0;
    for (double s : steps) {
        if (s / total >= 0.45) return false;
        const float r = scale * (0.1f + in.Byte() / 64.f);
        out.emplace_back(r * static_cast<float>(std::cos(angle)), r * static_cast<float>(std::sin(angle)));
        angle -= 2 * M_PI * s / total;  // clockwise, like the territories
    }
    if (in.Byte() & 1) {
        // The other winding.
        for (Vec2& p : out) p.y = -p.y;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    std::vector<Vec2> points;
    bool simple = false;
    switch (in.Byte() % 3) {
        case 0:  // any floats at all, NaN and infinities included
            while (!in.empty() && points.size() < 2000) points.emplace_back(in.RawFloat(), in.RawFloat());
            break;
        case 1:  // a coarse grid: repeated, collinear and touching corners
            while (!in.empty() && points.size() < 2000)
                points.emplace_back(static_cast<float>(in.Byte() % 16), static_cast<float>(in.Byte() % 16));
            break;
        default:
            simple = StarOutline(in, points);
            break;
    }

    const std::vector<int> triangles = engine::Triangulate(points);
    FUZZ_CHECK(triangles.size() % 3 == 0);
    for (int i : triangles) FUZZ_CHECK(i >= 0 && static_cast<std::size_t>(i) < points.size());
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const Vec2 &a = points[triangles[t]], &b = points[triangles[t + 1]], &c = points[triangles[t + 2]];
        const double twice = Cross(a, b, c);
        FUZZ_CHECK(!(twice > 0));  // clockwise or flat, never the other way
    }
    if (simple) {
        FUZZ_CHECK(triangles.size() == 3 * (points.size() - 2));
        FUZZ_CHECK(engine::CoversOutline(points, triangles));
    }
    return 0;
}
