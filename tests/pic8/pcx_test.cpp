// Reading PCX rows as other writers lay them out, and reading back what the
// writer wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "pcx_file.h"
#include "pcx_fixture.h"
#include "pic8.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using lgrtest::lines;
using lgrtest::scratch_dir;
using pcxtest::pcx_header;

struct load_case {
    const char* what;
    pcx_header header;
    bytes rows;
    int width, height;
    bytes pixels;
};

void PrintTo(const load_case& c, std::ostream* out) { *out << c.what; }

pcx_header window(int xmin, int ymin, int xmax, int ymax, int bytes_per_line) {
    pcx_header header;
    header.xmin = xmin;
    header.ymin = ymin;
    header.xmax = xmax;
    header.ymax = ymax;
    header.bytes_per_line = bytes_per_line;
    return header;
}

// Loads a file in-process and returns its pixels, row by row.
bytes load(const scratch_dir& dir, const bytes& file, int* width, int* height) {
    dir.write("in.pcx", file);
    std::FILE* in = std::fopen((dir / "in.pcx").c_str(), "rb");
    pic8 picture("in.pcx", in);
    std::fclose(in);
    *width = picture.xsize();
    *height = picture.ysize();
    bytes pixels;
    for (int y = 0; y < picture.ysize(); ++y) {
        for (int x = 0; x < picture.xsize(); ++x) pixels.push_back(picture.gpixel(x, y));
    }
    return pixels;
}

class pcx_load : public ::testing::TestWithParam<load_case> {};

TEST_P(pcx_load, decodes_rows) {
    const load_case& c = GetParam();
    scratch_dir dir;
    int width = 0, height = 0;
    bytes pixels = load(dir, pcxtest::pcx_file(c.header, c.rows, pcxtest::test_palette()), &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(pixels, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    layouts, pcx_load,
    ::testing::Values(
        // The window gives the size; the first decoded pixel is column 0.
        load_case{"window_at_10_5", window(10, 5, 19, 6, 10),
                  {0xCA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xC9, 0xC8},
                  10, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200, 200}},
        load_case{"negative_window", window(-3, -1, -1, -1, 3), {0xC3, 0x2A}, 3, 1, {42, 42, 42}},
        // Columns beyond the width are read and dropped.
        load_case{"line_longer_than_width", window(0, 0, 2, 1, 4), {0x01, 0x02, 0x03, 0x04, 0xC4, 0x05}, 3, 2,
                  {1, 2, 3, 5, 5, 5}},
        // A run is finished past the line's end; the next row starts with the next packet.
        load_case{"run_past_the_line", window(0, 0, 2, 1, 3), {0xC5, 0x09, 0x01, 0x02, 0x03}, 3, 2,
                  {9, 9, 9, 1, 2, 3}},
        // Count 0 consumes its value byte and writes nothing.
        load_case{"count_zero", window(0, 0, 2, 0, 3), {0xC0, 0x07, 0x01, 0xC0, 0xC0, 0x02, 0x03}, 3, 1, {1, 2, 3}},
        // A run of 63 and single bytes up to BF.
        load_case{"longest_run_and_single_bytes", window(0, 0, 64, 0, 65), {0xFF, 0xBF, 0xBF, 0x00}, 65, 1,
                  [] {
                      bytes row(63, 0xBF);
                      row.insert(row.end(), {0xBF, 0x00});
                      return row;
                  }()},
        // Bytes per line of 0: every row reads exactly one packet.
        load_case{"no_bytes_per_line", window(0, 0, 1, 1, 0), {0xC2, 0x05, 0x06}, 2, 2, {5, 5, 6, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(pcx_load, short_header_is_refused) {
    scratch_dir dir;
    dir.write("message.inf", "");
    dir.write("in.pcx", bytes(127, 10));
    auto result = lgrtest::run_in_child(dir.path(), [] {
        std::FILE* in = std::fopen("in.pcx", "rb");
        pic8 picture("in.pcx", in);
    });
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{"message.inf accessed", "", "Nem olvas PCX file-bol!: ",
                                                           "in.pcx", "Press a key!"}));
    EXPECT_EQ(result.status, 1);
}

TEST(pcx_save, reads_back_unchanged) {
    std::mt19937 random(4);
    for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {37, 5}, {130, 3}, {2001, 2}}) {
        pic8 picture(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width;) {
                // Runs of every length, values on both sides of 64 and 192.
                const int run = static_cast<int>(random() % 70) + 1;
                const auto value = static_cast<unsigned char>(random() % 4 == 0 ? 192 + random() % 64 : random() % 256);
                for (int i = 0; i < run && x < width; ++i, ++x) picture.ppixel(x, y, value);
            }
        }
        scratch_dir dir;
        unsigned char palette[768];
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>(i % 64);
        const std::string name = (dir / "out.pcx").string();
        ASSERT_EQ(picture.save(name.c_str(), palette), 1);

        int read_width = 0, read_height = 0;
        bytes pixels = load(dir, dir.read("out.pcx"), &read_width, &read_height);
        ASSERT_EQ(read_width, width);
        ASSERT_EQ(read_height, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x)], picture.gpixel(x, y)) << x << "," << y;
        }
        unsigned char read_palette[1000];
        pcxpalette(name.c_str(), read_palette);
        EXPECT_TRUE(std::equal(palette, palette + 768, read_palette)) << width;
    }
}

// A file several times larger than the writer's and the reader's buffers:
// what the writer puts across their edges must come out whole.
TEST(pcx_save, files_larger_than_the_buffers) {
    std::mt19937 random(9);
    constexpr int width = 999, height = 170;
    pic8 picture(width, height);
    for (int y = 0; y < height; ++y) {
        // Mostly lone pixels from 64 up (two bytes each), some short runs.
        for (int x = 0; x < width; ++x) {
            const bool repeat = x > 0 && random() % 5 == 0;
            picture.ppixel(x, y, repeat ? picture.gpixel(x - 1, y) : static_cast<unsigned char>(random() % 256));
        }
    }
    scratch_dir dir;
    const std::string name = (dir / "big.pcx").string();
    unsigned char palette[768] = {};
    picture.save(name.c_str(), palette);
    const bytes file = dir.read("big.pcx");
    ASSERT_GT(file.size(), 3u * 65536);

    const pcxtest::decoded_pcx decoded = pcxtest::decode_pcx(file);
    int read_width = 0, read_height = 0;
    const bytes read = load(dir, file, &read_width, &read_height);
    ASSERT_EQ(decoded.pixels.size(), static_cast<std::size_t>(width) * height);
    ASSERT_EQ(read, decoded.pixels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(decoded.pixels[static_cast<std::size_t>(y) * width + x], picture.gpixel(x, y)) << x << "," << y;
    }
}

}  // namespace
