// "lgr reduce" from end to end: strips written as TGA files, the PCX file it
// writes read back byte by byte and by Pillow and ImageMagick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "piclist.h"
#include "reduce.h"
#include "reduce_command.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using lgrtest::run_result;
using lgrtest::scratch_dir;
using words = std::vector<std::uint16_t>;

constexpr std::uint16_t rgb15(int r, int g, int b) { return static_cast<std::uint16_t>((r << 10) | (g << 5) | b); }

// ---------------------------------------------------------------------------
// Fixtures

// A 16-bit TGA file, top row first.
bytes tga16(int width, int height, const words& pixels) {
    bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    lgrtest::append_le16(file, static_cast<unsigned>(width));
    lgrtest::append_le16(file, static_cast<unsigned>(height));
    file.push_back(16);
    file.push_back(0x20);
    for (std::uint16_t p : pixels) lgrtest::append_le16(file, p);
    return file;
}

// A strip of the given width: the pixels, then black padding to the end of
// the next row but one, as the merger lays it out.
struct strip {
    int width;
    words pixels;
    int height() const { return static_cast<int>(pixels.size()) / width + 2; }
    words padded() const {
        words all = pixels;
        all.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height()), 0);
        return all;
    }
};

void write_strip(const scratch_dir& dir, const strip& s, const std::string& name = "tmp.tga") {
    dir.write(name, tga16(s.width, s.height(), s.padded()));
}

// A graphics set: the required pictures 2 x 2 (stream positions 0 to 99),
// then the listed ones, whose TGA headers are all the walk reads.
struct listed {
    std::string line;
    int width, height;
};
void write_set(const scratch_dir& dir, const std::vector<listed>& rows) {
    for (int i = 0; i < required_pictures.count; ++i) {
        dir.write(std::string(required_pictures.name[i]) + ".tga", tga16(2, 2, words(4, 0)));
    }
    std::string list;
    for (const listed& row : rows) {
        list += row.line + "\n";
        std::string name = row.line.substr(0, row.line.find(' '));
        dir.write(name + ".tga", tga16(row.width, row.height, {}));
    }
    dir.write("pictures.lst", list);
}

// Smooth ramps and noise: thousands of colours.
words busy_pixels(int count, unsigned seed) {
    std::mt19937 random(seed);
    words pixels;
    for (int i = 0; i < count; ++i) {
        int x = i % 97, y = i / 97;
        int noise = static_cast<int>(random() % 4);
        pixels.push_back(rgb15(x / 4 % 32, (y / 2 + noise) % 32, (x + y) / 6 % 32));
    }
    return pixels;
}

run_result reduce_in(const scratch_dir& dir, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "reduce");
    return lgrtest::run_in_child(dir.path(), [&] {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::exit(reduce_command(static_cast<int>(args.size()), argv.data()));
    });
}

// ---------------------------------------------------------------------------
// Reading the PCX file back, by the layout the cutter reads.

struct pcx_image {
    int width = 0, height = 0;
    std::vector<unsigned char> indices;
    std::vector<unsigned char> palette;  // 768 bytes, 8-bit scale
};

pcx_image decode_pcx(const bytes& file) {
    pcx_image image;
    EXPECT_GE(file.size(), 128u + 769u);
    EXPECT_EQ((bytes{file[0], file[1], file[2], file[3], file[65]}), (bytes{10, 5, 1, 8, 1}));
    image.width = (file[8] | file[9] << 8) + 1;
    image.height = (file[10] | file[11] << 8) + 1;
    EXPECT_EQ(file[66] | file[67] << 8, image.width);
    std::size_t at = 128;
    for (int y = 0; y < image.height; ++y) {
        int column = 0;
        while (column < image.width && at < file.size()) {
            unsigned char b = file[at++];
            int count = 1;
            if (b >= 0xC0) count = b & 0x3F, b = file[at++];
            EXPECT_LE(column + count, image.width) << "a run goes on into the next row";
            image.indices.insert(image.indices.end(), static_cast<std::size_t>(count), b);
            column += count;
        }
    }
    EXPECT_EQ(at + 769, file.size());
    EXPECT_EQ(file[at], 12);
    image.palette.assign(file.end() - 768, file.end());
    return image;
}

// The 5-bit colour a pixel of the PCX file shows once the cutter has taken
// the palette to 6 bits, in the form of an exact source colour when it is one.
int shown_6bit(const pcx_image& image, std::size_t pixel, int channel) {
    return image.palette[3 * image.indices[pixel] + static_cast<std::size_t>(channel)] / 4;
}
bool shows_exactly(const pcx_image& image, std::size_t pixel, std::uint16_t colour) {
    const int source[3] = {(colour >> 10) & 31, (colour >> 5) & 31, colour & 31};
    for (int c = 0; c < 3; ++c) {
        if (shown_6bit(image, pixel, c) != 2 * source[c]) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The result

// 256 colours, none of them black, a few pixels each.
words colours_256() {
    words pixels;
    for (int i = 0; i < 256; ++i) pixels.insert(pixels.end(), 1 + i % 5, static_cast<std::uint16_t>(i * 127 + 1));
    return pixels;
}

TEST(reduce_command, keeps_size_and_every_pixel_of_a_set_of_256_colours) {
    // With a list only the pictures count: the black padding the cutter
    // never reads takes no entry from them.
    scratch_dir dir;
    const words pixels = colours_256();
    const strip s{83, pixels};
    write_set(dir, {{"ALL pict 1 G NO", 1, static_cast<int>(pixels.size()) - 100}});
    write_strip(dir, s);
    run_result run = reduce_in(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "tmp.pcx: 83 x " + std::to_string(s.height()) +
                           ", 256 colours (0 transparent), MSE 0.000, PSNR inf dB, largest error 0.00\n");
    const pcx_image image = decode_pcx(dir.read("tmp.pcx"));
    EXPECT_EQ(image.width, 83);
    EXPECT_EQ(image.height, s.height());
    for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_TRUE(shows_exactly(image, i, pixels[i])) << "pixel " << i;
}

TEST(reduce_command, without_a_list_the_whole_strip_counts) {
    scratch_dir dir;
    words pixels = colours_256();
    pixels.resize(pixels.size() - 5);  // 255 colours, and black padding
    const strip s{2000, pixels};
    write_strip(dir, s);
    run_result run = reduce_in(dir, {"tmp.tga", "out.pcx"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "out.pcx: 2000 x 2, 256 colours (0 transparent), MSE 0.000, PSNR inf dB, largest error 0.00\n");
    const pcx_image image = decode_pcx(dir.read("out.pcx"));
    const words all = s.padded();
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(shows_exactly(image, i, all[i])) << "pixel " << i;
}

TEST(reduce_command, key_colours_stay_exact_and_no_other_pixel_takes_their_entries) {
    scratch_dir dir;
    // 100 required pixels, then four pictures whose corners hold the keys,
    // and a crowd of colours one step from each key.
    const std::uint16_t keys[] = {rgb15(31, 0, 31), rgb15(10, 20, 10), rgb15(0, 31, 31), rgb15(5, 5, 5)};
    words pixels = busy_pixels(100, 1);
    std::mt19937 random(1);
    auto picture = [&](std::uint16_t corner_colour, int corner) {
        words p;
        for (int i = 0; i < 900; ++i) p.push_back(static_cast<std::uint16_t>(random() & 0x7FFF));
        for (int shift : {0, 5, 10}) {
            const int step = ((corner_colour >> shift) & 31) < 31 ? 1 << shift : -(1 << shift);
            for (int i = 0; i < 40; ++i) p[static_cast<std::size_t>(i * 7 + shift / 5 + 1)] = corner_colour + step;
        }
        p[static_cast<std::size_t>(corner)] = corner_colour;
        pixels.insert(pixels.end(), p.begin(), p.end());
    };
    picture(keys[0], 0);    // TL of 30 x 30
    picture(keys[1], 29);   // TR
    picture(keys[2], 870);  // BL
    picture(keys[3], 899);  // BR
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
        for (int c = 0; c < 3; ++c) {
            const int source[3] = {(keys[k] >> 10) & 31, (keys[k] >> 5) & 31, keys[k] & 31};
            EXPECT_EQ(image.palette[static_cast<std::size_t>(3 * k + c)], 8 * source[c]) << "key " << k;
        }
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int key = static_cast<int>(std::find(keys, keys + 4, pixels[i]) - keys);
        if (key < 4) ASSERT_EQ(image.indices[i], key) << "pixel " << i;
        else ASSERT_GE(image.indices[i], 4) << "pixel " << i;
    }
}

TEST(reduce_command, t0_pictures_get_black_at_entry_0) {
    scratch_dir dir;
    words pixels = busy_pixels(500, 3);
    pixels[150] = 0;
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
    for (std::size_t i = 0; i < pixels.size(); i += 3) pixels[i] |= 0x8000;
    write_strip(dir, strip{2000, pixels}, "marked.tga");
    ASSERT_EQ(reduce_in(dir, {"plain.tga", "first.pcx"}).status, 0);
    ASSERT_EQ(reduce_in(dir, {"plain.tga", "second.pcx"}).status, 0);
    ASSERT_EQ(reduce_in(dir, {"marked.tga", "marked.pcx"}).status, 0);
    const bytes first = dir.read("first.pcx");
    EXPECT_EQ(first, dir.read("second.pcx"));
    EXPECT_EQ(first, dir.read("marked.pcx"));
}

TEST(reduce_command, summary_figures_match_the_written_file) {
    scratch_dir dir;
    const words pixels = busy_pixels(20000, 5);
    write_set(dir, {{"P pict 1 G NO", 100, 199}});
    write_strip(dir, strip{2000, pixels});
    run_result run = reduce_in(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    pcx_image image = decode_pcx(dir.read("tmp.pcx"));
    // The error of the file as the game sees it (palette kept to 6 bits).
    double squared = 0, largest = 0;
    std::set<int> used;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int source[3] = {(pixels[i] >> 10) & 31, (pixels[i] >> 5) & 31, pixels[i] & 31};
        double pixel = 0;
        for (int c = 0; c < 3; ++c) {
            double apart = 8 * source[c] - 4 * shown_6bit(image, i, c);
            pixel += apart * apart;
        }
        squared += pixel;
        largest = std::max(largest, pixel);
        used.insert(image.indices[i]);
    }
    char expected[200];
    double mse = squared / (3.0 * static_cast<double>(pixels.size()));
    std::snprintf(expected, sizeof expected,
                  "tmp.pcx: 2000 x 12, %zu colours (0 transparent), MSE %.3f, PSNR %.2f dB, largest error %.2f\n",
                  used.size(), mse, 10 * std::log10(65025 / mse), std::sqrt(largest));
    EXPECT_EQ(run.out, expected);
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
        {"too many words", {"tmp.tga", "tmp.pcx", "more"}, false, "lgr: Usage: lgr reduce [IN.tga] [OUT.pcx]\n"},
        {"257 keys", {}, true,
         "lgr: Too many transparent colours for a palette of 256: 257 transparent colours\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        words pixels(100, 0);
        std::vector<listed> rows;
        for (int i = 0; i < (c.too_many_keys ? 257 : 0); ++i) {
            rows.push_back({"K" + std::to_string(i) + " pict 1 G TL", 1, 1});
            pixels.push_back(static_cast<std::uint16_t>(i * 61 + 1));
        }
        write_set(dir, rows);
        write_strip(dir, strip{50, pixels});
        dir.write("tmp.pcx", std::string("old"));
        run_result run = reduce_in(dir, c.args);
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
    if (access(python, X_OK) != 0 || run_tool(dir, {python, "-c", "import PIL.Image"}).status != 0)
        GTEST_SKIP() << "Pillow is not installed for " << python;
    if (access(convert, X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed (" << convert << ")";
    // An odd width, long runs and lone pixels of every index.
    words pixels = busy_pixels(4000, 6);
    for (std::size_t i = 0; i < 1500; ++i) pixels[i] = rgb15(3, 9, 27);
    write_strip(dir, strip{333, pixels});
    ASSERT_EQ(reduce_in(dir).status, 0);
    const pcx_image ours = decode_pcx(dir.read("tmp.pcx"));

    ASSERT_EQ(run_tool(dir, {python, "-c", pillow_indices, "tmp.pcx", "pillow.bin"}).status, 0);
    const bytes pillow = dir.read("pillow.bin");
    EXPECT_EQ(bytes(pillow.begin(), pillow.begin() + 768), ours.palette);
    EXPECT_EQ(bytes(pillow.begin() + 768, pillow.end()), ours.indices);

    run_result magick = run_tool(dir, {convert, "tmp.pcx", "-depth", "8", "rgb:magick.rgb"});
    ASSERT_EQ(magick.status, 0) << magick.err;
    const bytes rgb = dir.read("magick.rgb");
    ASSERT_EQ(rgb.size(), 3 * ours.indices.size());
    for (std::size_t i = 0; i < ours.indices.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(rgb[3 * i + c], ours.palette[3 * ours.indices[i] + c]);
    }
}

}  // namespace
