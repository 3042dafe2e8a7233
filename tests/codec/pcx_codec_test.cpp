// The PCX reader and writer over bytes in memory: every status of the
// reader and of the palette reader, from a small file that shows it, in this
// process (no status ends it), and the encoder writing into memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcx.h"
#include "pcx_fixture.h"
#include "pic8.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using pcxtest::pcx_header;

// Only the far corner and the row length are set; the size the reader takes from a header is max -
// min + 1 on each axis, as pcx_size below shows.
pcx_header window(int xmax, int ymax, int bytes_per_line) {
    pcx_header header;
    header.xmax = xmax;
    header.ymax = ymax;
    header.bytes_per_line = bytes_per_line;
    return header;
}

// A 2 by 2 file whose header byte at is changed to value.
bytes changed(std::size_t at, unsigned char value) {
    // Four pixel values below 0xC0 make two rows of two bytes. The byte is changed after the file
    // is built, so each case differs from the ok one in that one header byte alone.
    bytes file = pcxtest::pcx_file(window(1, 1, 2), {1, 2, 3, 4}, pcxtest::test_palette());
    file[at] = value;
    return file;
}

struct status_case {
    const char* what;
    bytes file;
    pcx_status status;
};

void PrintTo(const status_case& c, std::ostream* out) { *out << c.what; }

class pcx_read : public ::testing::TestWithParam<status_case> {};

TEST_P(pcx_read, names_what_it_met) {
    const status_case& c = GetParam();
    pic8 picture;
    EXPECT_EQ(read_pcx(c.file, picture), c.status);
}

// Byte 0 is the manufacturer, 1 the version, 2 the encoding, 3 the bits a pixel and 65 the planes.
// Bytes 8 and 9 hold xmax, low byte first, so in width_below_1 xmax 1 becomes 0xFF01, which is
// -255, and the width is -254. bytes(127, 10) is one byte short of the header.
INSTANTIATE_TEST_SUITE_P(
    files, pcx_read,
    ::testing::Values(
        status_case{"ok", changed(0, 10), pcx_status::ok},
        status_case{"header_cut_short", bytes(127, 10), pcx_status::header_cut_short},
        status_case{"not_pcx", changed(0, 11), pcx_status::not_pcx},
        status_case{"version_3", changed(1, 3), pcx_status::other_version},
        status_case{"not_run_length", changed(2, 0), pcx_status::not_run_length},
        status_case{"four_bits", changed(3, 4), pcx_status::other_depth},
        status_case{"three_planes", changed(65, 3), pcx_status::other_planes},
        status_case{"manufacturer_before_planes", [] {
                        // Both the manufacturer and the planes are wrong here; the result not_pcx
                        // shows the manufacturer is checked first.
                        bytes file = changed(65, 3);
                        file[0] = 0;
                        return file;
                    }(),
                    pcx_status::not_pcx},
        status_case{"wider_than_32767", pcxtest::pcx_file(window(32767, 0, 2), {1, 2}, {}), pcx_status::too_large},
        status_case{"width_below_1", changed(9, 0xFF), pcx_status::empty},  // xmax -255
        status_case{"rows_cut_short",
                    [] {
                        // Row 0 is 1, 2 and row 1 opens with 0xC2, a run of two whose value byte
                        // never comes, so the data ends inside the second row.
                        bytes file = pcxtest::pcx_file(window(1, 1, 2), {1, 2, 0xC2}, {});
                        file.pop_back();  // the palette marker
                        return file;
                    }(),
                    pcx_status::rows_cut_short}),
    [](const auto& info) { return std::string(info.param.what); });

// The loop counts the enum as integers from header_cut_short to palette_marker, so it checks that
// each value in that run has a message; the program's text for other_planes is compared as it
// stands.
TEST(pcx_read, every_refusal_has_the_programs_message) {
    EXPECT_EQ(pcx_status_message(pcx_status::ok).text, nullptr);
    for (int s = static_cast<int>(pcx_status::header_cut_short); s <= static_cast<int>(pcx_status::palette_marker); ++s)
        EXPECT_NE(pcx_status_message(static_cast<pcx_status>(s)).text, nullptr) << s;
    const pcx_message planes = pcx_status_message(pcx_status::other_planes);
    EXPECT_STREQ(planes.text, "\nNem megfelelo PCX file header!");
    EXPECT_FALSE(planes.user);
    EXPECT_TRUE(planes.names_file);
    const pcx_message memory = pcx_status_message(pcx_status::no_memory);
    EXPECT_TRUE(memory.user);
    EXPECT_FALSE(memory.names_file);
}

TEST(pcx_palette, the_last_769_bytes_on_the_6_bit_scale) {
    bytes file = pcxtest::pcx_file(window(1, 0, 2), {1, 2}, pcxtest::test_palette());
    unsigned char palette[pcx_palette_size];
    ASSERT_EQ(pcx_read_palette(file, palette), pcx_status::ok);
    for (int i = 0; i < pcx_palette_size; ++i)
        ASSERT_EQ(palette[i], pcxtest::test_palette()[static_cast<std::size_t>(i)] >> 2) << i;
    // Only the end of the input is read, so the trailer alone is ok, and one byte fewer is
    // palette_cut_short.
    EXPECT_EQ(pcx_read_palette(std::span(file).last(pcx_trailer_size), palette), pcx_status::ok) << "the trailer alone";
    EXPECT_EQ(pcx_read_palette(std::span(file).last(pcx_trailer_size - 1), palette), pcx_status::palette_cut_short);
    // The trailer's first byte is the marker, 0x0C as the encoder test below writes it; 11 there
    // gives palette_marker.
    file[file.size() - pcx_trailer_size] = 11;
    EXPECT_EQ(pcx_read_palette(file, palette), pcx_status::palette_marker);
}

// Width is xmax - xmin + 1 = 19 - 10 + 1 = 10 and height is ymax - ymin + 1 = 6 - (-1) + 1 = 8.
// The four corners end with byte 12, so 11 bytes fail, and a manufacturer byte of 9 fails too.
TEST(pcx_size, reads_the_window_of_the_first_12_bytes) {
    pcx_header header = window(19, 6, 10);
    header.xmin = 10;
    header.ymin = -1;
    const bytes file = pcxtest::pcx_file(header, {}, {});
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(pcx_size(std::span(file).first(12), width, height));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 8);
    EXPECT_FALSE(pcx_size(std::span(file).first(11), width, height));
    bytes other = file;
    other[0] = 9;
    EXPECT_FALSE(pcx_size(other, width, height));
}

// The encoder into memory gives the packets of the writer's rule, and the
// reader reads them back.
TEST(pcx_encoder, writes_into_memory) {
    // The expected packets show the writer's rule: the pairs 0, 0 and 200, 200 become 0xC2 runs,
    // the single 70, 64, 191 and 192 each get a 0xC1 count, and the lone 63 goes bare, 13 bytes in
    // all for 9 pixels.
    const bytes row = {0, 0, 70, 200, 200, 63, 64, 191, 192};
    bytes file;
    memory_sink out(file);
    pcx_encoder encoder(out, static_cast<std::int32_t>(row.size()), 1);
    encoder.put_row(row.data());
    const bytes palette(pcx_palette_size, 63);
    encoder.finish(palette.data());
    EXPECT_FALSE(out.failed());

    ASSERT_EQ(file.size(), static_cast<std::size_t>(pcx_header_size) + 13 + pcx_trailer_size);
    EXPECT_EQ(bytes(file.begin() + pcx_header_size, file.begin() + pcx_header_size + 14),
              (bytes{0xC2, 0, 0xC1, 70, 0xC2, 200, 63, 0xC1, 64, 0xC1, 191, 0xC1, 192, 0x0C}));
    EXPECT_EQ(file.back(), 252) << "63 on the 8-bit scale";
    pic8 picture;
    ASSERT_EQ(read_pcx(file, picture), pcx_status::ok);
    ASSERT_EQ(picture.xsize(), static_cast<std::int32_t>(row.size()));
    EXPECT_EQ(bytes(picture.row(0), picture.row(0) + row.size()), row);
}

}  // namespace
