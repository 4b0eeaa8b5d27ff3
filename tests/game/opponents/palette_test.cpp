// The shipped enemy palette stays readable: every enemy colour is told apart
// from every other, from the player's colour and from the arena's ground,
// for normal vision and for players with protanopia, deuteranopia or
// tritanopia.
//
// Colours are simulated with the full-severity matrices of Machado,
// Oliveira and Fernandes (2009) in linear RGB, then compared with the
// CIEDE2000 colour difference. A difference of 10 or more reads as a
// clearly different colour at a glance; the shipped palette keeps every
// pair above that.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/geometry/mesh.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "game/opponents/opponents_fixture.h"

namespace matchtest {
namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Rgb = std::array<double, 3>;

// The bound is inclusive: a pair at exactly 10 passes.
constexpr double kMinDifference = 10;

// Rows are output channels and columns are input channels, in red, green, blue order. Each row
// sums to 1 within rounding, so a grey stays the same grey under every vision.
const Mat3 kNormal{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Mat3 kProtan{{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
const Mat3 kDeutan{{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
const Mat3 kTritan{{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

// The matrices and the XYZ conversion both need linear light, so the sRGB curve is undone first:
// 0.5 becomes about 0.214.
double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToSrgb(double c) {
    // Negative matrix entries can push a channel out of range. Under kProtan pure blue gives a red
    // of -0.204868, which becomes 0, and pure green gives 1.052583, which becomes 1.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Takes and returns gamma-encoded sRGB, so the result can go straight into Lab, which linearises
// again.
Rgb Simulate(const Rgb& srgb, const Mat3& m) {
    Rgb lin{ToLinear(srgb[0]), ToLinear(srgb[1]), ToLinear(srgb[2])};
    Rgb out{};
    for (int i = 0; i < 3; ++i) out[i] = ToSrgb(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2]);
    return out;
}

// Dividing x and z by the D65 white point puts white at L 100 with a and b near 0. The two
// branches of f meet at t = 216/24389, where both give 6/29, so dark colours make no jump.
Rgb Lab(const Rgb& srgb) {
    const double r = ToLinear(srgb[0]), g = ToLinear(srgb[1]), b = ToLinear(srgb[2]);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Deg(double r) { return r * 180 / M_PI; }
double Rad(double d) { return d * M_PI / 180; }

// CIEDE2000 (Sharma, Wu and Dalal's formulation).
double Ciede2000(const Rgb& lab1, const Rgb& lab2) {
    const double L1 = lab1[0], a1 = lab1[1], b1 = lab1[2], L2 = lab2[0], a2 = lab2[1], b2 = lab2[2];
    const double Cb = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    // G stretches the a axis for dull colours: it is 0.5 at zero chroma, about 0.146 at a mean
    // chroma of 25, and fades towards 0 for vivid ones.
    const double G = 0.5 * (1 - std::sqrt(std::pow(Cb, 7) / (std::pow(Cb, 7) + std::pow(25.0, 7))));
    const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    const double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
    // atan2 answers in -180 to 180 degrees; negative angles are moved up so that hues run from 0
    // to 360, as the wrap tests below assume.
    auto hue = [](double b, double a) {
        double h = Deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
    const double dLp = L2 - L1, dCp = C2p - C1p;
    // The hue difference goes the short way round the circle: from 350 to 10 the raw -340 becomes
    // 20. With a chroma of zero there is no hue to compare, so it is 0.
    double dh = h2p - h1p;
    if (C1p * C2p == 0)
        dh = 0;
    else if (dh > 180)
        dh -= 360;
    else if (dh < -180)
        dh += 360;
    const double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(Rad(dh / 2));
    const double Lbp = (L1 + L2) / 2, Cbp = (C1p + C2p) / 2;
    // The mean hue also takes the short way: 350 and 10 average to 0, 300 and 20 to 340. If either
    // chroma is zero the plain sum stays, which is the other colour's hue when the grey's own is
    // 0.
    double hbp = h1p + h2p;
    if (C1p * C2p != 0) {
        if (std::abs(h1p - h2p) <= 180)
            hbp = (h1p + h2p) / 2;
        else
            hbp = h1p + h2p < 360 ? (h1p + h2p + 360) / 2 : (h1p + h2p - 360) / 2;
    }
    const double T = 1 - 0.17 * std::cos(Rad(hbp - 30)) + 0.24 * std::cos(Rad(2 * hbp)) +
                     0.32 * std::cos(Rad(3 * hbp + 6)) - 0.20 * std::cos(Rad(4 * hbp - 63));
    // dTheta peaks at 30 degrees for a mean hue of 275 and dies off quickly either side, so the
    // rotation term Rt matters only among blues.
    const double dTheta = 30 * std::exp(-std::pow((hbp - 275) / 25, 2));
    const double Rc = 2 * std::sqrt(std::pow(Cbp, 7) / (std::pow(Cbp, 7) + std::pow(25.0, 7)));
    const double Sl = 1 + 0.015 * std::pow(Lbp - 50, 2) / std::sqrt(20 + std::pow(Lbp - 50, 2));
    const double Sc = 1 + 0.045 * Cbp, Sh = 1 + 0.015 * Cbp * T;
    const double Rt = -std::sin(Rad(2 * dTheta)) * Rc;
    return std::sqrt(std::pow(dLp / Sl, 2) + std::pow(dCp / Sc, 2) + std::pow(dHp / Sh, 2) +
                     Rt * (dCp / Sc) * (dHp / Sh));
}

Rgb ToRgb(const engine::Color& c) { return {c.r, c.g, c.b}; }

// Inside this unnamed namespace the class hides the fixture's Palette(n) function, so a test added
// below must write matchtest::Palette(n) to call it.
class Palette : public OpponentsTest {
  protected:
    // The colour of the arena's top face as the scene draws it.
    Rgb Ground() {
        for (auto* r : scene().FindObjectsOfType<engine::MeshRenderer>(true)) {
            // The floor is found by its material's name, so renaming that material ends in the
            // failure below.
            if (!r->sharedMaterial() || r->sharedMaterial()->name != "Arena") continue;
            auto* filter = r->gameObject().GetComponent<engine::MeshFilter>();
            if (!filter || !filter->mesh || filter->mesh->colors().empty()) continue;
            const auto& v = filter->mesh->vertices();
            // The first of the highest vertices stands for the whole top face. Its index is used
            // for the colours too, so the mesh needs one colour per vertex.
            std::size_t top = 0;
            for (std::size_t i = 1; i < v.size(); ++i)
                if (v[i].y > v[top].y) top = i;
            const engine::Color c = filter->mesh->colors()[top];
            const engine::Color m = r->sharedMaterial()->color;
            // Vertex colour and material colour multiply per channel: 0.5 under 0.8 shows as 0.4.
            return {c.r * m.r, c.g * m.g, c.b * m.b};
        }
        // A fatal assertion cannot be used in a function that returns a value, so this marks the
        // test failed and hands back black.
        ADD_FAILURE() << "no arena floor in the scene";
        return {0, 0, 0};
    }
};

TEST_F(Palette, EnemyColoursStayApartUnderColourVisionDeficiencies) {
    const SceneSettings s = ShippedSettings();
    // Without a floor on its size, a palette cut to one or two colours would pass with hardly a
    // pair compared.
    ASSERT_GE(s.enemies.colors.size(), 5u);
    Load(s);
    Frames(1);
    std::vector<std::pair<std::string, Rgb>> colours;
    for (std::size_t i = 0; i < s.enemies.colors.size(); ++i)
        colours.emplace_back(s.enemies.nicknames[i], ToRgb(s.enemies.colors[i]));
    // Counted before the player and the ground are added, so those two are compared with every
    // enemy but not with each other. Five enemies give 20 pairs for each vision.
    const std::size_t enemies = colours.size();
    colours.emplace_back("the player", ToRgb(s.player.color));
    colours.emplace_back("the ground", Ground());

    const std::pair<const char*, const Mat3*> visions[] = {
        {"normal vision", &kNormal}, {"protanopia", &kProtan}, {"deuteranopia", &kDeutan}, {"tritanopia", &kTritan}};
    for (const auto& [vision, m] : visions)
        for (std::size_t i = 0; i < enemies; ++i)
            for (std::size_t j = i + 1; j < colours.size(); ++j) {
                const double d = Ciede2000(Lab(Simulate(colours[i].second, *m)), Lab(Simulate(colours[j].second, *m)));
                EXPECT_GE(d, kMinDifference) << colours[i].first << " and " << colours[j].first << " under " << vision;
            }
}

// The colour difference itself, on pairs from Sharma, Wu and Dalal's table.
TEST(Ciede2000Test, MatchesPublishedPairs) {
    // The inputs are Lab triples, held in Rgb only for its shape. The second pair has hues of 0
    // and about 332 degrees, so it runs through the wrap of both the hue difference and the mean
    // hue.
    struct Case {
        Rgb a, b;
        double expected;
    } cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
    };
    for (const Case& c : cases) EXPECT_NEAR(Ciede2000(c.a, c.b), c.expected, 1e-4);
}

}  // namespace
}  // namespace matchtest
