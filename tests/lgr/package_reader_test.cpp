// The package reader in this process: what it gives for a good package, its
// limits, and its safety on damaged bytes (run these under the sanitizers).
#include "package_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "package_fixture.h"
#include "unpack.h"

namespace {

using lgrfix::package_bytes;
using lgrfix::packed;
using lgrtest::bytes;

// These are the row type codes the tests compare the reader's rows and list_text output against.
constexpr int pict = 100, text = 101, mask = 102, opti = 103;

// There are three rows and one is opti, so packed gives the 25 required entries plus SKY and HOLE,
// 27 entries in all.
const std::vector<lgrfix::row> rows = {{"SKY", pict, 500, 1, 12}, {"HOLE", mask, 0, 0, 15}, {"INFO", opti, 0, 0, 0}};

TEST(read_package, gives_the_rows_and_the_entries_in_place) {
    const lgrfix::package p = packed(rows);
    const bytes b = package_bytes(p);
    package_view view;
    package_fault fault;
    // describe(fault) is printed only when the read fails.
    ASSERT_TRUE(read_package(b, view, fault)) << describe(fault);

    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_STREQ(view.rows[1].name, "HOLE");
    EXPECT_EQ(view.rows[0].distance, 500);
    EXPECT_EQ(view.rows[0].cutting, 1);
    EXPECT_EQ(view.rows[1].type, mask);
    EXPECT_EQ(view.rows[1].transparency, 15);
    ASSERT_EQ(view.entries.size(), 27u);
    for (std::size_t e = 0; e < view.entries.size(); ++e) {
        const package_entry& entry = view.entries[e];
        EXPECT_EQ(entry.offset, lgrfix::entry_offset(p, e));
        EXPECT_EQ(entry.name, p.entries[e].name);
        ASSERT_EQ(static_cast<std::size_t>(entry.length), p.entries[e].file.size());
        // Entries point into b itself, and each file starts 24 bytes after its entry's offset,
        // past the entry head.
        EXPECT_EQ(entry.file, b.data() + entry.offset + 24);
    }
}

TEST(read_package, takes_a_file_of_2000000_bytes_and_refuses_one_byte_more) {
    // packed({}) holds only the required entries; the first one's file is then set to exactly
    // 2000000 bytes.
    lgrfix::package p = packed({});
    p.entries[0].file.assign(2000000, 7);
    package_view view;
    package_fault fault;
    EXPECT_TRUE(read_package(package_bytes(p), view, fault)) << describe(fault);

    p.entries[0].file.push_back(7);
    EXPECT_FALSE(read_package(package_bytes(p), view, fault));
    // Entries are counted from 1 in the fault text.
    EXPECT_EQ(describe(fault), "offset 37: entry 1 length 2000001 is above 2000000");
}

// Every shorter piece of a good package is refused at an offset within it;
// each piece is a buffer of its own size, so the sanitizer sees any read
// beyond it.
TEST(read_package, refuses_every_shorter_piece_without_reading_beyond_it) {
    const bytes whole = package_bytes(packed(rows));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // Each size gets a fresh vector, the empty one included, so any read past its end leaves
        // its own allocation.
        const bytes piece(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        package_view view;
        package_fault fault;
        ASSERT_FALSE(read_package(piece, view, fault)) << size;
        // The fault offset may equal the piece size, which points just past the last byte.
        EXPECT_LE(fault.offset, size);
    }
}

// Any one byte changed: the reader either refuses at an offset inside the
// package, or its view covers the package exactly.
TEST(read_package, a_changed_byte_is_refused_or_read_consistently) {
    const bytes whole = package_bytes(packed(rows));
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            bytes changed = whole;
            changed[at] = value;
            package_view view;
            package_fault fault;
            if (!read_package(changed, view, fault)) {
                EXPECT_LE(fault.offset, changed.size());
                continue;
            }
            // A read that succeeds must account for every byte: 17 head bytes, 26 per row and 4
            // more, then each entry's 24-byte head plus its file.
            std::size_t covered = 17 + 26 * view.rows.size() + 4;
            for (const package_entry& entry : view.entries) covered += 24 + static_cast<std::size_t>(entry.length);
            ASSERT_EQ(covered, changed.size()) << "byte " << at << " set to " << int(value);
            // Bytes 5 and 6 hold the entry count, little-endian, so a changed count that still
            // reads must come with exactly that many entries.
            EXPECT_EQ(view.entries.size(), static_cast<std::size_t>(changed[5] | changed[6] << 8));
        }
    }
}

TEST(pcx_picture_size, reads_the_signed_window_of_the_header) {
    struct pcx_case {
        bytes file;
        bool is_pcx;
        int width, height;
    };
    // The window fields are signed 16-bit. 0xFFFE is xmin -2, so width 5 - (-2) + 1 = 8. 0x7FFF
    // gives width 32768, and 0x8000 is ymax -32768, giving height -32767. The third and fourth
    // cases are accepted although their version, encoding and bits bytes are 0; the last two are
    // refused, one for being 11 bytes long and one for manufacturer 11.
    const pcx_case cases[] = {
        {lgrfix::pcx_file(0, 0, 15, 7), true, 16, 8},
        {lgrfix::pcx_file(3, 2, 12, 6), true, 10, 5},
        {{10, 0, 0, 0, 0xFE, 0xFF, 0, 0, 5, 0, 2, 0}, true, 8, 3},              // xmin -2
        {{10, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0x80}, true, 32768, -32767},  // the extremes
        {{10, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2}, false, 0, 0},                      // 11 bytes
        {{11, 5, 1, 8, 0, 0, 0, 0, 5, 0, 2, 0}, false, 0, 0},                   // manufacturer 11
    };
    for (const pcx_case& c : cases) {
        // The entry gets offset 0 and an empty name, while its length and file point at the case's
        // bytes.
        const package_entry entry = {0, {}, static_cast<std::int32_t>(c.file.size()), c.file.data()};
        int width = 0, height = 0;
        EXPECT_EQ(pcx_picture_size(entry, width, height), c.is_pcx);
        // Width and height are checked only when the file is taken as PCX.
        if (c.is_pcx) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

TEST(list_text, writes_one_line_per_row_in_the_words_of_the_list) {
    package_view view;
    view.rows = {{"SKY", pict, 500, 1, 12},
                 {"T", text, 0, 2, 10},
                 {"HOLE", mask, 0, 0, 11},
                 {"INFO", opti, 0, 0, 0},
                 {"s", pict, 999, 0, 15}};
    // Cutting 1, 2 and 0 print as G, S and U, and transparency 10, 11, 12 and 15 print as NO, T0,
    // TL and BR. A mask line carries only its transparency, an opti line only its type, and each
    // line ends in CR LF.
    EXPECT_EQ(list_text(view),
              "SKY pict 500 G TL\r\nT text 0 S NO\r\nHOLE mask T0\r\nINFO opti\r\ns pict 999 U BR\r\n");
}

}  // namespace
