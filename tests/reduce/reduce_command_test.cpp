// "lgr reduce" from end to end: strips written as TGA files, the PCX file it
// writes read back byte by byte and by Pillow and ImageMagick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "piclist.h"
#include "reduce.h"
#include "reduce_command.h"
#include "seen.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using lgrtest::run_result;
using lgrtest::scratch_dir;
using words = std::vector<std::uint16_t>;

// Packs 5-bit channels into a 15-bit colour with red highest, so rgb15(31, 0, 31) is 0x7C1F;
// callers keep each channel in 0 to 31, since a larger value would spill into the next channel's
// bits.
constexpr std::uint16_t rgb15(int r, int g, int b) { return static_cast<std::uint16_t>((r << 10) | (g << 5) | b); }

// ---------------------------------------------------------------------------
// Fixtures

// A 16-bit TGA file, top row first.
bytes tga16(int width, int height, const words& pixels) {
    // The twelve leading bytes give no image ID, no colour map and TGA image type 2, uncompressed
    // true-colour, with zero origin fields. Width, height, depth and descriptor then complete the
    // 18-byte header.
    bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    lgrtest::append_le16(file, static_cast<unsigned>(width));
    lgrtest::append_le16(file, static_cast<unsigned>(height));
    file.push_back(16);
    // Descriptor bit 5 puts the origin at the top left, so pixels are appended in the order given.
    // With no pixels, as write_set passes them, the file is a header alone.
    file.push_back(0x20);
    for (std::uint16_t p : pixels) lgrtest::append_le16(file, p);
    return file;
}

// A strip of the given width: the pixels, then black padding to the end of
// the next row but one, as the merger lays it out.
struct strip {
    int width;
    words pixels;
    // The full rows the pixels fill, plus two. For 766 pixels at width 83, 766 / 83 = 9 and the
    // height is 11: row 9 is part pixels and part black, and row 10 is all black. For 20100 pixels
    // at width 2000 the height is 12.
    int height() const { return static_cast<int>(pixels.size()) / width + 2; }
    words padded() const {
        words all = pixels;
        // Zero is black, so resize fills the rest of the last rows with black, up to width times
        // height words (913 in the 83-wide example).
        all.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height()), 0);
        return all;
    }
};

// The default name is the strip that reduce_in reads when it is given no file names.
void write_strip(const scratch_dir& dir, const strip& s, const std::string& name = "tmp.tga") {
    dir.write(name, tga16(s.width, s.height(), s.padded()));
}

// A graphics set: the required pictures 2 x 2 (stream positions 0 to 99),
// then the listed ones, whose TGA headers are all the walk reads.
struct listed {
    // The pictures.lst line as written; its first word, up to the space, names the picture's TGA
    // file.
    std::string line;
    int width, height;
};
void write_set(const scratch_dir& dir, const std::vector<listed>& rows) {
    // Each required picture gets a 2 x 2 file of black; the strip pixels at those positions are
    // whatever each test puts there.
    for (int i = 0; i < required_pictures.count; ++i) {
        dir.write(std::string(required_pictures.name[i]) + ".tga", tga16(2, 2, words(4, 0)));
    }
    std::string list;
    for (const listed& row : rows) {
        list += row.line + "\n";
        std::string name = row.line.substr(0, row.line.find(' '));
        // A listed picture gets a header and no pixel data; a 0 x 0 row such as HOLE still gets
        // its file.
        dir.write(name + ".tga", tga16(row.width, row.height, {}));
    }
    dir.write("pictures.lst", list);
}

// Smooth ramps and noise: thousands of colours.
words busy_pixels(int count, unsigned seed) {
    // Seeded, so a seed gives the same pixels on every run, which the byte-for-byte comparison of
    // repeated runs relies on.
    std::mt19937 random(seed);
    words pixels;
    for (int i = 0; i < count; ++i) {
        // Each channel stays in 0 to 31: x / 4 is at most 24, and the other two are taken modulo
        // 32.
        int x = i % 97, y = i / 97;
        int noise = static_cast<int>(random() % 4);
        pixels.push_back(rgb15(x / 4 % 32, (y / 2 + noise) % 32, (x + y) / 6 % 32));
    }
    return pixels;
}

run_result reduce_in(const scratch_dir& dir, const std::vector<std::string>& files = {}, bool dither = false,
                     const std::vector<unsigned char>& palette = {}) {
    // Runs the command in a child process in the scratch directory. std::exit turns its return
    // value into the child's exit status, which comes back in run_result.status along with the
    // captured output.
    return lgrtest::run_in_child(dir.path(), [&] {
        reduce_settings settings;
        // The c_str pointers stay valid because files outlives the child's run. With no names the
        // command's defaults apply: tmp.tga in and tmp.pcx out, as the tests read them.
        if (files.size() > 0) settings.in = files[0].c_str();
        if (files.size() > 1) settings.out = files[1].c_str();
        settings.dither = dither;
        // The palette bytes are on the 6-bit scale, as coarse_palette builds them; given.pcx is
        // only the name the refusal messages quote.
        if (!palette.empty()) settings.palette = palette.data(), settings.palette_name = "given.pcx";
        std::exit(reduce_command(settings));
    });
}

// ---------------------------------------------------------------------------
// Reading the PCX file back, by the layout the cutter reads.

struct pcx_image {
    int width = 0, height = 0;
    std::vector<unsigned char> indices;
    std::vector<unsigned char> palette;  // 768 bytes, 8-bit scale
};

// Uses EXPECT rather than ASSERT, so a malformed file reports each mismatch and decoding goes on.
pcx_image decode_pcx(const bytes& file) {
    pcx_image image;
    // At least the 128-byte header, the marker byte and the 768 palette bytes.
    EXPECT_GE(file.size(), 128u + 769u);
    // PCX manufacturer 10, version 5, run-length encoding 1, 8 bits per pixel, and one colour
    // plane at byte 65.
    EXPECT_EQ((bytes{file[0], file[1], file[2], file[3], file[65]}), (bytes{10, 5, 1, 8, 1}));
    // The header stores the last column and row, so each size is the stored value plus one; the
    // minimum corner is taken to be zero.
    image.width = (file[8] | file[9] << 8) + 1;
    image.height = (file[10] | file[11] << 8) + 1;
    // Bytes per line must equal the width, so an odd width such as 333 gets no padding byte.
    EXPECT_EQ(file[66] | file[67] << 8, image.width);
    std::size_t at = 128;
    for (int y = 0; y < image.height; ++y) {
        int column = 0;
        // Decodes exactly width indices per row. The bound on at stops reading at the end of a
        // short file, and the check after the loop then fails.
        while (column < image.width && at < file.size()) {
            unsigned char b = file[at++];
            int count = 1;
            // A byte with both top bits set starts a run: its low six bits give the count and the
            // next byte is the index. Any other byte is a single pixel, so an index of 0xC0 or
            // above has to come as a run.
            if (b >= 0xC0) count = b & 0x3F, b = file[at++];
            EXPECT_LE(column + count, image.width) << "a run goes on into the next row";
            image.indices.insert(image.indices.end(), static_cast<std::size_t>(count), b);
            column += count;
        }
    }
    // The palette block must follow the last row directly: marker byte 12, then 768 bytes, with
    // nothing after.
    EXPECT_EQ(at + 769, file.size());
    EXPECT_EQ(file[at], 12);
    image.palette.assign(file.end() - 768, file.end());
    return image;
}

// The 6-bit level a pixel of the PCX file shows once the cutter has taken
// the palette to 6 bits.
int shown_6bit(const pcx_image& image, std::size_t pixel, int channel) {
    // Shifting right by 2 takes the 8-bit palette byte to the 6-bit level the entry shows.
    return image.palette[3 * image.indices[pixel] + static_cast<std::size_t>(channel)] >> 2;
}
// The level nearest to a 5-bit channel on the display scale.
int best_level(int v) { return static_cast<int>(std::lround(v * 63.0 / 31)); }
// Channel 0 is red at bit 10, 1 is green at bit 5 and 2 is blue at bit 0.
int channel_of(std::uint16_t colour, int c) { return (colour >> (10 - 5 * c)) & 31; }
// True when the pixel shows the colour as near as the game can: each
// channel at its nearest level, whose palette byte shifted right by 3 gives
// the 5-bit channel back.
bool shows_exactly(const pcx_image& image, std::size_t pixel, std::uint16_t colour) {
    for (int c = 0; c < 3; ++c) {
        const int byte = image.palette[3 * image.indices[pixel] + static_cast<std::size_t>(c)];
        // Example: a channel of 16 has best level round(16 * 63 / 31) = 33, a byte of 132, and 132
        // >> 3 gives 16 back. A byte of 128 also gives 16 back, but it shows level 32, so the
        // first test fails.
        if (shown_6bit(image, pixel, c) != best_level(channel_of(colour, c)) || byte >> 3 != channel_of(colour, c))
            return false;
    }
    return true;
}
// Squared distance on the display scale of a pixel from its source colour.
double shown_squared(const pcx_image& image, std::size_t pixel, std::uint16_t colour) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        // Both terms are on the 0 to 255 scale: a 5-bit channel of 16 is 131.61 and level 33 is
        // 133.57, about 1.96 apart.
        const double apart = channel_of(colour, c) * 255.0 / 31 - shown_6bit(image, pixel, c) * 255.0 / 63;
        sum += apart * apart;
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The result

// 256 colours, none of them black, a few pixels each.
words colours_256() {
    words pixels;
    // Colour i is i * 127 + 1, at most 32386, so all 256 are distinct, none is black and bit 15
    // stays clear. Colour i gets 1 + i % 5 pixels, 766 in all.
    for (int i = 0; i < 256; ++i) pixels.insert(pixels.end(), 1 + i % 5, static_cast<std::uint16_t>(i * 127 + 1));
    return pixels;
}

TEST(reduce_command, keeps_size_and_every_pixel_of_a_set_of_256_colours) {
    // With a list only the pictures count: the black padding the cutter
    // never reads takes no entry from them.
    scratch_dir dir;
    const words pixels = colours_256();
    // 766 pixels at width 83 make a strip of 83 x 11 with 147 black pixels after them.
    const strip s{83, pixels};
    // One picture of width 1 covers strip positions 100 to 765; with the required pictures it
    // takes in every pixel except the padding.
    write_set(dir, {{"ALL pict 1 G NO", 1, static_cast<int>(pixels.size()) - 100}});
    write_strip(dir, s);
    run_result run = reduce_in(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The error left is what the display's levels miss of 5-bit channels.
    const std::vector<std::string> out = lgrtest::lines(run.out);
    ASSERT_EQ(out.size(), 3u) << run.out;
    // rfind at position 0 checks only that the line starts with this text, leaving the measured
    // figures after it free.
    EXPECT_EQ(out[0].rfind("tmp.pcx: 83 x " + std::to_string(s.height()) + ", 256 colours (0 transparent), MSE ", 0), 0u)
        << out[0];
    // 26 pictures: the 25 required ones and ALL.
    EXPECT_EQ(out[1].rfind("pictures: 26, mean MSE ", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("as seen: 0.00% of pixels plainly off, most in Q1BODY 0.0% (95th percentile ", 0), 0u) << out[2];
    const pcx_image image = decode_pcx(dir.read("tmp.pcx"));
    EXPECT_EQ(image.width, 83);
    EXPECT_EQ(image.height, s.height());
    for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_TRUE(shows_exactly(image, i, pixels[i])) << "pixel " << i;
}

TEST(reduce_command, without_a_list_the_whole_strip_counts) {
    scratch_dir dir;
    words pixels = colours_256();
    // The last five pixels are colour 255's single pixel and four of colour 254's five, so 255
    // colours remain; the black padding makes the 256th.
    pixels.resize(pixels.size() - 5);  // 255 colours, and black padding
    // 761 pixels fill no full row of 2000, so the strip is 2000 x 2.
    const strip s{2000, pixels};
    write_strip(dir, s);
    run_result run = reduce_in(dir, {"tmp.tga", "out.pcx"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("out.pcx: 2000 x 2, 256 colours (0 transparent), MSE ", 0), 0u) << run.out;
    const std::vector<std::string> out = lgrtest::lines(run.out);
    ASSERT_EQ(out.size(), 2u) << "no pictures line without a list";
    EXPECT_EQ(out[1].rfind("as seen: 0.00% of pixels plainly off, most in tmp.tga 0.0% (95th percentile ", 0), 0u) << out[1];
    const pcx_image image = decode_pcx(dir.read("out.pcx"));
    const words all = s.padded();
    // Here the padding rows must show exactly too, since without a list they are pixels of the
    // picture.
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(shows_exactly(image, i, all[i])) << "pixel " << i;
}

TEST(reduce_command, key_colours_stay_exact_and_no_other_pixel_takes_their_entries) {
    scratch_dir dir;
    // 100 required pixels, then four pictures whose corners hold the keys,
    // and a crowd of colours one step from each key.
    const std::uint16_t keys[] = {rgb15(31, 0, 31), rgb15(10, 20, 10), rgb15(0, 31, 31), rgb15(5, 5, 5)};
    words pixels = busy_pixels(100, 1);
    std::mt19937 random(1);
    // Each call appends one 30 x 30 picture of random colours. The random stream runs on across
    // the four calls, so their order shapes the pixels.
    auto picture = [&](std::uint16_t corner_colour, int corner) {
        words p;
        for (int i = 0; i < 900; ++i) p.push_back(static_cast<std::uint16_t>(random() & 0x7FFF));
        for (int shift : {0, 5, 10}) {
            // One 5-bit step in the channel, taken downward where the channel is already 31 so
            // that it never carries into the next channel. For the first key, blue and red step
            // down and green steps up.
            const int step = ((corner_colour >> shift) & 31) < 31 ? 1 << shift : -(1 << shift);
            // Forty neighbours per channel at i * 7 + 1, + 2 or + 3, up to position 276. Position
            // 29, the TR corner, is among them, so the corner has to be written after.
            for (int i = 0; i < 40; ++i) p[static_cast<std::size_t>(i * 7 + shift / 5 + 1)] = corner_colour + step;
        }
        p[static_cast<std::size_t>(corner)] = corner_colour;
        pixels.insert(pixels.end(), p.begin(), p.end());
    };
    picture(keys[0], 0);    // TL of 30 x 30
    picture(keys[1], 29);   // TR
    picture(keys[2], 870);  // BL
    picture(keys[3], 899);  // BR
    // The palette check below expects the keys at entries 0 to 3 in list order. HOLE, a 0 x 0
    // mask, holds no pixels and adds no key.
    write_set(dir, {{"A pict 1 G TL", 30, 30},
                    {"HOLE mask", 0, 0},
                    {"B pict 1 G TR", 30, 30},
                    {"C text 1 G BL", 30, 30},
                    {"D pict 1 G BR", 30, 30}});
    const strip s{2000, pixels};
    write_strip(dir, s);
    run_result run = reduce_in(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", 256 colours (4 transparent), "), std::string::npos) << run.out;

    pcx_image image = decode_pcx(dir.read("tmp.pcx"));
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(image.palette[static_cast<std::size_t>(3 * k + c)], 4 * best_level(channel_of(keys[k], c))) << "key " << k;
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The index is 4 for a pixel that is none of the keys; a random pixel equal to a key must
        // still map to that key's entry.
        const int key = static_cast<int>(std::find(keys, keys + 4, pixels[i]) - keys);
        if (key < 4) ASSERT_EQ(image.indices[i], key) << "pixel " << i;
        else ASSERT_GE(image.indices[i], 4) << "pixel " << i;
    }
}

TEST(reduce_command, t0_pictures_get_black_at_entry_0) {
    scratch_dir dir;
    // Z covers strip positions 100 to 499, so pixels 150 and 151 lie inside it.
    words pixels = busy_pixels(500, 3);
    pixels[150] = 0;
    // A single red step from black: only the exact black pixel may take entry 0, and this one must
    // not.
    pixels[151] = rgb15(1, 0, 0);
    write_set(dir, {{"Z pict 1 G T0", 20, 20}});
    write_strip(dir, strip{64, pixels});
    run_result run = reduce_in(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    pcx_image image = decode_pcx(dir.read("tmp.pcx"));
    EXPECT_EQ((bytes{image.palette[0], image.palette[1], image.palette[2]}), (bytes{0, 0, 0}));
    EXPECT_EQ(image.indices[150], 0);
    EXPECT_NE(image.indices[151], 0);
}

TEST(reduce_command, same_strip_same_bytes_and_bit_15_ignored) {
    scratch_dir dir;
    words pixels = busy_pixels(30000, 4);
    write_strip(dir, strip{2000, pixels}, "plain.tga");
    // Every third pixel gets bit 15. All three runs must write identical bytes, so the flag may
    // affect neither the palette nor the mapping.
    for (std::size_t i = 0; i < pixels.size(); i += 3) pixels[i] |= 0x8000;
    write_strip(dir, strip{2000, pixels}, "marked.tga");
    ASSERT_EQ(reduce_in(dir, {"plain.tga", "first.pcx"}).status, 0);
    ASSERT_EQ(reduce_in(dir, {"plain.tga", "second.pcx"}).status, 0);
    ASSERT_EQ(reduce_in(dir, {"marked.tga", "marked.pcx"}).status, 0);
    const bytes first = dir.read("first.pcx");
    EXPECT_EQ(first, dir.read("second.pcx"));
    EXPECT_EQ(first, dir.read("marked.pcx"));
}

TEST(reduce_command, summary_figures_match_the_written_file_as_the_game_shows_it) {
    // Three pictures after the required ones: the one of the largest error
    // comes first in the pictures line.
    scratch_dir dir;
    // 20100 pixels: the 100 required ones, then P's 15000 and 2500 each for Q and R, which makes
    // the strip 2000 x 12.
    const words pixels = busy_pixels(20100, 5);
    write_set(dir, {{"P pict 1 G NO", 100, 150}, {"Q text 1 G NO", 50, 50}, {"R pict 1 G NO", 25, 100}});
    write_strip(dir, strip{2000, pixels});
    run_result run = reduce_in(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    pcx_image image = decode_pcx(dir.read("tmp.pcx"));

    struct picture {
        std::string name;
        std::size_t start, size;
        double squared = 0;
    };
    std::vector<picture> pictures;
    // Required picture i covers strip positions 4i to 4i + 3.
    for (int i = 0; i < 25; ++i) pictures.push_back({required_pictures.name[i], 4u * i, 4});
    pictures.push_back({"P", 100, 15000});
    pictures.push_back({"Q", 15100, 2500});
    pictures.push_back({"R", 17600, 2500});
    double squared = 0, largest = 0;
    std::set<int> used;
    // As people see it: each picture's pixels over 5 and its 95th percentile.
    std::size_t off = 0, most = 0;
    std::vector<double> share, p95;
    for (picture& p : pictures) {
        std::vector<double> seen_apart;
        for (std::size_t i = p.start; i < p.start + p.size; ++i) {
            const double pixel = shown_squared(image, i, pixels[i]);
            p.squared += pixel;
            squared += pixel;
            largest = std::max(largest, pixel);
            used.insert(image.indices[i]);
            const unsigned char levels[3] = {static_cast<unsigned char>(shown_6bit(image, i, 0)),
                                             static_cast<unsigned char>(shown_6bit(image, i, 1)),
                                             static_cast<unsigned char>(shown_6bit(image, i, 2))};
            seen_apart.push_back(seen::distance(seen::source_lab(pixels[i]), seen::level_lab(levels)));
        }
        const std::size_t picture_off = static_cast<std::size_t>(std::count_if(
            seen_apart.begin(), seen_apart.end(), [](double d) { return d > seen::plainly_off; }));
        off += picture_off;
        std::sort(seen_apart.begin(), seen_apart.end());
        share.push_back(100.0 * static_cast<double>(picture_off) / static_cast<double>(p.size));
        // The 95th percentile is the ceil(0.95 n)-th smallest value. For n = 4 that is index (380
        // + 99) / 100 - 1 = 3, the largest; for P's 15000 pixels it is index 14249.
        p95.push_back(seen_apart[(95 * p.size + 99) / 100 - 1]);
        if (share.back() > share[most]) most = share.size() - 1;
    }
    char expected[200];
    // Averaged over three channels of the 20100 listed pixels only. The padding rows are left out,
    // and the colour count is the number of entries these pixels use.
    const double mse = squared / (3.0 * static_cast<double>(pixels.size()));
    std::snprintf(expected, sizeof expected,
                  "tmp.pcx: 2000 x 12, %zu colours (0 transparent), MSE %.3f, PSNR %.2f dB, largest error %.2f",
                  used.size(), mse, 10 * std::log10(65025 / mse), std::sqrt(largest));
    const std::vector<std::string> out = lgrtest::lines(run.out);
    ASSERT_EQ(out.size(), 3u) << run.out;
    EXPECT_EQ(out[0], expected);
    std::snprintf(expected, sizeof expected, "as seen: %.2f%% of pixels plainly off, most in %s %.1f%% (95th percentile %.1f)",
                  100.0 * static_cast<double>(off) / static_cast<double>(pixels.size()), pictures[most].name.c_str(),
                  share[most], p95[most]);
    EXPECT_EQ(out[2], expected);

    double mean = 0;
    for (picture& p : pictures) {
        p.squared /= 3.0 * static_cast<double>(p.size);
        // Each picture weighs the same in the mean whatever its size, so a four-pixel required
        // picture counts as much as P.
        mean += p.squared / static_cast<double>(pictures.size());
    }
    // The sort is stable, so pictures of equal MSE stay in list order.
    std::stable_sort(pictures.begin(), pictures.end(), [](const picture& a, const picture& b) { return a.squared > b.squared; });
    // 28 pictures: 25 required plus P, Q and R.
    std::snprintf(expected, sizeof expected, "pictures: 28, mean MSE %.3f, largest MSE: %s %.3f, %s %.3f, %s %.3f", mean,
                  pictures[0].name.c_str(), pictures[0].squared, pictures[1].name.c_str(), pictures[1].squared,
                  pictures[2].name.c_str(), pictures[2].squared);
    EXPECT_EQ(out[1], expected);
}

// ---------------------------------------------------------------------------
// Failures

TEST(reduce_command, failures_stop_with_one_line_and_leave_the_old_file) {
    struct failure_case {
        const char* what;
        std::vector<std::string> args;
        bool too_many_keys;
        const char* message;
    };
    const failure_case cases[] = {
        {"missing strip", {"none.tga"}, false, "lgr: Cannot open TGA file! none.tga\n"},
        {"257 keys", {}, true,
         "lgr: Too many transparent colours for a palette of 256: 257 transparent colours\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        words pixels(100, 0);
        std::vector<listed> rows;
        // 257 one-pixel TL pictures at positions 100 onward, each with its own colour i * 61 + 1
        // (at most 15617): 257 distinct keys for 256 entries.
        for (int i = 0; i < (c.too_many_keys ? 257 : 0); ++i) {
            rows.push_back({"K" + std::to_string(i) + " pict 1 G TL", 1, 1});
            pixels.push_back(static_cast<std::uint16_t>(i * 61 + 1));
        }
        write_set(dir, rows);
        write_strip(dir, strip{50, pixels});
        // An existing three-byte tmp.pcx, which must read back unchanged after each failure.
        dir.write("tmp.pcx", std::string("old"));
        run_result run = reduce_in(dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(dir.read("tmp.pcx"), (bytes{'o', 'l', 'd'}));
    }
}

// ---------------------------------------------------------------------------
// Error diffusion and a given palette

// Two pictures of 40 x 30 after the required ones: a ramp in the first (its
// top-left corner the key), a ramp in the other colours in the second.
words two_ramps(int first_shift) {
    // The 100 required positions stay black. The first picture starts at 100, the second at 1300,
    // and the pixels end at 2500.
    words pixels(100, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pixels.push_back(rgb15((x + first_shift) % 32, y, 31 - y));
    // The first picture's top-left pixel becomes the key (31, 0, 31), whatever the shift.
    pixels[100] = rgb15(31, 0, 31);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pixels.push_back(rgb15(x * 31 / 39, 31 - x * 31 / 39, y));
    return pixels;
}

// A palette of the 27 levels 0, 32 and 63 and black, 6-bit.
std::vector<unsigned char> coarse_palette() {
    // Entries 27 to 255 stay black, as does entry 0, so black appears many times over.
    std::vector<unsigned char> palette(768, 0);
    const unsigned char levels[3] = {0, 32, 63};
    for (int e = 0; e < 27; ++e) {
        // Entry e takes red from e / 9, green from e / 3 % 3 and blue from e % 3. The key (31, 0,
        // 31), at levels 63, 0, 63, lands at entry 2 * 9 + 0 * 3 + 2 = 20.
        palette[3 * e] = levels[e / 9], palette[3 * e + 1] = levels[e / 3 % 3], palette[3 * e + 2] = levels[e % 3];
    }
    return palette;
}

TEST(reduce_command, dithers_each_picture_by_itself_and_keeps_keys_exact) {
    // The second picture comes out the same whatever the first holds: no
    // error flows from one picture into the next, though they share strip
    // rows (each picture's rows are 40 wide, the strip's 2000).
    std::vector<pcx_image> images;
    for (int shift : {0, 11}) {
        scratch_dir dir;
        write_set(dir, {{"A pict 1 G TL", 40, 30}, {"B text 1 G NO", 40, 30}});
        const words pixels = two_ramps(shift);
        write_strip(dir, strip{2000, pixels});
        run_result run = reduce_in(dir, {}, true, coarse_palette());
        ASSERT_EQ(run.status, 0) << run.err;
        images.push_back(decode_pcx(dir.read("tmp.pcx")));
        const pcx_image& image = images.back();
        const int key = image.indices[100];
        EXPECT_EQ(key, 2 * 9 + 2) << "the lowest entry of the key's colour";
        for (std::size_t i = 101; i < pixels.size(); ++i) {
            // In the first picture's top row the key's colour comes back wherever (x + shift) % 32
            // is 31.
            if (pixels[i] == pixels[100]) continue;  // the key's colour elsewhere
            ASSERT_NE(image.indices[i], key) << "pixel " << i;
        }
        // Dithered: a flat ramp row shows more than one entry where plain
        // mapping would show one.
        std::set<int> row_entries(image.indices.begin() + 1300, image.indices.begin() + 1340);
        EXPECT_GT(row_entries.size(), 2u);
    }
    // 1300 to 2500 is the whole second picture; its indices must not depend on the first picture's
    // changed pixels.
    EXPECT_TRUE(std::equal(images[0].indices.begin() + 1300, images[0].indices.begin() + 2500,
                           images[1].indices.begin() + 1300));
    // The first picture's indices do differ, so the equality above is not met trivially.
    EXPECT_FALSE(std::equal(images[0].indices.begin() + 101, images[0].indices.begin() + 1300,
                            images[1].indices.begin() + 101));
}

// The blurred error (seen.h) of a picture of the strip as a PCX file shows
// it, from the file's bytes.
double blurred_in(const pcx_image& image, const words& pixels, std::size_t start, int width, int height) {
    // One blurred_error per picture, fed row by row at the picture's own width from consecutive
    // strip positions.
    seen::blurred_error blurred(width);
    for (int y = 0; y < height; ++y) {
        std::vector<seen::light> shown;
        words row;
        // The empty parentheses set every flag to false, so no pixel here counts as a key.
        std::unique_ptr<bool[]> key(new bool[static_cast<std::size_t>(width)]());
        for (int x = 0; x < width; ++x) {
            const std::size_t i = start + static_cast<std::size_t>(y * width + x);
            const unsigned char levels[3] = {static_cast<unsigned char>(shown_6bit(image, i, 0)),
                                             static_cast<unsigned char>(shown_6bit(image, i, 1)),
                                             static_cast<unsigned char>(shown_6bit(image, i, 2))};
            // The light this pixel shows, from its palette entry taken to 6 bits, is paired with
            // its source colour.
            shown.push_back(seen::level_light(levels));
            row.push_back(pixels[i]);
        }
        blurred.add_row(row.data(), shown.data(), key.get());
    }
    return blurred.finish();
}

TEST(reduce_command, dithers_only_where_it_helps_as_the_eye_sees_it) {
    // With a coarse palette: flat art (a crown and a trunk on a ground, none
    // of whose colours the palette shows well) comes out as without
    // --dither, where diffusing the error everywhere would checker it; a
    // smooth gradient comes out closer to its source as the eye sees it.
    constexpr int width = 60, height = 40;
    words pixels(100, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Crown: the ellipse dx² + 2 dy² < 300 around (30, 14). Trunk: columns 26 to 33 below
            // row 20, outside the crown. Ground everywhere else. Three colours in all.
            const int dx = x - 30, dy = y - 14;
            if (dx * dx + 2 * dy * dy < 300) pixels.push_back(rgb15(5, 20, 7));
            else if (x >= 26 && x < 34 && y > 20) pixels.push_back(rgb15(14, 9, 3));
            else pixels.push_back(rgb15(20, 25, 29));
        }
    }
    // The gradient picture starts at 100 + 60 * 40 = 2500.
    const std::size_t gradient = pixels.size();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(rgb15(x * 31 / (width - 1), 10 + y / 8, 31 - x * 31 / (width - 1)));
    std::vector<pcx_image> images;
    std::vector<std::string> reports;
    for (bool dither : {false, true}) {
        scratch_dir dir;
        write_set(dir, {{"TREE text 1 G NO", width, height}, {"SKY text 1 G NO", width, height}});
        write_strip(dir, strip{2000, pixels});
        run_result run = reduce_in(dir, {}, dither, coarse_palette());
        ASSERT_EQ(run.status, 0) << run.err;
        images.push_back(decode_pcx(dir.read("tmp.pcx")));
        reports.push_back(run.out);
    }
    // From 100 up to the gradient lies the flat picture; with dithering, every index there must
    // match plain mapping.
    EXPECT_TRUE(std::equal(images[0].indices.begin() + 100, images[0].indices.begin() + static_cast<std::ptrdiff_t>(gradient),
                           images[1].indices.begin() + 100))
        << "the flat art as it was";
    const double plain = blurred_in(images[0], pixels, gradient, width, height);
    const double dithered = blurred_in(images[1], pixels, gradient, width, height);
    // Dithering must cut the gradient's blurred error by more than 30 per cent.
    EXPECT_LT(dithered, 0.7 * plain);
    const std::vector<std::string> out = lgrtest::lines(reports[1]);
    ASSERT_EQ(out.size(), 4u) << reports[1];
    // 27 pictures, 25 required plus TREE and SKY, and only one of them is dithered.
    EXPECT_EQ(out[3].rfind("dithered: 1 of 27 pictures, blurred error ", 0), 0u) << out[3];
    EXPECT_EQ(lgrtest::lines(reports[0]).size(), 3u) << "no dithering line without --dither";
}

TEST(reduce_command, takes_a_given_palette_as_it_is) {
    scratch_dir dir;
    write_set(dir, {{"A pict 1 G TL", 40, 30}, {"B text 1 G NO", 40, 30}});
    write_strip(dir, strip{2000, two_ramps(0)});
    const std::vector<unsigned char> palette = coarse_palette();
    run_result run = reduce_in(dir, {}, false, palette);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only A's TL corner gives a key; B is NO.
    EXPECT_NE(run.out.find("(1 transparent)"), std::string::npos) << run.out;
    const pcx_image image = decode_pcx(dir.read("tmp.pcx"));
    // All 768 written bytes are the given 6-bit levels times four, with nothing reordered or
    // changed.
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(image.palette[i], 4 * palette[i]) << "byte " << i;
}

TEST(reduce_command, refuses_a_given_palette_that_lacks_a_pictures_key) {
    struct refusal {
        const char* what;
        std::vector<listed> rows;
        std::uint16_t corner;
        bool black_at_0;
        const char* message;
    };
    const refusal cases[] = {
        {"a corner's colour", {{"A pict 1 G TL", 40, 30}, {"B text 1 G NO", 40, 30}}, rgb15(3, 31, 31), true,
         "lgr: A: its transparent colour (RGB 24 248 248) has no entry in the palette of given.pcx\n"},
        {"black for T0", {{"B text 1 G NO", 40, 30}, {"Z pict 1 G T0", 40, 30}}, rgb15(31, 0, 31), false,
         "lgr: Z is T0, but entry 0 of the palette of given.pcx is not black\n"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_set(dir, c.rows);
        words pixels = two_ramps(0);
        pixels[100] = c.corner;
        write_strip(dir, strip{2000, pixels});
        std::vector<unsigned char> palette = coarse_palette();
        // Blue level 1 makes entry 0 not black, while the key (31, 0, 31) still finds entry 20, so
        // only the T0 check fails.
        if (!c.black_at_0) palette[2] = 1;
        dir.write("tmp.pcx", std::string("old"));
        run_result run = reduce_in(dir, {}, false, palette);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(dir.read("tmp.pcx"), (bytes{'o', 'l', 'd'}));
    }
}

// ---------------------------------------------------------------------------
// Independent decoders

const char* const convert = "/usr/bin/convert";
const char* const python = "/usr/bin/python3";

// words is the argument vector, program path first, run with the scratch directory as the working
// directory.
run_result run_tool(const scratch_dir& dir, std::vector<std::string> words) {
    return lgrtest::run_command(dir.path(), std::move(words));
}

// A PCX file to its palette indices and its 768 palette bytes: source out
const char* const pillow_indices = R"(
import sys
from PIL import Image
picture = Image.open(sys.argv[1])
assert picture.mode == 'P', picture.mode
palette = picture.getpalette()[:768]
open(sys.argv[2], 'wb').write(bytes(palette) + picture.tobytes())
)";

TEST(reduce_command, writes_a_file_that_pillow_and_imagemagick_read_alike) {
    scratch_dir dir;
    // Both tools are optional: the test is skipped, not failed, when Python lacks Pillow or
    // convert is absent.
    if (access(python, X_OK) != 0 || run_tool(dir, {python, "-c", "import PIL.Image"}).status != 0)
        GTEST_SKIP() << "Pillow is not installed for " << python;
    if (access(convert, X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed (" << convert << ")";
    // An odd width, long runs and lone pixels of every index.
    words pixels = busy_pixels(4000, 6);
    // 1500 pixels of one colour make runs longer than 63, the most one PCX run can hold, so they
    // must be split. 4000 pixels at width 333 give a 333 x 14 strip.
    for (std::size_t i = 0; i < 1500; ++i) pixels[i] = rgb15(3, 9, 27);
    write_strip(dir, strip{333, pixels});
    ASSERT_EQ(reduce_in(dir).status, 0);
    const pcx_image ours = decode_pcx(dir.read("tmp.pcx"));

    ASSERT_EQ(run_tool(dir, {python, "-c", pillow_indices, "tmp.pcx", "pillow.bin"}).status, 0);
    const bytes pillow = dir.read("pillow.bin");
    // Pillow's first 768 bytes must equal our 8-bit palette, and the rest our indices, padding
    // rows included.
    EXPECT_EQ(bytes(pillow.begin(), pillow.begin() + 768), ours.palette);
    EXPECT_EQ(bytes(pillow.begin() + 768, pillow.end()), ours.indices);

    // convert writes raw 8-bit RGB triples with no header; each must equal the palette entry our
    // index for that pixel selects.
    run_result magick = run_tool(dir, {convert, "tmp.pcx", "-depth", "8", "rgb:magick.rgb"});
    ASSERT_EQ(magick.status, 0) << magick.err;
    const bytes rgb = dir.read("magick.rgb");
    ASSERT_EQ(rgb.size(), 3 * ours.indices.size());
    for (std::size_t i = 0; i < ours.indices.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(rgb[3 * i + c], ours.palette[3 * ours.indices[i] + c]);
    }
}

}  // namespace
