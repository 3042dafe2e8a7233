// Finding the key colours by walking the strip the way the cutter does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "piclist.h"
#include "strip_keys.h"
#include "test_support.h"

namespace {

using lgrtest::scratch_dir;
using words = std::vector<std::uint16_t>;

// Runs the test body inside a directory and comes back afterwards.
class inside {
public:
    explicit inside(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~inside() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// A TGA header of a 16-bit picture; the size is all the walk reads.
lgrtest::bytes tga_header(unsigned width, unsigned height) {
    lgrtest::bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    lgrtest::append_le16(header, width);
    lgrtest::append_le16(header, height);
    header.push_back(16);
    header.push_back(0x20);
    return header;
}

// The required pictures, 1 by 1 each: stream positions 0 to 24.
void write_required(const scratch_dir& dir) {
    for (int i = 0; i < required_pictures.count; ++i) {
        dir.write(std::string(required_pictures.name[i]) + ".tga", tga_header(1, 1));
    }
}

std::unique_ptr<piclist> list_of(const scratch_dir& dir, const std::string& text) {
    dir.write("pictures.lst", text);
    std::FILE* file = std::fopen((dir / "pictures.lst").c_str(), "rb");
    auto list = std::make_unique<piclist>(file);
    std::fclose(file);
    return list;
}

// A strip whose every word tells its stream position, bit 15 set on some.
words numbered_strip(int pixels) {
    words strip;
    for (int k = 0; k < pixels; ++k) strip.push_back(static_cast<std::uint16_t>(k * 37 | (k % 2 ? 0x8000 : 0)));
    return strip;
}
std::uint16_t colour_at(int k) { return static_cast<std::uint16_t>(k * 37 & 0x7FFF); }

// Sizes and corners, on a strip 10 wide (positions wrap every 10):
//   required  25 pictures 1x1     0..24
//   A   TL    4x3                25..36   corner 25
//   HOLE mask (no TGA file)       -
//   B   TR    5x2                37..46   corner 37 + 4 = 41
//   C   BL    3x4                47..58   corner 47 + 3*3 = 56
//   D   BR    6x2 (text)         59..70   corner 59 + 6 + 5 = 70
//   E   NO    2x2                71..74
//   F   opti  1x1                75       (cut like a picture, no key)
//   G   (TL)  2x1                76..77   corner 76
void write_set(const scratch_dir& dir) {
    write_required(dir);
    dir.write("A.tga", tga_header(4, 3));
    dir.write("B.tga", tga_header(5, 2));
    dir.write("C.tga", tga_header(3, 4));
    dir.write("D.tga", tga_header(6, 2));
    dir.write("E.tga", tga_header(2, 2));
    dir.write("F.tga", tga_header(1, 1));
    dir.write("G.tga", tga_header(2, 1));
}
const char* const set_list =
    "A pict 1 G TL\nHOLE mask\nB pict 1 G TR\nC pict 1 G BL\nD text 1 G BR\nE pict 1 G NO\nF opti\nG pict 1 G\n";

// The keys of a numbered strip 10 wide and height high, under the list.
strip_keys keys_of(const scratch_dir& dir, const std::string& list_text, int height) {
    inside here(dir.path());
    auto list = list_of(dir, list_text);
    const words strip = numbered_strip(10 * height);
    return find_keys(*list, strip.data(), 10, height);
}

TEST(strip_keys, follow_the_cut_walk_to_every_corner) {
    scratch_dir dir;
    write_set(dir);
    strip_keys keys = keys_of(dir, set_list, 8);
    EXPECT_EQ(keys.colours, (words{colour_at(25), colour_at(41), colour_at(56), colour_at(70), colour_at(76)}));
    EXPECT_EQ(keys.picture_pixels, 78);
}

// What the walk tells of every picture: name, span, size, transparency and
// key, in visiting order, mask rows left out.
std::string describe(const strip_picture& p) {
    return p.name + " " + std::to_string(p.start) + " " + std::to_string(p.width) + "x" + std::to_string(p.height) +
           " " + std::to_string(p.transparency) + " " + std::to_string(p.key);
}

TEST(strip_keys, give_every_picture_with_its_span_and_key) {
    scratch_dir dir;
    write_set(dir);
    dir.write("Z.tga", tga_header(3, 3));
    // 8 rows of 10: positions up to 79; G's corner (85) lies beyond them.
    strip_keys keys = keys_of(dir, std::string("Z pict 1 G T0\n") + set_list, 8);
    ASSERT_EQ(keys.pictures.size(), 25u + 8u);
    EXPECT_EQ(describe(keys.pictures[0]), "Q1BODY 0 1x1 10 -1");
    EXPECT_EQ(describe(keys.pictures[24]), "QFRAME 24 1x1 10 -1");
    const std::vector<std::string> listed = {
        "Z 25 3x3 11 0",
        "A 34 4x3 12 " + std::to_string(colour_at(34)),
        "B 46 5x2 13 " + std::to_string(colour_at(50)),
        "C 56 3x4 14 " + std::to_string(colour_at(65)),
        "D 68 6x2 15 " + std::to_string(colour_at(79)),
        "E 80 2x2 10 -1",
        "F 84 1x1 0 -1",
        "G 85 2x1 12 -1",
    };
    for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(describe(keys.pictures[25 + i]), listed[i]);
}

TEST(strip_keys, a_t0_picture_puts_black_first) {
    scratch_dir dir;
    write_set(dir);
    dir.write("Z.tga", tga_header(3, 3));
    strip_keys keys = keys_of(dir, std::string("Z pict 1 G T0\n") + set_list, 10);
    // Z takes positions 25..33, the others move on by 9.
    EXPECT_EQ(keys.colours,
              (words{0, colour_at(34), colour_at(50), colour_at(65), colour_at(79), colour_at(85)}));
    EXPECT_EQ(keys.picture_pixels, 87);
}

TEST(strip_keys, a_corner_beyond_the_strip_gives_no_key) {
    scratch_dir dir;
    write_set(dir);
    // 6 rows of 10: positions up to 59 exist, so D's corner (70) and G's (76)
    // do not.
    strip_keys keys = keys_of(dir, set_list, 6);
    EXPECT_EQ(keys.colours, (words{colour_at(25), colour_at(41), colour_at(56)}));
}

TEST(strip_keys, without_a_list_there_are_none) {
    scratch_dir dir;
    write_required(dir);
    inside here(dir.path());
    const words strip = numbered_strip(40);
    strip_keys keys = find_keys_here(strip.data(), 10, 4);
    EXPECT_TRUE(keys.colours.empty());
    EXPECT_EQ(keys.picture_pixels, -1);
}

TEST(strip_keys, the_list_of_the_current_directory_is_read) {
    scratch_dir dir;
    write_set(dir);
    dir.write("PICTURES.LST", std::string(set_list));
    inside here(dir.path());
    const words strip = numbered_strip(80);
    strip_keys keys = find_keys_here(strip.data(), 10, 8);
    EXPECT_EQ(keys.colours.size(), 5u);
    EXPECT_EQ(keys.picture_pixels, 78);
}

TEST(strip_keys, a_missing_tga_file_stops_with_its_name) {
    scratch_dir dir;
    write_set(dir);
    std::filesystem::remove(dir / "C.tga");
    dir.write("pictures.lst", std::string(set_list));
    const words strip = numbered_strip(80);
    lgrtest::run_result run = lgrtest::run_in_child(dir.path(), [&] { find_keys_here(strip.data(), 10, 8); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lgr: Cannot open TGA file! C.tga\n");
}

}  // namespace
