/*
 * Draws every picture of the example set on a true-colour canvas using ellipses, thick segments,
 * rectangles and gradients. It turns each canvas into 15-bit pixel words and writes it as a TGA
 * file in one of four storage forms. A round mask goes out as an 8-bit PCX file and the picture
 * list as text. Sprites start in a magenta key colour that shading leaves untouched, while the
 * trees and the stone use a background colour of their own. Only a fixed-seed generator varies the
 * pixels, so the output depends on nothing but the code.
 */
#include "example_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "byte_sink.h"
#include "pcx.h"
#include "tga.h"

namespace {

struct rgb {
    std::uint8_t r, g, b;
};

// A true-colour canvas, row 0 on top.
class canvas {
public:
    // Pixels are stored row-major, width × height of them, all starting in the background colour.
    canvas(int width, int height, rgb background) : width_(width), height_(height), pixels_(width * height, background) {}

    int width() const { return width_; }
    int height() const { return height_; }
    // at does no bounds check; words_of only asks for positions inside the canvas.
    rgb at(int x, int y) const { return pixels_[y * width_ + x]; }

    // Points outside the canvas are dropped silently, so shapes may run past the edges and are
    // clipped there.
    void put(int x, int y, rgb colour) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_) pixels_[y * width_ + x] = colour;
    }

    // Both corners are inclusive: rect(0, 0, 63, 63) fills all 64 × 64 pixels.
    void rect(int x0, int y0, int x1, int y1, rgb colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) put(x, y, colour);
    }

    // Each pixel's centre is tested against the ellipse over the whole canvas. For ellipse(16, 16,
    // 14, 14), pixel (2, 16) gives dx = (2.5 − 16) / 14 ≈ −0.96 and dy ≈ 0.04, a sum of about
    // 0.93, so it is painted.
    void ellipse(double cx, double cy, double rx, double ry, rgb colour) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) put(x, y, colour);
            }
    }

    // A thick segment from (x0, y0) to (x1, y1).
    void limb(double x0, double y0, double x1, double y1, double thickness, rgb colour) {
        // Each pixel centre is projected onto the segment; t clamped to [0, 1] picks the nearest
        // point, which gives round ends. A segment of length 0 measures the distance from (x0,
        // y0). A pixel is painted when its distance is at most half the thickness.
        const double length2 = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                double px = x + 0.5, py = y + 0.5;
                double t = length2 > 0 ? ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / length2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                double dx = px - (x0 + t * (x1 - x0)), dy = py - (y0 + t * (y1 - y0));
                if (dx * dx + dy * dy <= thickness * thickness / 4) put(x, y, colour);
            }
    }

    // Shades every pixel that is not the key colour by a vertical gradient.
    void shade(rgb key, double top, double bottom) {
        // f runs from top on row 0 to bottom on the last row. max(1, height − 1) keeps a one-row
        // canvas from dividing by zero.
        for (int y = 0; y < height_; ++y) {
            double f = top + (bottom - top) * y / std::max(1, height_ - 1);
            for (int x = 0; x < width_; ++x) {
                rgb& p = pixels_[y * width_ + x];
                // Key pixels are skipped so that the transparent colour stays exact after shading.
                if (p.r == key.r && p.g == key.g && p.b == key.b) continue;
                p = {scale(p.r, f), scale(p.g, f), scale(p.b, f)};
            }
        }
    }

private:
    static std::uint8_t scale(std::uint8_t v, double f) {
        // Clamping keeps brightening from wrapping around: 200 × 1.2 gives 240, but 230 × 1.2 =
        // 276 becomes 255.
        return static_cast<std::uint8_t>(std::clamp(v * f, 0.0, 255.0));
    }

    int width_, height_;
    std::vector<rgb> pixels_;
};

// A small deterministic generator for texture noise.
class noise {
public:
    explicit noise(std::uint32_t seed) : state_(seed) {}
    int next(int range) {
        // Each call advances a 32-bit linear congruential state, wrapping mod 2^32. The top 16
        // bits are taken modulo range, so next(41) yields 0 to 40.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 16) % static_cast<std::uint32_t>(range));
    }

private:
    std::uint32_t state_;
};

// The picture as the pixel words a TGA file holds: 5 bits a channel.
std::vector<std::uint16_t> words_of(const canvas& image) {
    // Words go top row first, left to right, which is the order tga_file takes them in.
    std::vector<std::uint16_t> words;
    words.reserve(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const rgb p = image.at(x, y);
            words.push_back(pixel_word(p.r, p.g, p.b));
        }
    return words;
}

// The forms of TGA file the set uses, so that every reader path is taken.
struct file_form {
    tga_form form;
    bool top_first;
};
// Each constant pairs a storage form with a row order. Together they cover raw 24-bit, raw 32-bit,
// run-length 24-bit and raw 16-bit files, in both row orders.
constexpr file_form bgr24_bottom_up = {tga_form::raw24, false};
constexpr file_form bgra32_top_down = {tga_form::raw32, true};
constexpr file_form rle24_top_down = {tga_form::rle24, true};
constexpr file_form word16_bottom_up = {tga_form::raw16, false};

// The mask is an 8-bit picture of its own, supplied as a PCX file: a round
// hole, index 1 inside and 0 outside.
std::vector<std::uint8_t> mask_pcx(int width, int height) {
    // The mask is encoded straight into memory, one row of palette indices at a time.
    std::vector<std::uint8_t> bytes;
    memory_sink out(bytes);
    pcx_encoder encoder(out, width, height);
    std::vector<unsigned char> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Distances are scaled by half the width and half the height, so the hole is an
            // ellipse touching all four edges. For 48 × 32 that is radii of 24 and 16.
            const double dx = (x + 0.5 - width / 2.0) / (width / 2.0), dy = (y + 0.5 - height / 2.0) / (height / 2.0);
            row[static_cast<std::size_t>(x)] = dx * dx + dy * dy <= 1.0 ? 1 : 0;
        }
        encoder.put_row(row.data());
    }
    unsigned char palette[pcx_palette_size] = {};
    // Only palette entry 1, the inside of the hole, gets nonzero values (63 in each channel);
    // every other entry stays 0.
    palette[3] = palette[4] = palette[5] = 63;
    encoder.finish(palette);
    return bytes;
}

// Every canvas made by sprite starts in this colour, and shade leaves it alone.
const rgb key = {255, 0, 255};  // the transparent colour of the sprites
const rgb rider = {40, 90, 200}, skin = {230, 180, 140}, metal = {170, 170, 180}, tyre = {30, 30, 30};

canvas sprite(int width, int height) { return canvas(width, height, key); }

canvas body() {
    canvas c = sprite(36, 60);
    c.ellipse(18, 30, 13, 28, rider);
    c.shade(key, 1.2, 0.7);
    return c;
}

canvas limb_picture(int width, int height, rgb colour) {
    canvas c = sprite(width, height);
    // The result is a horizontal bar from 20 % to 80 % of the width, through the middle row, 0.7
    // of the height thick. For 40 × 16 it runs from x = 8 to x = 32 at y = 8, 11.2 pixels thick.
    c.limb(width * 0.2, height / 2.0, width * 0.8, height / 2.0, height * 0.7, colour);
    c.shade(key, 1.1, 0.8);
    return c;
}

canvas bike() {
    canvas c = sprite(120, 60);
    // Frame tubes come first, then a thicker grey bar and an ellipse over them; later shapes
    // overwrite earlier ones.
    c.limb(20, 40, 60, 20, 8, {200, 30, 30});
    c.limb(60, 20, 100, 40, 8, {200, 30, 30});
    c.limb(40, 25, 70, 25, 12, {60, 60, 60});
    c.ellipse(55, 18, 14, 6, {220, 60, 40});
    c.shade(key, 1.2, 0.6);
    return c;
}

canvas head() {
    canvas c = sprite(32, 32);
    c.ellipse(16, 16, 14, 14, {230, 230, 40});
    c.ellipse(20, 14, 7, 5, {20, 20, 60});
    c.shade(key, 1.2, 0.7);
    return c;
}

canvas wheel() {
    canvas c = sprite(48, 48);
    // The tyre disc is drawn first, then a metal rim, then a key-coloured centre of radius 15 so
    // that the wheel is see-through. After that come 8 spokes of length 16 and a hub.
    c.ellipse(24, 24, 23, 23, tyre);
    c.ellipse(24, 24, 18, 18, metal);
    c.ellipse(24, 24, 15, 15, key);
    for (int spoke = 0; spoke < 8; ++spoke) {
        // Consecutive spokes are π/4 apart, so 8 of them go once around.
        double a = spoke * 3.14159265358979 / 4;
        c.limb(24, 24, 24 + 16 * std::cos(a), 24 + 16 * std::sin(a), 2, metal);
    }
    c.ellipse(24, 24, 4, 4, {90, 90, 100});
    return c;
}

canvas flag() {
    canvas c = sprite(40, 48);
    c.rect(3, 2, 5, 47, {120, 80, 40});
    // The cloth is a checkerboard of 4 × 4 squares. Rows with y % 6 < 3 are shifted right by one
    // pixel, which gives a wavy edge; the largest x reached is 38, still inside the 40-pixel
    // width.
    for (int y = 4; y < 26; ++y)
        for (int x = 6; x < 38; ++x) c.put(x + (y % 6 < 3 ? 1 : 0), y, ((x / 4 + y / 4) % 2) ? rgb{250, 250, 250} : rgb{10, 10, 10});
    return c;
}

canvas exit_picture() {
    canvas c = sprite(40, 40);
    // Discs of radius 19, 16, … 1 are painted from largest to smallest, so each smaller one shows
    // as a ring inside the last. The colour alternates with (r / 3) % 2: radius 19 gives 6, even,
    // so orange; radius 16 gives 5, odd, so yellow.
    for (int r = 19; r > 0; r -= 3) c.ellipse(20, 20, r, r, (r / 3) % 2 ? rgb{250, 200, 30} : rgb{250, 120, 20});
    return c;
}

canvas killer() {
    canvas c = sprite(40, 40);
    c.ellipse(20, 20, 12, 12, {150, 20, 20});
    for (int spike = 0; spike < 12; ++spike) {
        // The 12 spikes are π/6 apart and reach radius 19, just inside the 40 × 40 canvas.
        double a = spike * 3.14159265358979 / 6;
        c.limb(20, 20, 20 + 19 * std::cos(a), 20 + 19 * std::sin(a), 3, {100, 10, 10});
    }
    return c;
}

// A swatch of colours a level uses for its polygons and the minimap.
canvas colours() {
    // The background is black, not the key colour, so this picture has no transparent pixels. The
    // eight swatches are 8-pixel-wide stripes across the full 16-pixel height.
    canvas c(64, 16, {0, 0, 0});
    const rgb swatch[8] = {{0, 0, 0},     {255, 255, 255}, {40, 120, 40},  {120, 80, 40},
                           {90, 160, 230}, {200, 200, 60},  {200, 40, 40}, {120, 120, 120}};
    for (int i = 0; i < 8; ++i) c.rect(i * 8, 0, i * 8 + 7, 15, swatch[i]);
    return c;
}

canvas frame() {
    canvas c = sprite(64, 64);
    // The frame is a 4-pixel border; its inside is set back to the key colour.
    c.rect(0, 0, 63, 63, {80, 60, 30});
    c.rect(4, 4, 59, 59, key);
    return c;
}

// A texture: noise over a base colour, each channel on its own, with a few
// darker streaks.
canvas texture(int width, int height, rgb base, std::uint32_t seed) {
    // Each channel varies by next(41) − 20, between −20 and +20 around the base. About one row in
    // 16 is darkened by a further 30, and its row index is jittered by 0 to 2 per pixel, so
    // streaks come out ragged.
    canvas c(width, height, base);
    noise n(seed);
    auto channel = [&](int value, int streak) {
        return static_cast<std::uint8_t>(std::clamp(value + n.next(41) - 20 - streak, 0, 255));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The generator is called for the streak and then for r, g and b in that order. The
            // fixed seed plus this order decides every byte, so reordering the calls changes the
            // file.
            const int streak = (y + n.next(3)) % 16 == 0 ? 30 : 0;
            c.put(x, y, {channel(base.r, streak), channel(base.g, streak), channel(base.b, streak)});
        }
    return c;
}

// A sky: a vertical gradient from deep blue to pale.
canvas sky(int width, int height) {
    canvas c(width, height, {0, 0, 0});
    for (int y = 0; y < height; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row, giving (40, 80, 180) at the top and
        // (200, 220, 250) at the bottom.
        double t = static_cast<double>(y) / (height - 1);
        rgb colour = {static_cast<std::uint8_t>(40 + 160 * t), static_cast<std::uint8_t>(80 + 140 * t),
                      static_cast<std::uint8_t>(180 + 70 * t)};
        c.rect(0, y, width - 1, y, colour);
    }
    return c;
}

canvas tree(rgb background) {
    // The background colour comes from the caller. shade skips that colour, so the background
    // stays exact and can serve as the transparent colour.
    canvas c(48, 80, background);
    c.rect(21, 50, 27, 79, {110, 70, 30});
    c.ellipse(24, 30, 22, 28, {30, 130, 40});
    c.ellipse(18, 24, 9, 10, {60, 170, 60});
    c.shade(background, 1.1, 0.8);
    return c;
}

canvas stone(rgb background) {
    canvas c(40, 28, background);
    // The stone is not shaded, so both ellipses keep their flat colours.
    c.ellipse(20, 16, 19, 12, {130, 130, 125});
    c.ellipse(15, 12, 8, 5, {170, 170, 165});
    return c;
}

canvas options_picture() {
    canvas c(60, 20, {20, 20, 70});
    // Three white 10 × 8 boxes sit at x = 6, 24 and 42 on a dark blue field.
    for (int i = 0; i < 3; ++i) c.rect(6 + i * 18, 6, 15 + i * 18, 13, {230, 230, 230});
    return c;
}

struct picture {
    std::string name;
    canvas image;
    file_form form;
};

std::vector<picture> pictures() {
    // The Q1 and Q2 variants of each part are drawn alike but stored in different forms. The 25
    // names starting with Q are followed by the pictures that pictures.lst lists. The hole is
    // missing here because it is written as a PCX file.
    std::vector<picture> set = {
        {"Q1BODY", body(), bgr24_bottom_up},
        {"Q2BODY", body(), bgra32_top_down},
        {"Q1THIGH", limb_picture(40, 16, rider), bgr24_bottom_up},
        {"Q2THIGH", limb_picture(40, 16, rider), rle24_top_down},
        {"Q1LEG", limb_picture(36, 14, rider), bgr24_bottom_up},
        {"Q2LEG", limb_picture(36, 14, rider), rle24_top_down},
        {"Q1FORARM", limb_picture(30, 10, skin), bgr24_bottom_up},
        {"Q2FORARM", limb_picture(30, 10, skin), bgra32_top_down},
        {"Q1BIKE", bike(), rle24_top_down},
        {"Q2BIKE", bike(), bgr24_bottom_up},
        {"Q1SUSP1", limb_picture(34, 10, metal), bgr24_bottom_up},
        {"Q2SUSP1", limb_picture(34, 10, metal), word16_bottom_up},
        {"Q1HEAD", head(), bgra32_top_down},
        {"Q2HEAD", head(), bgr24_bottom_up},
        {"Q1UP_ARM", limb_picture(30, 12, rider), bgr24_bottom_up},
        {"Q2UP_ARM", limb_picture(30, 12, rider), rle24_top_down},
        {"Q1SUSP2", limb_picture(28, 8, metal), bgr24_bottom_up},
        {"Q2SUSP2", limb_picture(28, 8, metal), word16_bottom_up},
        {"Q1WHEEL", wheel(), rle24_top_down},
        {"Q2WHEEL", wheel(), bgr24_bottom_up},
        {"QFLAG", flag(), bgr24_bottom_up},
        {"QEXIT", exit_picture(), bgra32_top_down},
        {"QKILLER", killer(), bgr24_bottom_up},
        {"QCOLORS", colours(), bgr24_bottom_up},
        {"QFRAME", frame(), rle24_top_down},
        {"tree1", tree({0, 200, 255}), bgr24_bottom_up},
        {"tree2", tree({0, 255, 0}), rle24_top_down},
        {"stone1", stone({255, 255, 0}), bgra32_top_down},
        {"ground", texture(128, 96, {120, 80, 40}, 7), bgr24_bottom_up},
        {"grass", texture(96, 64, {50, 140, 40}, 11), bgr24_bottom_up},
        {"sky", sky(160, 100), rle24_top_down},
        {"options", options_picture(), bgr24_bottom_up},
    };
    // The stone's transparent corner is the bottom-right one.
    return set;
}

// Each row gives a name, a type and, for pict and text, a distance, a letter and a transparency.
// Lines end in CR LF. Each picture's transparency corner holds its background colour: for stone1,
// BR is pixel (39, 27), and (39.5 − 20) / 19 > 1 puts it outside the stone.
const char* const list_text =
    "tree1    pict 400 G TL\r\n"
    "tree2    pict 420 G TR\r\n"
    "stone1   pict 550 S BR\r\n"
    "hole     mask BL\r\n"
    "ground   text 800 U NO\r\n"
    "grass    text 750 U NO\r\n"
    "sky      text 999 U NO\r\n"
    "options  opti\r\n";

bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The file is truncated first; the result is false if either opening or writing failed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

// Files are written in a fixed order: each picture's TGA, then hole.pcx, then pictures.lst. The
// first failure returns its message, and files already written stay on disk. An empty string means
// success.
std::string write_example_set(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return "cannot create " + dir.string() + ": " + error.message();
    for (const picture& p : pictures()) {
        // Each picture becomes name.tga, stored in its form and row order.
        if (!write_bytes(dir / (p.name + ".tga"), tga_file(words_of(p.image), p.image.width(), p.image.height(), p.form.form, p.form.top_first)))
            return "cannot write " + (dir / (p.name + ".tga")).string();
    }
    if (!write_bytes(dir / "hole.pcx", mask_pcx(48, 32))) return "cannot write " + (dir / "hole.pcx").string();
    // The list text goes out byte for byte, CR LF line ends included.
    const std::string text = list_text;
    if (!write_bytes(dir / "pictures.lst", std::vector<std::uint8_t>(text.begin(), text.end())))
        return "cannot write " + (dir / "pictures.lst").string();
    return "";
}
