/*
 * Draws two charts from finished matches in memory and saves them as PNG files. WriteArenaPictures
 * calls AreaHistogram and DeathHeatMap, which gather their values, choose a scale and paint on a
 * Picture. All painting ends in Picture::Blend, which clips to the picture, so the shapes may run
 * over its edges. Drawing order matters, since later shapes cover earlier ones.
 */
#include "app/arena_pictures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/screenshot.h"
#include "engine/ui/font.h"

namespace app {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// An RGBA picture, top row first, with the few drawing steps the charts need.
class Picture {
public:
    // The buffer starts as zeros, which is transparent; filling it through Rect also makes it
    // opaque.
    Picture(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4) {
        Rect(0, 0, w, h, fill);
    }
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<std::uint8_t>& pixels() const { return px_; }

    // Moves a pixel towards `c` by the share `a`: 200 towards 100 at 0.25 gives 175. Shares of 0
    // or less do nothing and those above 1 count as 1, so Disc and Ring can pass a plain distance.
    void Blend(int x, int y, Rgb c, float a) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
        a = std::min(a, 1.f);
        std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        p[0] = static_cast<std::uint8_t>(p[0] + (c.r - p[0]) * a);
        p[1] = static_cast<std::uint8_t>(p[1] + (c.g - p[1]) * a);
        p[2] = static_cast<std::uint8_t>(p[2] + (c.b - p[2]) * a);
        p[3] = 255;
    }
    // x1 and y1 are excluded, so rectangles that share an edge do not overlap, and a reversed or
    // empty range draws nothing.
    void Rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) Blend(x, y, c, 1);
    }
    void Disc(float cx, float cy, float r, Rgb c) {
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                // Measured from the pixel's centre. The share falls from 1 to 0 over one pixel
                // across the edge: for r = 2.6 it is full at 2.1, half at 2.6 and gone at 3.1.
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                Blend(x, y, c, r + 0.5f - d);
            }
    }
    void Ring(float cx, float cy, float r, float width, Rgb c) {
        for (int y = int(cy - r - width); y <= int(cy + r + width); ++y)
            for (int x = int(cx - r - width); x <= int(cx + r + width); ++x) {
                // Distance from the circle line itself, inside or outside. With a width of 2 the
                // share is 1.5 - d, so half at d = 1.
                const float d = std::abs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r);
                Blend(x, y, c, width * 0.5f + 0.5f - d);
            }
    }
    // Text with its baseline at y; `align` 0 left, 0.5 centred, 1 right.
    void Text(float x, float y, const std::string& s, float size, Rgb c, float align = 0) {
        auto font = engine::Font::Default();
        // Without a font the labels are left out and the chart is still drawn.
        if (!font || !font->atlas()) return;
        const engine::OverlayImage& atlas = *font->atlas();
        // Moves the start left by a part of the measured width, before any glyph is placed.
        x -= font->Measure(s, size).x * align;
        char32_t prev = 0;
        for (std::size_t i = 0; i < s.size();) {
            // NextCodepoint moves `i` on by itself, which is why the loop has no step.
            const char32_t cp = engine::NextCodepoint(s, i);
            if (prev) x += font->Kerning(prev, cp, size);
            const engine::GlyphQuad q = font->Glyph(cp, size, size);
            if (!q.empty()) {
                // Glyph boxes measure upwards from the baseline while picture rows count
                // downwards, so the top row comes from max.y. An empty box, as for a space, only
                // moves the pen.
                for (int py = int(std::floor(y - q.max.y)); py < int(std::ceil(y - q.min.y)); ++py)
                    for (int px = int(std::floor(x + q.min.x)); px < int(std::ceil(x + q.max.x)); ++px) {
                        // fx and fy say how far the pixel's centre lies across the glyph box, from
                        // 0 to 1, and are then mapped to the same place in the atlas. The nearest
                        // texel is used, clamped because edge pixels can fall slightly outside.
                        const float fx = (px + 0.5f - x - q.min.x) / (q.max.x - q.min.x);
                        const float fy = (y - (py + 0.5f) - q.min.y) / (q.max.y - q.min.y);
                        const float u = q.uvMin.x + (q.uvMax.x - q.uvMin.x) * fx;
                        const float v = q.uvMin.y + (q.uvMax.y - q.uvMin.y) * fy;
                        const int ax = std::clamp(int(u * atlas.width), 0, atlas.width - 1);
                        const int ay = std::clamp(int(v * atlas.height), 0, atlas.height - 1);
                        // Coverage is taken from the last channel, which works for a one-channel
                        // atlas as well as for one with alpha.
                        const std::uint8_t a =
                            atlas.pixels[(static_cast<std::size_t>(ay) * atlas.width + ax) * atlas.channels +
                                         (atlas.channels - 1)];
                        Blend(px, py, c, a / 255.f);
                    }
            }
            x += font->Advance(cp, size);
            prev = cp;
        }
    }

private:
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

constexpr Rgb kPaper{250, 250, 247}, kInk{40, 40, 48}, kGrid{222, 222, 218}, kBar{52, 120, 220},
    kMark{230, 90, 40};

// A round step for `span` split in about `parts`: 1, 2 or 5 times a power of ten.
double NiceStep(double span, int parts) {
    const double raw = std::max(span / parts, 1e-9);
    const double p = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    // Reached only if rounding leaves even ten times the power just below `raw`.
    return 10 * p;
}

// Whole values lose their decimals even when repeated adding left a tiny error; others print
// briefly, as 2.5.
std::string Number(double v) {
    return std::abs(v - std::round(v)) < 1e-9 ? fmt::format("{:.0f}", v) : fmt::format("{:g}", v);
}

Picture AreaHistogram(const std::vector<ArenaMatch>& matches) {
    std::vector<double> areas;
    // Matches that failed or whose report has no numeric area are left out, so the number in the
    // title can be below the number played.
    for (const ArenaMatch& m : matches)
        if (m.ok && m.report.contains("player") && m.report["player"].is_object())
            if (auto it = m.report["player"].find("areaPercent");
                it != m.report["player"].end() && it->is_number())
                areas.push_back(it->get<double>());
    const Spread sp = SpreadOf(areas);
    // A top of at least 1 keeps the bins usable when the areas are all close to zero.
    const double top = areas.empty() ? 10 : std::max(1.0, *std::max_element(areas.begin(), areas.end()));
    const double bin = NiceStep(top, 30);
    // The tiny addition gives a top that falls exactly on a bin edge a bin of its own: 100 with
    // bins of 5 makes 21 bins, and 100 lands in the last, index 20.
    const int bins = std::max(1, int(std::ceil(top / bin + 1e-9)));
    std::vector<int> counts(bins, 0);
    for (double a : areas) counts[std::clamp(int(a / bin), 0, bins - 1)]++;
    // At least 1, because the bar heights are divided by it.
    const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));

    Picture pic(900, 520, kPaper);
    const int left = 70, right = 870, top_ = 60, bottom = 450;
    pic.Text(left, 36, fmt::format("Player's final area, {} matches", areas.size()), 22, kInk);
    if (sp.count)
        pic.Text(right, 36, fmt::format("median {:.2f}%   mean {:.2f}%", sp.median, sp.mean), 16, kInk, 1);
    // Count grid and labels.
    const double countStep = NiceStep(most, 5);
    // The highest bar fills the full height, and grid lines stand at round counts below it: for 12
    // the step is 5, with lines at 0, 5 and 10.
    for (double c = 0; c <= most + 1e-9; c += countStep) {
        const int y = bottom - int((bottom - top_) * c / most);
        pic.Rect(left, y, right, y + 1, kGrid);
        pic.Text(left - 8, y + 5, Number(c), 14, kInk, 1);
    }
    const double bw = double(right - left) / bins;
    for (int i = 0; i < bins; ++i) {
        const int h = int((bottom - top_) * double(counts[i]) / most);
        // Both edges are computed from the bin's index, so rounding does not add up along the
        // axis. The 1 taken off on each side leaves a gap of two pixels.
        pic.Rect(left + int(i * bw) + 1, bottom - h, left + int((i + 1) * bw) - 1, bottom, kBar);
    }
    pic.Rect(left, bottom, right, bottom + 2, kInk);
    // Area labels under the bars' edges, as many as fit.
    const int every = std::max(1, int(std::ceil(bins / 10.0)));
    for (int i = 0; i <= bins; i += every) {
        const int x = left + int(i * bw);
        pic.Rect(x, bottom, x + 1, bottom + 6, kInk);
        pic.Text(x, bottom + 22, Number(i * bin) + "%", 14, kInk, 0.5f);
    }
    if (sp.count) {
        // Divided by the axis length, bins * bin, and not by the largest area. With 21 bins of 5
        // the axis ends at 105, so a median of 42 sits at 70 + 800 * 0.4 = 390.
        const int x = left + int((right - left) * sp.median / (bins * bin));
        pic.Rect(x - 1, top_, x + 1, bottom, kMark);
        pic.Text(x + 4, top_ + 14, "median", 14, kMark);
    }
    pic.Text((left + right) / 2.f, 500, "final territory, % of the arena", 16, kInk, 0.5f);
    pic.Text(16, top_ - 12, "matches", 14, kInk);
    return pic;
}

// Dark blue through purple and orange to pale yellow, for 0..1.
Rgb Heat(float t) {
    static const Rgb stops[] = {{28, 34, 64}, {96, 40, 120}, {200, 60, 80}, {245, 150, 40}, {252, 240, 170}};
    t = std::clamp(t, 0.f, 1.f) * 4;
    const int i = std::min(3, int(t));
    const float f = t - i;
    auto mix = [&](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a + (b - a) * f); };
    return {mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g),
            mix(stops[i].b, stops[i + 1].b)};
}

Picture DeathHeatMap(const std::vector<ArenaMatch>& matches) {
    float radius = 0;
    std::vector<DeathSpot> spots;
    for (const ArenaMatch& m : matches) {
        if (!m.ok) continue;
        // One map serves all matches, scaled to the largest arena among them.
        radius = std::max(radius, m.arenaRadius);
        spots.insert(spots.end(), m.deaths.begin(), m.deaths.end());
    }
    // Without a known radius a stand-by value keeps the divisions below valid.
    if (radius <= 0) radius = 25;
    constexpr int kCells = 72, kSize = 648;  // 9 pixels a cell
    constexpr int kLeft = 36, kTop = 64;
    std::vector<int> cells(kCells * kCells, 0);
    int players = 0;
    for (const DeathSpot& d : spots) {
        // +x to the right, +z up, as seen from above.
        const int cx = int((d.x / radius * 0.5f + 0.5f) * kCells);
        const int cz = int((0.5f - d.z / radius * 0.5f) * kCells);
        if (cx >= 0 && cz >= 0 && cx < kCells && cz < kCells) cells[cz * kCells + cx]++;
        players += d.player;
    }
    const int most = std::max(1, *std::max_element(cells.begin(), cells.end()));

    Picture pic(kSize + 2 * kLeft, kSize + kTop + 90, kPaper);
    pic.Text(kLeft, 34,
             fmt::format("Where characters died, {} deaths in {} matches", spots.size(),
                         std::count_if(matches.begin(), matches.end(), [](auto& m) { return m.ok; })),
             20, kInk);
    pic.Text(kLeft, 54,
             fmt::format("seen from above, +x right, +z up; white dots: the player's {} deaths", players), 14,
             kInk);
    const float cell = float(kSize) / kCells;
    const float cx = kLeft + kSize / 2.f, cy = kTop + kSize / 2.f, r = kSize / 2.f;
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x) {
            const float mx = kLeft + (x + 0.5f) * cell, my = kTop + (z + 0.5f) * cell;
            // Cells touching the rim are painted whole; only those clearly outside are skipped.
            if (std::hypot(mx - cx, my - cy) > r + cell) continue;
            const int n = cells[z * kCells + x];
            // The square root lifts low counts: with a peak of 100, a cell of 25 gets 0.15 + 0.85
            // * 0.5 = 0.575. Starting at 0.15 sets a single death apart from an empty cell.
            const Rgb c = n ? Heat(0.15f + 0.85f * std::sqrt(float(n) / most)) : Heat(0);
            pic.Rect(int(kLeft + x * cell), int(kTop + z * cell), int(kLeft + (x + 1) * cell),
                     int(kTop + (z + 1) * cell), c);
        }
    // Clear what lies outside the arena's rim, then draw the rim.
    for (int y = kTop; y < kTop + kSize; ++y)
        for (int x = kLeft; x < kLeft + kSize; ++x)
            pic.Blend(x, y, kPaper, std::hypot(x + 0.5f - cx, y + 0.5f - cy) - r + 0.5f);
    // Drawn after the clearing, so the line covers the soft edge.
    pic.Ring(cx, cy, r, 2, kInk);
    for (const DeathSpot& d : spots)
        if (d.player) {
            // Uses the exact position, not the cell, and is painted last so that the colours
            // cannot hide it. The larger dark disc leaves an outline round the white one.
            const float px = cx + d.x / radius * r, py = cy - d.z / radius * r;
            pic.Disc(px, py, 2.6f, kInk);
            pic.Disc(px, py, 1.8f, {255, 255, 255});
        }
    // The colour scale.
    const int ly = kTop + kSize + 30;
    for (int x = 0; x < 300; ++x)
        pic.Rect(kLeft + x, ly, kLeft + x + 1, ly + 14, Heat(0.15f + 0.85f * x / 299.f));
    pic.Text(kLeft, ly + 34, "1", 14, kInk, 0.5f);
    pic.Text(
        kLeft + 300, ly + 34,
        fmt::format("{} deaths in a cell of {:.2f} x {:.2f}", most, 2 * radius / kCells, 2 * radius / kCells),
        14, kInk, 0);
    return pic;
}

}  // namespace

// Stops at the first picture that fails, so the heat map is not attempted after a failed
// histogram. The message comes from WritePng.
bool WriteArenaPictures(const std::vector<ArenaMatch>& matches, const std::filesystem::path& dir,
                        std::string& error) {
    const Picture hist = AreaHistogram(matches);
    if (!engine::WritePng(dir / kAreaHistogramFile, hist.width(), hist.height(), hist.pixels(), &error))
        return false;
    const Picture heat = DeathHeatMap(matches);
    return engine::WritePng(dir / kDeathHeatMapFile, heat.width(), heat.height(), heat.pixels(), &error);
}

}  // namespace app
