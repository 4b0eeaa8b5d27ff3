/*
 * Checks the solids BuildPrism raises from flat outlines by measuring them, not by comparing
 * stored vertex lists. Two tests run over one shared table of outlines, with expected sizes worked
 * out independently from the 2D area and perimeter. The closedness and volume checks back each
 * other up: a signed volume depends on where the origin lies unless the surface is closed, and
 * closedness alone would accept a solid turned inside out. The last two tests cover a negative
 * height and outlines with unusable points.
 */
#include "engine/geometry/extruder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/geometry/polygons.h"

using namespace engine;
using namespace geomtest;

namespace {

struct Outline {
    std::string name;
    std::vector<Vec2> points;
};

// Holds both windings of the same square, so expected areas must be taken as absolute values while
// the mesh must face outwards either way.
std::vector<Outline> Outlines() {
    return {
        {"square, counter-clockwise", Square(2)},
        {"square, clockwise", Reversed(Square(2))},
        {"start territory", StartTerritory()},
        {"star", Star(7, 5, 1)},
        {"comb", Comb(6, 0.3f, 0.4f, 4)},
        {"collinear runs", CollinearRuns()},
        {"lollipop", Lollipop(60, 120, 3, 20, 0.2f, 7)},
    };
}

// The modulo adds the closing edge from the last point back to the first.
double Perimeter(std::span<const Vec2> pts) {
    double s = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) s += glm::length(pts[(i + 1) % pts.size()] - pts[i]);
    return s;
}

// Enclosed volume by the divergence theorem: positive when every face points
// outwards.
double Volume(const Mesh& m) {
    double v = 0;
    const auto& p = m.vertices();
    const auto& t = m.triangles();
    // Each term is six times the signed volume of the tetrahedron between the origin and one
    // triangle, hence the division by 6 at the end.
    for (std::size_t i = 0; i < t.size(); i += 3) v += glm::dot(p[t[i]], glm::cross(p[t[i + 1]], p[t[i + 2]]));
    return v / 6;
}

// Closed and consistently wound: with vertices welded by position, every edge
// is used by exactly two triangles, once in each direction.
void ExpectClosed(const Mesh& m, const std::string& what) {
    std::map<std::tuple<float, float, float>, int> where;
    std::vector<int> weld;
    // where.size() is read before the insertion, so a new position gets the next free number,
    // while a repeated one keeps its first. Positions must match exactly: corners differing by
    // rounding would show up as open edges.
    for (const Vec3& v : m.vertices()) weld.push_back(where.emplace(std::tuple{v.x, v.y, v.z}, where.size()).first->second);
    std::map<std::pair<int, int>, int> directed;
    const auto& t = m.triangles();
    for (std::size_t i = 0; i < t.size(); i += 3) {
        for (int k = 0; k < 3; ++k) ++directed[{weld[t[i + k]], weld[t[i + (k + 1) % 3]]}];
    }
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << what << ": edge used " << count << " times the same way";
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << what << ": open edge";
    }
}

TEST(Extruder, PrismsAreClosedSolidsOfTheRightSize) {
    for (const Outline& o : Outlines()) {
        for (float height : {1.f, 0.25f, 3.f}) {
            const std::string what = o.name + " h=" + std::to_string(height);
            const Color color(0.2f, 0.6f, 1.f);
            const Mesh m = BuildPrism(o.points, height, color);
            const std::size_t n = o.points.size();
            // 6n is n corners for each cap plus four for each side. The square gives 24 vertices
            // and 12 triangles: 4 on the caps and 8 on the sides.
            EXPECT_EQ(m.vertexCount(), 6 * n) << what;
            EXPECT_EQ(m.triangleCount(), 2 * (n - 2) + 2 * n) << what;
            ExpectClosed(m, what);

            const double area = std::abs(TwiceArea(o.points)) * 0.5;
            // The tolerance scales with the size: the square at height 3 has volume 12 and may be
            // off by 0.0012.
            EXPECT_NEAR(Volume(m), area * height, 1e-4 * area * height) << what;
            EXPECT_NEAR(m.SurfaceArea(), 2 * area + Perimeter(o.points) * height, 1e-4 * m.SurfaceArea()) << what;
            EXPECT_FLOAT_EQ(m.bounds().min.y, 0.f) << what;
            EXPECT_FLOAT_EQ(m.bounds().max.y, height) << what;
            for (const Vec3& v : m.vertices()) EXPECT_TRUE(v.y == 0.f || v.y == height) << what;

            ASSERT_EQ(m.colors().size(), m.vertexCount()) << what;
            for (const Color& c : m.colors()) EXPECT_EQ(c, color) << what;
        }
    }
}

// Top faces +y, bottom -y, sides outwards and level; each triangle's own
// facing agrees with the normals stored on its corners.
TEST(Extruder, NormalsPointOutwards) {
    for (const Outline& o : Outlines()) {
        const Mesh m = BuildPrism(o.points, 2.f, Color::White());
        // Must stop the test on a mismatch, because the normals are indexed by vertex number
        // below.
        ASSERT_EQ(m.normals().size(), m.vertexCount()) << o.name;
        const auto& p = m.vertices();
        const auto& nrm = m.normals();
        const auto& t = m.triangles();
        for (std::size_t i = 0; i < t.size(); i += 3) {
            const Vec3 face = glm::normalize(glm::cross(p[t[i + 1]] - p[t[i]], p[t[i + 2]] - p[t[i]]));
            for (int k = 0; k < 3; ++k) {
                const Vec3& n = nrm[t[i + k]];
                EXPECT_NEAR(glm::length(n), 1.f, 1e-5f) << o.name;
                // 0.999 allows about 2.6 degrees. The start territory turns 8 degrees per corner,
                // so normals averaged across neighbouring sides would be 4 degrees off (0.9976)
                // and fail.
                EXPECT_GT(glm::dot(face, n), 0.999f) << o.name << ": triangle " << i / 3;
                if (n.y == 0) {
                    // A side: a step outwards from its middle leaves the outline.
                    const Vec3 mid = (p[t[i]] + p[t[i + 1]] + p[t[i + 2]]) / 3.f;
                    const Vec2 out = math::XZ(mid + n * 1e-3f);
                    int crossings = 0;
                    for (std::size_t j = 0; j < o.points.size(); ++j) {
                        const Vec2& a = o.points[j];
                        const Vec2& b = o.points[(j + 1) % o.points.size()];
                        // Even-odd test with a ray towards +x. The strict comparison on both ends
                        // counts a corner at the ray's level once, and skips level edges, which
                        // would divide by zero.
                        if ((a.y > out.y) != (b.y > out.y) && out.x < (b.x - a.x) * (out.y - a.y) / (b.y - a.y) + a.x) {
                            ++crossings;
                        }
                    }
                    EXPECT_EQ(crossings % 2, 0) << o.name << ": side normal points in";
                }
            }
        }
    }
}

TEST(Extruder, NegativeHeightStandsBelowTheGround) {
    const Mesh m = BuildPrism(StartTerritory(), -0.5f, Color::Gray());
    EXPECT_FLOAT_EQ(m.bounds().max.y, 0.f);
    EXPECT_FLOAT_EQ(m.bounds().min.y, -0.5f);
    // The volume stays positive, so faces must still point outwards when extruded downwards. The
    // factor is 0.5 for the doubled area times 0.5 for the depth.
    EXPECT_NEAR(Volume(m), std::abs(TwiceArea(StartTerritory())) * 0.25, 1e-3);
}

TEST(Extruder, UnusableOutlines) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(BuildPrism({}, 1, Color::Red()).vertexCount(), 0u);
    // Four entries, but only two distinct corners once repeats and the closing point are dropped,
    // too few for a face.
    const std::vector<Vec2> two = {{0, 0}, {1, 1}, {1, 1}, {0, 0}};
    EXPECT_EQ(BuildPrism(two, 1, Color::Red()).vertexCount(), 0u);
    // Bad and repeated points are left out; the rest is the unit square.
    const std::vector<Vec2> messy = {{0, 0}, {nan, 0}, {0, 1}, {0, 1}, {0, -inf}, {1, 1}, {1, 0}, {0, 0}};
    const Mesh m = BuildPrism(messy, 1, Color::Red());
    EXPECT_EQ(m.vertexCount(), 6u * 4);
    ExpectClosed(m, "square with bad points");
    EXPECT_NEAR(Volume(m), 1.0, 1e-6);
    for (const Vec3& v : m.vertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z));
}

}  // namespace
