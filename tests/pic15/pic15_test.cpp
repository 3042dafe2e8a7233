// pic15 in-process: storage, pixel access, fills, the choice of file format
// by name and the TGA writer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "pic15.h"
#include "test_support.h"
#include "tga_fixture.h"

namespace {

using namespace mergertest;
using lgrtest::lines;
using lgrtest::run_in_child;
using lgrtest::run_result;
using text_lines = std::vector<std::string>;

// Mixes x and y with large multipliers and keeps 16 bits, so nearby pixels and rows get different
// words; the same function gives the expected values.
std::uint16_t word_at(int x, int y) { return static_cast<std::uint16_t>(x * 7919u + y * 104729u + (y >> 3)); }

struct size_case {
    int width, height;
};

// Sizes around the block rule (28672 pixels a block, whole rows): one short
// block, full blocks only, full blocks and a shorter one, odd widths, the
// widest rows, one row a block.
const size_case sizes[] = {{2000, 700}, {2000, 15}, {101, 5},    {3, 1},     {1, 1},
                           {28672, 3},  {28671, 2}, {14337, 3},  {4001, 9}};

TEST(pic15_storage, blank_then_every_pixel_its_own) {
    for (const size_case s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        pic15 pic(s.width, s.height);
        EXPECT_EQ(pic.xsize(), s.width);
        EXPECT_EQ(pic.ysize(), s.height);
        for (int y = 0; y < s.height; ++y) {
            // A new picture reads 0 everywhere.
            for (int x = 0; x < s.width; ++x) ASSERT_EQ(pic.gpixel(x, y), 0) << x << ", " << y;
        }
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) pic.ppixel(x, y, word_at(x, y));
        }
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) ASSERT_EQ(pic.gpixel(x, y), word_at(x, y)) << x << ", " << y;
        }
    }
}

TEST(pic15_storage, outside_writes_are_dropped_and_reads_give_0) {
    pic15 pic(3, 2);
    pic.fillbox(0x1111);
    // Extreme coordinates such as INT_MIN and INT_MAX must be refused too, not wrapped into range.
    const int outside[][2] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}, {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}};
    for (const auto& p : outside) {
        pic.ppixel(p[0], p[1], 0xFFFF);
        EXPECT_EQ(pic.gpixel(p[0], p[1]), 0) << p[0] << ", " << p[1];
    }
    // None of the outside writes reached the picture.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pic.gpixel(x, y), 0x1111);
    }
}

// The lines an lgrjoin report of these message lines prints.
std::string printed(const text_lines& message) {
    std::string text;
    // The exact text the stop prints, one line each.
    for (const std::string& line : report(message)) text += line + "\n";
    return text;
}

void expect_stop(const std::function<void()>& body, const text_lines& message) {
    scratch_dir dir;
    // Runs in a child so that the stop ends only the child, which must exit with status 1.
    run_result result = run_in_child(dir.path(), body);
    EXPECT_EQ(result.out, printed(message));
    EXPECT_EQ(result.status, 1);
}

TEST(pic15_storage, sizes_that_cannot_be_laid_out) {
    struct refused {
        int width, height;
        text_lines message;
    };
    const refused cases[] = {
        {0, 5, {"sizep tul pici pic15::lefoglalban!"}},
        {5, 0, {"sizep tul pici pic15::lefoglalban!"}},
        {-2, 3, {"sizep tul pici pic15::lefoglalban!"}},
        {3, -1, {"sizep tul pici pic15::lefoglalban!"}},
        {28673, 1, {"The picture is wider than 28672 pixels:", "28673"}},
        {INT_MAX, 1, {"The picture is wider than 28672 pixels:", "2147483647"}},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        expect_stop([&] { pic15 pic(c.width, c.height); }, c.message);
    }
    // Allocating again on a picture that already has storage stops the program.
    expect_stop(
        [] {
            pic15 pic(4, 4);
            pic.alloc(4, 4);
        },
        {"Bhiba pic15::lefoglalban!"});
}

TEST(pic15_fill, rectangles_are_ordered_and_clipped) {
    struct rectangle {
        int x1, y1, x2, y2;
    };
    // Corners come in any order, inside, on the edges, partly outside or wholly outside the 12 x 9
    // picture.
    const rectangle cases[] = {
        {5, 5, 10, 7},   {10, 7, 5, 5},     {10, 5, 5, 7},  {-5, -5, 3, 3},  {3, 4, 3, 4},
        {11, 8, 11, 8},  {0, 0, 11, 8},     {12, 0, 20, 5}, {0, 9, 5, 20},   {-10, -10, -1, -1},
        {-9, 2, -1, 20}, {-100000, -100000, 100000, 100000},
    };
    for (const rectangle r : cases) {
        SCOPED_TRACE(std::to_string(r.x1) + ", " + std::to_string(r.y1) + " to " + std::to_string(r.x2) + ", " +
                     std::to_string(r.y2));
        pic15 pic(12, 9);
        pic.fillbox(0x0101);
        pic.fillbox(r.x1, r.y1, r.x2, r.y2, 0x8421);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 12; ++x) {
                // The expected area is the box between the corners, clipped by the loops' bounds.
                const bool inside = std::min(r.x1, r.x2) <= x && x <= std::max(r.x1, r.x2) &&
                                    std::min(r.y1, r.y2) <= y && y <= std::max(r.y1, r.y2);
                ASSERT_EQ(pic.gpixel(x, y), inside ? 0x8421 : 0x0101) << x << ", " << y;
            }
        }
    }
}

TEST(pic15_fill, rows_up_to_the_buffer_size) {
    pic15 pic(Fillboxbuffersize, 2);
    pic.fillbox(0x7FFF);
    for (int x = 0; x < Fillboxbuffersize; ++x) ASSERT_EQ(pic.gpixel(x, 1), 0x7FFF) << x;

    // The fill below is clipped to x 1 to Fillboxbuffersize, which is Fillboxbuffersize pixels and
    // fits the buffer; the whole-row fill after it needs one pixel more and stops.
    pic15 wider(Fillboxbuffersize + 1, 2);
    wider.fillbox(1, 0, Fillboxbuffersize + 50, 1, 0x0001);
    EXPECT_EQ(wider.gpixel(0, 0), 0);
    EXPECT_EQ(wider.gpixel(Fillboxbuffersize, 1), 0x0001);
    expect_stop(
        [] {
            pic15 pic(Fillboxbuffersize + 1, 2);
            pic.fillbox(0);
        },
        {"pic15::fillbox-ban x meret tul nagy! ", "Allitsd Fillboxbuffersize-t nagyobbra pic15-ben!"});
}

// Loads a name in the directory and prints its size and first word.
void show_loaded(const char* name) {
    pic15 pic(name);
    std::printf("%d x %d, %04X", pic.xsize(), pic.ysize(), pic.gpixel(0, 0));
}

TEST(pic15_names, the_file_constructor_finds_the_ending_at_any_dot) {
    const picture pic = pattern(5, 3, 30);
    char loaded[64];
    // The first word the loaded picture must show.
    std::snprintf(loaded, sizeof loaded, "5 x 3, %04X", pic.at(0, 0));
    struct name_case {
        const char* name;
        std::string out;
    };
    const name_case cases[] = {
        {"pic.tga", loaded},
        {"PIC.TGA", loaded},
        {"pic.Tga", loaded},
        {"a.b.tga", loaded},
        {"pic.tgax", printed({"pic15 konstruktor nem talalt jo kiterjesztest nevben!: ", "pic.tgax"})},
        {"pic", printed({"pic15 konstruktor nem talalt jo kiterjesztest nevben!: ", "pic"})},
        {"pic.sp5", printed({"pic15 konstruktor nem talalt jo kiterjesztest nevben!: ", "pic.sp5"})},
        {"gone.tga", printed({"Nem nyilik TGA file!: ", "gone.tga"})},
    };
    scratch_dir dir;
    for (const char* file : {"pic.tga", "a.b.tga", "pic.tgax", "pic", "pic.sp5"}) dir.write(file, encode_tga(pic));
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result result = run_in_child(dir.path(), [&] { show_loaded(c.name); });
        EXPECT_EQ(result.out, c.out);
    }
}

TEST(pic15_names, save_looks_at_the_first_dot_only) {
    struct name_case {
        const char* name;
        text_lines message;  // empty: written
    };
    const name_case cases[] = {
        {"out.tga", {}},
        {"OUT.TGA", {}},
        {"a.b.tga", {"pic15::save-ben nem ismeri kiterjesztest nevben!: ", "a.b.tga"}},
        {"out.tgax", {"pic15::save-ben nem ismeri kiterjesztest nevben!: ", "out.tgax"}},
        {"out", {"pic15::save-ben nem talalt pontot nevben!: ", "out"}},
        {"missing/out.tga", {"Can't open tga file for writing!"}},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        run_result result = run_in_child(dir.path(), [&] {
            pic15 pic(3, 2);
            pic.save(c.name);
        });
        if (c.message.empty()) {
            EXPECT_EQ(result.out, "");
            // On success the directory holds only the named file, spelled as given.
            EXPECT_EQ(dir.names(), text_lines{c.name});
        } else {
            EXPECT_EQ(result.out, printed(c.message));
            EXPECT_TRUE(dir.names().empty());
        }
    }
}

TEST(pic15_tga, writer_bytes_and_reading_them_back) {
    scratch_dir dir;
    run_result result = run_in_child(dir.path(), [] {
        pic15 strip(2000, 3);
        strip.ppixel(1999, 2, 0xABCD);
        strip.save("strip.tga");
        pic15 odd(3, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) odd.ppixel(x, y, word_at(x, y));
        }
        odd.save("odd.tga");
        // Reads the saved file back through the file constructor.
        pic15 back("odd.tga");
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) std::printf("%04X ", back.gpixel(x, y));
        }
        std::printf("%d x %d", back.xsize(), back.ysize());
    });
    EXPECT_EQ(result.status, 0);
    std::string shown;
    char word[8];
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            std::snprintf(word, sizeof word, "%04X ", word_at(x, y));
            shown += word;
        }
    }
    EXPECT_EQ(result.out, shown + "3 x 2");

    const bytes strip = dir.read("strip.tga");
    // 18 header bytes and 2 bytes for each of 2000 * 3 pixels.
    ASSERT_EQ(strip.size(), 18u + 2 * 2000 * 3);
    EXPECT_EQ(bytes(strip.begin(), strip.begin() + 18),
              bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x07, 0x03, 0x00, 0x10, 0x20}));
    // With rows top first, pixel (1999, 2) is the last word: 0xABCD, stored CD AB.
    EXPECT_EQ(strip[strip.size() - 2], 0xCD);
    EXPECT_EQ(strip[strip.size() - 1], 0xAB);

    // The expected file is the fixture's header, then each row's words from top to bottom.
    bytes odd = mergertest::tga_header(2, 3, 2, 16, 0x20);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) lgrtest::append_le16(odd, word_at(x, y));
    }
    EXPECT_EQ(dir.read("odd.tga"), odd) << "rows of xsize words, without the extra pixel";
}

}  // namespace
