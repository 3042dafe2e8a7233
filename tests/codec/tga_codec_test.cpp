// The TGA reader and writer over bytes in memory: every status of the
// reader, from a small file that shows it, in this process (no status ends
// it); the writer's forms read back by the reader and by Pillow.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pic15.h"
#include "tga.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;

// A header; pixels follow.
bytes header(int type, int width, int height, int depth, int descriptor = 0x20, int id_length = 0,
             int colormap_entries = 0) {
    // These are the eighteen header bytes in TGA order: id length, a colour map type set only when
    // there are entries, image type, a zero first map index, the entry count, 24-bit entries, a
    // zero origin, then width and height low byte first, depth and descriptor. The default 0x20 is
    // bit 5, the top-first row order.
    bytes out = {static_cast<unsigned char>(id_length), static_cast<unsigned char>(colormap_entries ? 1 : 0),
                 static_cast<unsigned char>(type), 0, 0};
    lgrtest::append_le16(out, static_cast<unsigned>(colormap_entries));
    out.push_back(colormap_entries ? 24 : 0);
    lgrtest::append_le32(out, 0);
    lgrtest::append_le16(out, static_cast<unsigned>(width));
    lgrtest::append_le16(out, static_cast<unsigned>(height));
    out.push_back(static_cast<unsigned char>(depth));
    out.push_back(static_cast<unsigned char>(descriptor));
    // The id and 3 bytes for each map entry are filled with 0x77, so header(2, 1, 1, 24, 0x20, 5,
    // 2) puts its pixels at byte 18 + 5 + 6 = 29.
    out.resize(out.size() + static_cast<std::size_t>(id_length) + 3u * static_cast<unsigned>(colormap_entries), 0x77);
    return out;
}

bytes with(bytes head, const bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

struct status_case {
    const char* what;
    bytes file;
    tga_status status;
};

void PrintTo(const status_case& c, std::ostream* out) { *out << c.what; }

class tga_read : public ::testing::TestWithParam<status_case> {};

// Packet headers in the cases follow TGA: the high bit marks a run and the low 7 bits hold the
// count less one. So 0x01 is a raw packet of two 16-bit pixels, 4 bytes, of which only 3 come
// (words_cut_short), and in a one-pixel row it overruns even with all 4 bytes present. 0x82 is a
// run of three in a row of two (packet_past_row).
TEST_P(tga_read, names_what_it_met) {
    const status_case& c = GetParam();
    pic15 picture;
    EXPECT_EQ(read_tga(c.file, picture), c.status);
}

// Statuses in the order the reader meets them: a file that breaks two rules
// gets the first.
INSTANTIATE_TEST_SUITE_P(
    files, tga_read,
    ::testing::Values(
        status_case{"ok", with(header(2, 2, 1, 16), {1, 2, 3, 4}), tga_status::ok},
        status_case{"colour_map_and_id_skipped", with(header(2, 1, 1, 24, 0x20, 5, 2), {1, 2, 3}), tga_status::ok},
        status_case{"header_cut_short", bytes(17, 0), tga_status::header_cut_short},
        status_case{"no_image", header(0, 1, 1, 16), tga_status::no_image},
        status_case{"colour_mapped", header(1, 1, 1, 8), tga_status::colour_mapped},
        status_case{"grey", header(3, 1, 1, 8), tga_status::grey},
        status_case{"rle_colour_mapped", header(9, 1, 1, 8), tga_status::rle_colour_mapped},
        status_case{"rle_grey", header(11, 1, 1, 8), tga_status::rle_grey},
        status_case{"not_a_tga_at_all", header(0x50, 1, 1, 16), tga_status::unknown_type},
        status_case{"depth_8", header(2, 1, 1, 8), tga_status::unsupported_depth},
        status_case{"depth_1_run_length", header(10, 1, 1, 1), tga_status::unsupported_depth},
        status_case{"type_before_depth", header(3, 1, 1, 1), tga_status::grey},
        status_case{"width_0", header(2, 0, 5, 16), tga_status::empty},
        status_case{"height_0", header(10, 5, 0, 24), tga_status::empty},
        status_case{"wider_than_a_block", header(2, 28673, 1, 16), tga_status::too_wide},
        status_case{"raw_words_cut_short", with(header(2, 2, 2, 15), {1, 2, 3, 4, 5}), tga_status::words_cut_short},
        status_case{"raw_packet_of_words_cut_short", with(header(10, 2, 1, 16), {0x01, 1, 2, 3}),
                    tga_status::words_cut_short},
        status_case{"raw_pixel_cut_short", with(header(2, 2, 1, 24), {1, 2, 3, 4, 5}), tga_status::pixels_cut_short},
        status_case{"run_pixel_cut_short", with(header(10, 2, 1, 16), {0x81, 1}), tga_status::pixels_cut_short},
        status_case{"packet_header_missing", with(header(10, 2, 2, 16), {0x81, 1, 2}), tga_status::pixels_cut_short},
        status_case{"run_past_the_row", with(header(10, 2, 1, 32), {0x82, 1, 2, 3, 4}), tga_status::packet_past_row},
        status_case{"raw_packet_past_the_row", with(header(10, 1, 1, 16), {0x01, 1, 2, 3, 4}),
                    tga_status::packet_past_row}),
    [](const auto& info) { return std::string(info.param.what); });

// As for PCX, the enum is counted as integers from header_cut_short to packet_past_row. The texts
// are the program's own and are compared as they stand.
TEST(tga_read, every_refusal_has_the_programs_message) {
    EXPECT_EQ(tga_status_text(tga_status::ok), nullptr);
    for (int s = static_cast<int>(tga_status::header_cut_short); s <= static_cast<int>(tga_status::packet_past_row); ++s)
        EXPECT_NE(tga_status_text(static_cast<tga_status>(s)), nullptr) << s;
    EXPECT_STREQ(tga_status_text(tga_status::rle_grey), "Not supported tga format!");
    EXPECT_STREQ(tga_status_text(tga_status::words_cut_short), "pic15::tgabeolvas-ban nem olvas sort!");
}

// A checker names the form of a file whose image type is refused.
TEST(tga_read, names_the_refused_forms) {
    // Only the five refused image types have a form name; unknown_type, a bad depth and a short
    // file all give null.
    EXPECT_STREQ(tga_refused_form(tga_status::colour_mapped), "colour-mapped");
    EXPECT_STREQ(tga_refused_form(tga_status::grey), "grey");
    EXPECT_STREQ(tga_refused_form(tga_status::rle_colour_mapped), "run-length colour-mapped");
    EXPECT_STREQ(tga_refused_form(tga_status::rle_grey), "run-length grey");
    EXPECT_STREQ(tga_refused_form(tga_status::no_image), "pixel-less");
    for (tga_status other : {tga_status::ok, tga_status::unknown_type, tga_status::unsupported_depth,
                             tga_status::words_cut_short})
        EXPECT_EQ(tga_refused_form(other), nullptr);
}

// The alpha bytes of 32-bit pixels, raw and in both kinds of packet, are
// gathered when asked, into rows that share one row of storage.
TEST(tga_read, gathers_the_alpha_bytes_of_32_bit_pixels) {
    struct alpha_case {
        const char* what;
        bytes file;
        int least, greatest;
    };
    // Least and greatest of the alpha bytes: raw has 255, 255, 0 and 200, so 0 and 255. At 24 bits
    // no alpha byte is met and the range keeps 255 and 0, least above greatest, so varies() is
    // false.
    const alpha_case cases[] = {
        {"raw", with(header(2, 2, 2, 32), {0, 0, 0, 255, 1, 1, 1, 255, 2, 2, 2, 0, 3, 3, 3, 200}), 0, 255},
        {"raw_packet", with(header(10, 2, 1, 32), {0x01, 0, 0, 0, 7, 1, 1, 1, 9}), 7, 9},
        {"run_packet", with(header(10, 3, 1, 32), {0x82, 5, 5, 5, 128}), 128, 128},
        {"opaque", with(header(2, 1, 2, 32), {0, 0, 0, 255, 9, 9, 9, 255}), 255, 255},
        {"no_alpha_at_24_bits", with(header(2, 1, 1, 24), {0, 0, 0}), 255, 0}};
    for (const alpha_case& c : cases) {
        SCOPED_TRACE(c.what);
        // One source feeds both calls in turn; tga_read_pixels goes on from wherever
        // tga_read_header left it.
        byte_source in(c.file);
        tga_header h;
        ASSERT_EQ(tga_read_header(in, h), tga_status::ok);
        std::vector<std::uint16_t> row(h.width);
        // Every row pointer is the same vector, so each row overwrites the last one. Only the
        // alpha range is checked, and this needs h.width words of storage, not width times height.
        const std::vector<std::uint16_t*> rows(h.height, row.data());
        tga_alpha_range alpha;
        ASSERT_EQ(tga_read_pixels(in, h, rows.data(), &alpha), tga_status::ok);
        EXPECT_EQ(alpha.least, c.least);
        EXPECT_EQ(alpha.greatest, c.greatest);
        EXPECT_EQ(alpha.varies(), c.least < c.greatest);
    }
}

// Type 77 and depth 0 would be refused by the reader, yet the size comes back, because only bytes
// 12 to 15 are read. 0xFFFF comes back as 65535, and 15 bytes are too few.
TEST(tga_size, reads_bytes_12_to_15_of_at_least_16) {
    bytes start = header(77, 0x1234, 0xFFFF, 0);
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(tga_size(std::span(start).first(16), width, height));
    EXPECT_EQ(width, 0x1234);
    EXPECT_EQ(height, 0xFFFF);
    EXPECT_FALSE(tga_size(std::span(start).first(15), width, height));
}

// Words of every channel value, flat stretches for run packets, runs longer
// than a packet, and bit 15 on some.
std::vector<std::uint16_t> pattern(int width, int height) {
    // Rows 0, 3 and 6 and the columns 0-4, 10-14 and so on are flat at 0x1234 + y. Bit 15 is set
    // in every seventh column, so x = 0, y = 1 gives 0x1235 | 0x8000 = 0x9235.
    std::vector<std::uint16_t> words;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool flat = y % 3 == 0 || (x / 5) % 2 == 0;
            const auto word = static_cast<std::uint16_t>(flat ? 0x1234 + y : (x * 977 + y * 31) ^ (x << 11));
            words.push_back(static_cast<std::uint16_t>(word | (x % 7 == 0 ? 0x8000 : 0)));
        }
    }
    return words;
}

// A packet holds at most 128 pixels, so a row of 300 needs three packets.
constexpr int width = 300;  // rows longer than two packets
constexpr int height = 7;

struct form_case {
    tga_form form;
    const char* name;
    bool keeps_bit_15;
};
// Only the 16-bit forms keep bit 15 through writing and reading; the other forms are compared
// under the mask 0x7FFF.
const form_case forms[] = {{tga_form::raw16, "raw16", true}, {tga_form::rle16, "rle16", true},
                           {tga_form::raw24, "raw24", false}, {tga_form::rle24, "rle24", false},
                           {tga_form::raw32, "raw32", false}, {tga_form::rle32, "rle32", false}};

// Six forms in both row orders make twelve files, each compared word by word.
TEST(tga_write, every_form_reads_back) {
    const std::vector<std::uint16_t> words = pattern(width, height);
    for (const form_case& f : forms) {
        for (bool top_first : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (top_first ? " top first" : " bottom first"));
            const bytes file = tga_file(words, width, height, f.form, top_first);
            pic15 picture;
            ASSERT_EQ(read_tga(file, picture), tga_status::ok);
            ASSERT_EQ(picture.xsize(), width);
            ASSERT_EQ(picture.ysize(), height);
            const std::uint16_t mask = f.keeps_bit_15 ? 0xFFFF : 0x7FFF;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(picture.gpixel(x, y), words[static_cast<std::size_t>(y * width + x)] & mask) << x << ", " << y;
        }
    }
}

TEST(tga_write, run_length_rows_are_shorter_than_raw_ones) {
    const std::vector<std::uint16_t> flat(static_cast<std::size_t>(width) * height, 0x0421);
    // Raw 16-bit is the 18-byte header plus two bytes a pixel: 18 + 2 * 300 * 7 = 4218. The
    // run-length file below is 18 + 9 * 7 = 81, so nothing follows the pixels in either form.
    EXPECT_EQ(tga_file(flat, width, height, tga_form::raw16, true).size(), 18u + 2u * width * height);
    // 300 equal pixels a row: runs of 128, 128 and 44, one word each.
    EXPECT_EQ(tga_file(flat, width, height, tga_form::rle16, true).size(), 18u + 3u * 3 * height);
}

// The colours of the words as 8-bit RGB: a 5-bit channel v shown by scale(v).
bytes rgb_of(const std::vector<std::uint16_t>& words, int (*scale)(int)) {
    // Red is bits 10 to 14, green 5 to 9 and blue 0 to 4; bit 15 is dropped. The two scales part
    // on some values: v = 16 gives 16 * 255 / 31 = 131 but 16 << 3 | 16 >> 2 = 132, while 31 gives
    // 255 on both.
    bytes rgb;
    for (std::uint16_t word : words) {
        for (int shift : {10, 5, 0}) rgb.push_back(static_cast<unsigned char>(scale((word >> shift) & 31)));
    }
    return rgb;
}

// Pillow decodes what the writer wrote to the colours the words hold: 16-bit
// pixels as v * 255 / 31, and 24- and 32-bit ones as stored, v << 3 | v >> 2.
TEST(tga_write, pillow_reads_every_form) {
    // The test needs python3 at this path with Pillow; without it the test is skipped, not failed.
    const char* const python = "/usr/bin/python3";
    lgrtest::scratch_dir dir;
    if (lgrtest::run_command(dir.path(), {python, "-c", "import PIL.Image"}).status != 0)
        GTEST_SKIP() << "Pillow is not installed for " << python;
    const std::vector<std::uint16_t> words = pattern(width, height);
    const bytes as_words = rgb_of(words, [](int v) { return v * 255 / 31; });
    const bytes as_stored = rgb_of(words, [](int v) { return v << 3 | v >> 2; });
    for (const form_case& f : forms) {
        SCOPED_TRACE(f.name);
        const bytes& expected = f.keeps_bit_15 ? as_words : as_stored;
        // Only rle24 is written top first and the rest bottom first, so Pillow sees both row
        // orders. Each form overwrites in.tga in the same scratch directory.
        dir.write("in.tga", tga_file(words, width, height, f.form, f.form == tga_form::rle24));
        const lgrtest::run_result decoded = lgrtest::run_command(
            dir.path(), {python, "-c",
                         "import sys\nfrom PIL import Image\n"
                         "open('out.rgb', 'wb').write(Image.open('in.tga').convert('RGB').tobytes())"});
        // A failing script shows Python's error output.
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(dir.read("out.rgb"), expected);
    }
}

}  // namespace
