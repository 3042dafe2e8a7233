/*
 * Draws a graphics set from a seed and writes each picture as a TGA file, plus a list file of the
 * listed ones. Every picture is painted in floating point on a canvas, from value noise, theme
 * colours, shaded shapes or stroked glyphs. set_writer turns each canvas into 15-bit words, wraps
 * them in a TGA file, writes it, adds to the summary and, for listed pictures, appends a line to
 * the list text. write_set makes the required pictures first (with no list line), then
 * backgrounds, textures, sprites and glyphs, and finally pictures.lst. One random_source feeds
 * sizes, sun positions and grain in that order, so reordering the calls changes every later
 * picture. It stops at the first failed write.
 */
#include "art_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "game_strip.h"
#include "piclist.h"

namespace artset {

namespace {

// ---------------------------------------------------------------------------
// Colours in floating point, 0 to 1 per channel.

struct colour {
    // Channels are meant to be 0 to 1, but mix and scale can leave that range; canvas::words and
    // landscape clamp later.
    double r = 0, g = 0, b = 0;
};

// Linear interpolation: t 0 gives a, t 1 gives b; for example mix({0,0,0},{1,0.5,0},0.25) is
// {0.25,0.125,0}.
colour mix(colour a, colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
colour scale(colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }

// Hue in turns (0 to 1), saturation and value 0 to 1.
colour hsv(double hue, double saturation, double value) {
    // Wraps the hue into [0,1) first, so hue 1.25 acts as 0.25 and h becomes 1.5.
    const double h = (hue - std::floor(hue)) * 6;
    // With h 1.5 the sector is 1 and f is 0.5; at saturation 1 and value 1 that gives q 0.5, p 0,
    // so {0.5, 1, 0}.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    switch (sector) {
        case 0: return {value, t, p};
        case 1: return {q, value, p};
        case 2: return {p, value, t};
        case 3: return {p, q, value};
        case 4: return {t, p, value};
        default: return {value, p, q};
    }
}

// A picture being drawn, in floating point; turned into pixel words with a
// grain of the given strength (in 5-bit steps) added before rounding.
class canvas {
public:
    // Pixels start black; the size is multiplied in size_t rather than int.
    canvas(int w, int h) : w_(w), h_(h), pixels_(static_cast<std::size_t>(w) * h) {}
    int w() const { return w_; }
    int h() const { return h_; }
    // Row-major, index y * w + x; x must be below w and y below h.
    colour& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * w_ + x]; }

    // Each channel maps to 0..31 as floor(v * 31 + noise + 0.5); v 0.5 with no grain gives
    // floor(16.0) = 16. With grain above 0 each channel takes one draw, three per pixel; grain 0
    // takes none, leaving the random sequence untouched.
    std::vector<std::uint16_t> words(double grain, gamestrip::random_source& random) const {
        std::vector<std::uint16_t> out;
        out.reserve(pixels_.size());
        auto channel = [&](double v) {
            const double noise = grain > 0 ? grain * ((random.below(1001) - 500) / 500.0) : 0;
            // Clamping after rounding keeps grain from pushing a channel below 0 or above 31.
            return std::clamp(static_cast<int>(std::floor(v * 31 + noise + 0.5)), 0, 31);
        };
        for (const colour& c : pixels_) out.push_back(gamestrip::rgb15(channel(c.r), channel(c.g), channel(c.b)));
        return out;
    }

private:
    int w_, h_;
    std::vector<colour> pixels_;
};

// ---------------------------------------------------------------------------
// Value noise: random values on a lattice, smoothly interpolated.

double lattice(int x, int y, std::uint32_t seed) {
    // Mixes seed, x and y with unsigned 32-bit wraparound, so the same lattice point and seed
    // always give the same value.
    std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The low 24 bits over 2^24 give a value in [0,1).
    return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

double smooth_noise(double x, double y, std::uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    // Smoothstep fade 3f² − 2f³ makes the slope zero at lattice points, so cells join without
    // creases; f 0.25 becomes 0.15625, 0.5 stays 0.5.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    // Interpolates the top pair in x, then the bottom pair, then between them in y.
    const double top = lattice(x0, y0, seed) + (lattice(x0 + 1, y0, seed) - lattice(x0, y0, seed)) * fx;
    const double bottom = lattice(x0, y0 + 1, seed) + (lattice(x0 + 1, y0 + 1, seed) - lattice(x0, y0 + 1, seed)) * fx;
    return top + (bottom - top) * fy;
}

// Octaves of noise from the given scale (pixels per lattice step) down.
double fractal(double x, double y, double scale_px, int octaves, std::uint32_t seed) {
    // Each octave halves both weight and scale; dividing by the summed weight keeps the result in
    // [0,1). For 4 octaves the total is 1.875.
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // A different seed per octave keeps the octaves from being scaled copies of each other.
        sum += weight * smooth_noise(x / scale_px, y / scale_px, seed + static_cast<std::uint32_t>(o) * 7919u);
        total += weight;
        weight *= 0.5;
        scale_px /= 2;
    }
    return sum / total;
}

// ---------------------------------------------------------------------------
// Backgrounds and textures.

struct theme {
    colour sky_top, sky_bottom, sun, far_hill, near_hill, cloud;
};

// Ten themes, one per background; write_set indexes them with i from 0 to 9.
const theme themes[] = {
    {{0.10, 0.12, 0.40}, {0.98, 0.55, 0.25}, {1.00, 0.90, 0.60}, {0.45, 0.30, 0.45}, {0.12, 0.10, 0.15}, {0.95, 0.70, 0.60}},
    {{0.20, 0.45, 0.90}, {0.70, 0.85, 1.00}, {1.00, 1.00, 0.90}, {0.35, 0.55, 0.40}, {0.15, 0.40, 0.10}, {1.00, 1.00, 1.00}},
    {{0.02, 0.03, 0.12}, {0.10, 0.15, 0.35}, {0.90, 0.90, 1.00}, {0.10, 0.12, 0.25}, {0.03, 0.04, 0.08}, {0.40, 0.45, 0.60}},
    {{0.55, 0.70, 0.95}, {1.00, 0.90, 0.70}, {1.00, 0.95, 0.80}, {0.85, 0.65, 0.40}, {0.70, 0.45, 0.20}, {1.00, 0.95, 0.90}},
    {{0.30, 0.50, 0.55}, {0.75, 0.85, 0.70}, {1.00, 1.00, 0.85}, {0.20, 0.40, 0.25}, {0.05, 0.20, 0.08}, {0.90, 0.95, 0.90}},
    {{0.55, 0.65, 0.85}, {0.90, 0.92, 0.98}, {1.00, 1.00, 1.00}, {0.75, 0.80, 0.90}, {0.95, 0.97, 1.00}, {1.00, 1.00, 1.00}},
    {{0.15, 0.02, 0.02}, {0.85, 0.25, 0.05}, {1.00, 0.80, 0.30}, {0.30, 0.08, 0.05}, {0.08, 0.02, 0.02}, {0.50, 0.25, 0.20}},
    {{0.10, 0.35, 0.60}, {0.55, 0.85, 0.90}, {1.00, 1.00, 0.90}, {0.10, 0.45, 0.50}, {0.02, 0.25, 0.35}, {0.90, 1.00, 1.00}},
    {{0.35, 0.20, 0.50}, {0.95, 0.60, 0.70}, {1.00, 0.85, 0.85}, {0.40, 0.25, 0.40}, {0.20, 0.10, 0.20}, {1.00, 0.80, 0.90}},
    {{0.45, 0.45, 0.50}, {0.75, 0.75, 0.72}, {0.95, 0.95, 0.90}, {0.45, 0.42, 0.38}, {0.25, 0.22, 0.18}, {0.85, 0.85, 0.85}},
};

// Sky, sun glow, clouds and three layers of hills, each shaded with depth
// and textured with noise.
canvas landscape(const theme& t, int w, int h, std::uint32_t seed, gamestrip::random_source& random) {
    canvas c(w, h);
    // The sun falls across the middle 60% of the width and 15% to 40% down, taking two draws from
    // random.
    const double sun_x = w * (0.2 + 0.6 * random.below(100) / 100.0), sun_y = h * (0.15 + 0.25 * random.below(100) / 100.0);
    const double sun_r = h * 0.06;
    // Ridge heights are computed once per column and layer, not once per pixel.
    std::vector<double> ridge[3] = {std::vector<double>(w), std::vector<double>(w), std::vector<double>(w)};
    for (int layer = 0; layer < 3; ++layer) {
        for (int x = 0; x < w; ++x) {
            // Layer 0 is farthest and highest: bases at 45%, 60% and 75% of h; noise moves each
            // ridge by up to ±9% of h. The layer * 100 row samples separate noise per layer.
            const double base = h * (0.45 + 0.15 * layer);
            ridge[layer][x] = base + h * 0.18 * (fractal(x, layer * 100.0, 260.0 - 60 * layer, 4, seed + 11u * layer) - 0.5);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            colour p = mix(t.sky_top, t.sky_bottom, std::pow(static_cast<double>(y) / h, 0.8));
            const double d = std::hypot(x - sun_x, y - sun_y);
            // Glow is 1.4r/(d+1) − 0.25, clamped, times 0.9: full at d+1 ≤ 1.12r and gone by d+1 =
            // 5.6r.
            p = mix(p, t.sun, std::clamp(1.4 * sun_r / (d + 1) - 0.25, 0.0, 1.0) * 0.9);
            // x scaled by 0.6 and y by 1.6 stretches the clouds sideways; only noise above 0.55
            // shows, capped at 0.85 so sky stays visible.
            const double cloud = fractal(x * 0.6, y * 1.6, 180, 5, seed + 3);
            p = mix(p, t.cloud, std::clamp((cloud - 0.55) * 2.2, 0.0, 0.85));
            // Layers go far to near, and a nearer layer below its ridge overwrites p, so near
            // hills cover far ones.
            for (int layer = 0; layer < 3; ++layer) {
                if (y < ridge[layer][x]) continue;
                const double depth = (y - ridge[layer][x]) / h;
                const colour hill = mix(t.far_hill, t.near_hill, layer / 2.0);
                const double texture = fractal(x, y, 40.0 - 10 * layer, 4, seed + 101u * (layer + 1));
                // Haze blends toward sky_bottom by 25%, 12.5% and 0% for layers 0 to 2. Brightness
                // 0.75 + 0.5·texture − 0.6·depth darkens lower parts.
                p = scale(mix(hill, t.sky_bottom, 0.25 * (2 - layer) / 2.0), 0.75 + 0.5 * texture - 0.6 * depth);
            }
            // Clamped here because scale can push channels above 1 or below 0.
            c.at(x, y) = {std::clamp(p.r, 0.0, 1.0), std::clamp(p.g, 0.0, 1.0), std::clamp(p.b, 0.0, 1.0)};
        }
    }
    return c;
}

// A tile of two colours mixed by noise of several scales.
canvas texture(colour dark, colour light, double scale_px, std::uint32_t seed) {
    // Textures are always 256 × 256.
    canvas c(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) c.at(x, y) = mix(dark, light, fractal(x, y, scale_px, 5, seed));
    return c;
}

// ---------------------------------------------------------------------------
// Sprites and glyphs.

const colour magenta{1, 0, 1};
const colour black{0, 0, 0};

// A shaded shape in a hue of its own on the key colour.
canvas sprite(int w, int h, double hue, int shape, colour key) {
    canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Maps pixel centres to about −1..1; for w 16, x 0 gives (1 − 16)/15 = −1 and x 15
            // gives 1.
            const double dx = (2.0 * x + 1 - w) / (w - 1), dy = (2.0 * y + 1 - h) / (h - 1);
            double edge = 0;  // below 1 inside
            // Shape 0 is a circle, 1 a diamond, 2 a slightly inset square, others a five-lobed
            // star from cos(5·angle); write_set picks shape i % 4.
            switch (shape) {
                case 0: edge = std::hypot(dx, dy); break;
                case 1: edge = std::abs(dx) + std::abs(dy); break;
                case 2: edge = std::max(std::abs(dx), std::abs(dy)) / 0.9; break;
                default: edge = std::hypot(dx, dy) / (0.7 + 0.25 * std::cos(5 * std::atan2(dy, dx))); break;
            }
            if (edge > 1) {
                c.at(x, y) = key;
                continue;
            }
            // The outline band is 2.4/min(w,h) wide in these units, about 1.2 pixels; for a
            // 16-pixel side it is 0.15.
            const double step = 2.4 / std::min(w, h);
            if (edge > 1 - step) {
                c.at(x, y) = hsv(hue, 0.9, 0.18);
                continue;
            }
            // Light falls from the upper left, where dx + dy is negative; clamped to 0.25..1.
            const double light = std::clamp(0.95 - 0.35 * (dx + dy) - 0.25 * edge * edge, 0.25, 1.0);
            colour p = hsv(hue, 0.85, light);
            const double spot = std::hypot(dx + 0.35, dy + 0.4);
            // White highlight strongest at (−0.35, −0.4), fading to nothing at distance 0.3.
            p = mix(p, {1, 1, 1}, std::clamp(0.9 - 3.0 * spot, 0.0, 0.9));
            c.at(x, y) = p;
        }
    }
    return c;
}

// Strokes of the glyphs on a grid 4 wide and 6 high: x0 y0 x1 y1, -1 ends.
const int glyph_strokes[20][13] = {
    {0, 6, 2, 0, 2, 0, 4, 6, 1, 3, 3, 3, -1},  // A
    {0, 0, 0, 6, 0, 0, 4, 0, 0, 3, 3, 3, -1},  // F with its foot
    {0, 0, 0, 6, 4, 0, 4, 6, 0, 3, 4, 3, -1},  // H
    {0, 0, 4, 0, 2, 0, 2, 6, -1},              // T
    {0, 0, 0, 6, 0, 6, 4, 6, -1},              // L
    {0, 0, 2, 6, 2, 6, 4, 0, -1},              // V
    {0, 0, 4, 6, 4, 0, 0, 6, -1},              // X
    {0, 6, 0, 0, 0, 0, 4, 6, 4, 6, 4, 0, -1},  // N
    {0, 0, 4, 0, 4, 0, 0, 6, 0, 6, 4, 6, -1},  // Z
    {0, 0, 2, 3, 4, 0, 2, 3, 2, 3, 2, 6, -1},  // Y
    {0, 0, 0, 6, 0, 3, 4, 0, 0, 3, 4, 6, -1},  // K
    {2, 0, 2, 6, 1, 1, 2, 0, 1, 6, 3, 6, -1},  // 1
    {0, 0, 4, 0, 4, 0, 1, 6, -1},              // 7
    {0, 0, 4, 0, 4, 0, 4, 6, 4, 6, 0, 6, -1},  // a hook
    {0, 6, 0, 0, 0, 0, 2, 3, 2, 3, 4, 0, -1},  // M, half
    {0, 0, 4, 0, 0, 3, 4, 3, 0, 6, 4, 6, -1},  // three bars
    {0, 0, 0, 6, 4, 0, 4, 6, 0, 6, 4, 6, -1},  // U
    {0, 0, 4, 0, 0, 0, 0, 6, 0, 6, 4, 6, -1},  // C
    {1, 0, 3, 0, 3, 0, 3, 6, 1, 6, 3, 6, -1},  // J
    {0, 6, 4, 0, 0, 0, 1, 1, 3, 5, 4, 6, -1},  // %
};

double segment_distance(double px, double py, const int* s) {
    const double ax = s[0], ay = s[1], bx = s[2], by = s[3];
    const double vx = bx - ax, vy = by - ay;
    // Projects the point onto the segment, clamped to its ends, and returns the distance to that
    // nearest point in grid units.
    const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

// A glyph in yellow to orange with a dark outline on black, both edges
// anti-aliased.
canvas glyph(int index, int w, int h) {
    canvas c(w, h);
    // Keeps a 2-pixel margin on each side. The vertical unit is computed separately, so the grid
    // may stretch unevenly, but distances convert to pixels with the horizontal unit.
    const double unit = (w - 4) / 4.0;  // pixels per grid step
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double gx = (x + 0.5 - 2) / unit, gy = (y + 0.5 - 2) / ((h - 4) / 6.0);
            double d = 1e9;
            // Steps four values at a time until the −1 end mark.
            for (const int* s = glyph_strokes[index]; *s >= 0; s += 4) d = std::min(d, segment_distance(gx, gy, s));
            const double px = d * unit;
            const colour fill = mix({1.0, 0.95, 0.3}, {1.0, 0.45, 0.05}, static_cast<double>(y) / h);
            const colour outline{0.25, 0.08, 0.02};
            // Equal to 2 − px after clamping: full fill up to 1 px, half at 1.5 px, none from 2
            // px.
            const double inner = std::clamp(1.5 - px + 0.5, 0.0, 1.0);  // fill within 1.5 px of the stroke
            // Full up to 2.2 px and zero from 3.2 px; scaling by zero leaves the background black.
            const double outer = std::clamp(2.7 - px + 0.5, 0.0, 1.0);  // outline 1.2 px beyond it
            c.at(x, y) = scale(mix(outline, fill, inner), outer);
        }
    }
    return c;
}

// ---------------------------------------------------------------------------

struct set_writer {
    // These are references to the caller's objects, which must outlive the writer.
    const std::filesystem::path& dir;
    gameset::set_summary& summary;
    std::string& error;
    // List lines gathered by row, written last as pictures.lst.
    std::string list;
    gamestrip::random_source random;

    // The summary counts the picture before the write, so a failed write still counts.
    bool picture(const std::string& name, const canvas& c, double grain) {
        const std::vector<std::uint16_t> words = c.words(grain, random);
        const std::vector<unsigned char> file = gameset::tga_file(words, c.w(), c.h(), gameset::tga_form::raw24, true);
        summary.pictures += 1;
        summary.pixels += static_cast<std::int64_t>(c.w()) * c.h();
        summary.tga_bytes += file.size();
        return write(name + ".tga", std::string(file.begin(), file.end()));
    }

    bool row(const std::string& name, const char* rest, const canvas& c, double grain) {
        char line[64];
        // Lines end in CR LF; the 64-byte buffer cuts off anything longer.
        std::snprintf(line, sizeof line, "%s %s\r\n", name.c_str(), rest);
        list += line;
        summary.rows += 1;
        return picture(name, c, grain);
    }

    // Binary mode keeps the bytes as they are; a stream that failed to open also fails the flush,
    // so both cases report the error.
    bool write(const std::string& name, const std::string& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (out.flush()) return true;
        error = "cannot write " + (dir / name).string();
        return false;
    }
};

std::string numbered(const char* stem, int n) {
    char name[16];
    // Two digits, zero-padded: numbered("SPR", 7) gives "SPR07".
    std::snprintf(name, sizeof name, "%s%02d", stem, n);
    return name;
}

}  // namespace

bool write_set(const std::filesystem::path& dir, std::uint32_t seed, gameset::set_summary& summary,
               std::string& error) {
    // The summary is reset so it counts only this set.
    summary = gameset::set_summary{};
    // All random draws below come from this one source seeded by seed.
    set_writer out{dir, summary, error, {}, gamestrip::random_source(seed)};
    gamestrip::random_source& random = out.random;

    // The rider and the bike: suit violet, helmet yellow, frame red, tyres
    // dark grey, chrome light grey; the second player in teal and orange.
    const double rider_hues[25] = {0.78, 0.47, 0.78, 0.47, 0.78, 0.47, 0.78, 0.47, 0.00, 0.08, 0.60, 0.60, 0.15,
                                   0.13, 0.78, 0.47, 0.60, 0.60, 0.00, 0.00, 0.33, 0.95, 0.02, 0.55, 0.10};
    // rider_hues has 25 entries, one per required picture.
    for (int i = 0; i < required_pictures.count; ++i) {
        const int w = 16 + random.below(49), h = 16 + random.below(41);
        // Six pictures are turned grey; 18 and 19 are also darkened to 45%.
        const bool grey = i == 10 || i == 11 || i == 16 || i == 17 || i == 18 || i == 19;
        canvas c = sprite(w, h, rider_hues[i], i % 4, magenta);
        if (grey) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    colour& p = c.at(x, y);
                    // Key pixels are exactly magenta, as sprite writes them, and stay untouched.
                    if (p.r == 1 && p.g == 0 && p.b == 1) continue;
                    const double v = (p.r + p.g + p.b) / 3 * (i >= 18 ? 0.45 : 1.0);
                    // Blue is raised 5%, capped at 1, for a slightly cool grey.
                    p = {v, v, v * 1.05 > 1 ? 1 : v * 1.05};
                }
        }
        // No grain and no list line for required pictures.
        if (!out.picture(required_pictures.name[i], c, 0)) return false;
    }

    for (int i = 0; i < 10; ++i) {
        // Each background gets its own noise seed, seed + 1000·i, and grain of 0.6 of a 5-bit
        // step.
        if (!out.row(numbered("BACK", i), "text 900 G NO", landscape(themes[i], 960, 640, seed + 1000u * i, random), 0.6))
            return false;
    }
    const colour ground[4][2] = {{{0.25, 0.16, 0.08}, {0.55, 0.40, 0.22}},
                                 {{0.30, 0.30, 0.32}, {0.62, 0.60, 0.58}},
                                 {{0.35, 0.18, 0.06}, {0.70, 0.45, 0.20}},
                                 {{0.10, 0.28, 0.05}, {0.35, 0.60, 0.15}}};
    for (int i = 0; i < 4; ++i) {
        // Noise scales are 64, 32, about 21.3 and 16 pixels; grain 0.8.
        if (!out.row(numbered("TEX", i), "text 500 S NO", texture(ground[i][0], ground[i][1], 64.0 / (i + 1), seed + 77u * i),
                     0.8))
            return false;
    }

    // Sprites: hues spread over the wheel in a shuffled order, violet among
    // them; sizes 12 to 48.
    static const char* const corners[] = {"TL", "TR", "BL", "BR", "T0"};
    for (int i = 0; i < 44; ++i) {
        // Multiples of 0.381966 taken mod 1 scatter hues over the wheel: i 1, 2, 3 give 0.382,
        // 0.764, 0.146.
        const double hue = std::fmod(i * 0.381966, 1.0);
        // Sprite 0 is fixed at 18 × 18, TL, hue 0.80, and takes no draws for size or corner.
        const int w = i == 0 ? 18 : 12 + random.below(37), h = i == 0 ? 18 : 12 + random.below(37);
        const char* corner = i == 0 ? "TL" : corners[random.below(5)];
        colour key = magenta;
        // T0 sprites key on black; others on magenta, except i % 11 of 5 (green) or 9 (cyan), i.e.
        // i 5, 16, 27, 38 and 9, 20, 31, 42.
        if (corner[1] == '0') key = black;
        else if (i % 11 == 5) key = {0, 1, 0};
        else if (i % 11 == 9) key = {0, 1, 1};
        char rest[32];
        // Picture numbers run from 100 to 143.
        std::snprintf(rest, sizeof rest, "pict %d G %s", 100 + i, corner);
        if (!out.row(numbered("SPR", i), rest, sprite(w, h, i == 0 ? 0.80 : hue, i % 4, key), 0)) return false;
    }

    for (int i = 0; i < 20; ++i) {
        // Width is three quarters of the height, at least 10: h 14 gives 10, h 24 gives 18.
        const int h = 14 + random.below(11);
        const int w = std::max(10, h * 3 / 4);
        if (!out.row(numbered("GLY", i), "pict 50 U T0", glyph(i, w, h), 0)) return false;
    }
    // Reached only when every picture was written; writes the list last.
    return out.write("pictures.lst", out.list);
}

}  // namespace artset
