// lgrcut, run as a program in a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "cut_fixture.h"
#include "pcx_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using cuttest::picture;
using cuttest::required_pictures;
using cuttest::tga_header;
using cuttest::varied_required;
using cuttest::write_set;
using lgrtest::bytes;
using lgrtest::child_limits;
using lgrtest::lines;
using lgrtest::run_program;
using lgrtest::scratch_dir;
using pcxtest::pcx_header;
using list = std::vector<std::string>;

// Bytes without a short period, so that a shifted cut cannot match.
bytes noise(std::size_t count, std::uint32_t seed = 2463534242u) {
    // A xorshift generator with shifts 13, 17 and 5. Each byte takes bits 11 to 18 of the state.
    // The same seed always gives the same bytes, so a test builds its strip and its expectations
    // from one call.
    bytes out(count);
    for (unsigned char& byte : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<unsigned char>(seed >> 11);
    }
    return out;
}

// The strip "tmp.pcx" of width by height: the pixels, then 0 up to its end.
void write_strip(const scratch_dir& dir, int width, int height, bytes pixels,
                 const bytes& palette = pcxtest::test_palette()) {
    // resize pads the strip with 0 up to width * height. It also drops any pixels beyond that
    // count.
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    dir.write("tmp.pcx", pcxtest::pcx_picture(width, height, pixels, palette));
}

// The pictures' pixels as the cutter must cut them: consecutive pieces of the
// stream. A name cut twice keeps its last picture.
std::map<std::string, bytes> expected_pictures(const std::vector<picture>& cut, const bytes& stream) {
    // Each picture takes the next width * height bytes from at. Assigning into the map means a
    // name that is cut twice keeps its later slice. In rows_of_every_type, SKY is 5 by 3 both
    // times, so its file must hold the second 15 pixels.
    std::map<std::string, bytes> pictures;
    std::size_t at = 0;
    for (const picture& p : cut) {
        const std::size_t size = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
        pictures[p.name].assign(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + size));
        at += size;
    }
    return pictures;
}

// The palette as every written file holds it: two low bits cleared.
bytes written_palette(const bytes& palette) {
    bytes out = palette;
    for (unsigned char& component : out) component &= 0xFC;
    return out;
}

// The exact output lines of a successful run, count included.
list report(int count) { return {std::to_string(count) + " PCX files are written!", "", "Press a key!"}; }

// Every picture file of the run, decoded, against the stream.
void expect_cut(const scratch_dir& dir, const std::vector<picture>& cut, const bytes& stream) {
    // sizes also keeps the last entry of a repeated name, which matches the slice that
    // expected_pictures kept for it.
    const std::map<std::string, bytes> expected = expected_pictures(cut, stream);
    std::map<std::string, picture> sizes;
    for (const picture& p : cut) sizes[p.name] = p;
    for (const auto& [name, pixels] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(dir.exists(name + ".pcx"));
        pcxtest::decoded_pcx file = pcxtest::decode_pcx(dir.read(name + ".pcx"));
        EXPECT_EQ(file.width, sizes[name].width);
        EXPECT_EQ(file.height, sizes[name].height);
        EXPECT_EQ(file.pixels, pixels);
        // Each file carries the test palette with its low bits cleared, whatever palette the
        // expectations were built from.
        EXPECT_EQ(file.palette, written_palette(pcxtest::test_palette()));
    }
}

// Everything in the directory, to show that a failed run changed nothing.
std::map<std::string, bytes> snapshot(const scratch_dir& dir) {
    // Non-regular entries are recorded as "/" without being read, so their names still count in a
    // comparison.
    std::map<std::string, bytes> files;
    for (const std::string& name : dir.names())
        files[name] = fs::is_regular_file(dir / name) ? dir.read(name) : bytes{'/'};
    return files;
}

// ---------------------------------------------------------------------------
// The cut walk

struct walk_case {
    const char* what;
    int strip_width, strip_height;
    std::string list_text;
    std::vector<picture> required;  // the 25 required pictures with their sizes
    std::vector<picture> listed;    // listed rows that are cut, in file order
    int count;                      // the reported number of files
};

void PrintTo(const walk_case& c, std::ostream* out) { *out << c.what; }

class cut_walk : public ::testing::TestWithParam<walk_case> {};

// The strip is exactly strip_width * strip_height noise bytes. A picture cut from the wrong
// position would therefore almost surely differ from its expected slice.
TEST_P(cut_walk, cuts_each_picture_from_where_the_last_ended) {
    const walk_case& c = GetParam();
    scratch_dir dir;
    std::vector<picture> cut = c.required;
    cut.insert(cut.end(), c.listed.begin(), c.listed.end());
    write_set(dir, c.list_text, cut);
    const bytes stream = noise(static_cast<std::size_t>(c.strip_width) * static_cast<std::size_t>(c.strip_height));
    write_strip(dir, c.strip_width, c.strip_height, stream);

    auto result = run_program("lgrcut", dir.path());
    EXPECT_EQ(lines(result.out), report(c.count));
    EXPECT_EQ(result.status, 0);
    expect_cut(dir, cut, stream);

    // Nothing else appears: no file for a "mask" row, no temporary file.
    std::set<std::string> names = {"pictures.lst", "tmp.pcx"};
    // The expected names are the two inputs plus a TGA and a PCX for each cut name. Any temporary
    // file, or any file for a mask row, would make the sets differ.
    for (const picture& p : cut) names.insert({p.name + ".tga", p.name + ".pcx"});
    const list found = dir.names();
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), names);
}

// Only the first two required pictures get chosen sizes; the other 23 stay 1 by 1.
std::vector<picture> first_two(picture first, picture second) {
    std::vector<picture> pictures = required_pictures();
    pictures[0] = first;
    pictures[1] = second;
    return pictures;
}

// picture_wider_than_the_strip: Q1BODY takes stream positions 0 to 4999 of the 8000, then Q2BODY
// takes 9 pixels and the other 23 take one each. exact_fit: 25 required pixels plus LAST's 5 make
// 30, exactly the 10 by 3 strip. In rows_of_every_type the count is 32: 25 plus one for each of
// the 7 cut rows, even though SKY and Q1BODY are written twice.
INSTANTIATE_TEST_SUITE_P(
    walks, cut_walk,
    ::testing::Values(
        // Rows 0-19 of the first from strip row 0, rows 20-29 from the first
        // 1000 pixels of row 1; the second begins at (1000, 1).
        walk_case{"two_pictures_in_a_2000_strip", 2000, 4, "",
                  first_two({"Q1BODY", 100, 30}, {"Q2BODY", 50, 40}), {}, 25},
        // The first row takes all of strip row 0 and 500 pixels of row 1.
        walk_case{"picture_wider_than_the_strip", 2000, 4, "", first_two({"Q1BODY", 2500, 2}, {"Q2BODY", 3, 3}), {}, 25},
        walk_case{"narrow_strip_wraps_at_its_width", 13, 20, "", varied_required(), {}, 25},
        // 10 rows, 3 of them "mask": no TGA is read for those and the cut
        // position stays; "opti" rows are cut like any other; a name listed
        // twice (also a required one) is cut twice from its one TGA file, and
        // the second file replaces the first.
        walk_case{"rows_of_every_type", 37, 9,
                  "SKY pict 500 G TL\n"
                  "HOLE1 mask\n"
                  "INFO1 opti\n"
                  "words text 3 S\n"
                  "HOLE2 mask BR\n"
                  "SKY text 12 U\n"
                  "Q1BODY pict 1 g\n"
                  "INFO2 opti 5 X\n"
                  "HOLE1 mask\n"
                  "lower pict 7 G\n",
                  varied_required(),
                  {{"SKY", 5, 3}, {"INFO1", 2, 2}, {"words", 9, 1}, {"SKY", 5, 3}, {"Q1BODY", 1, 1},
                   {"INFO2", 1, 5}, {"lower", 6, 2}},
                  32},
        // The strip holds exactly the pixels the pictures need.
        walk_case{"exact_fit", 10, 3, "LAST pict 1 G\n", required_pictures(), {{"LAST", 5, 1}}, 26}),
    [](const auto& info) { return std::string(info.param.what); });

// Stream positions 0 to 24 go to the required pictures, and the rows "A" take 25 to 2998. The 3000
// noise bytes fill the 2000 by 2 strip partly; write_strip pads the rest with 0.
TEST(cutter, many_rows) {
    // 25 + 2974 positions is the most a list may give.
    scratch_dir dir;
    std::string text;
    for (int i = 0; i < 2974; ++i) text += "A pict 1 G\n";
    std::vector<picture> cut = required_pictures();
    cut.push_back({"A", 1, 1});
    write_set(dir, text, cut);
    const bytes stream = noise(3000);
    write_strip(dir, 2000, 2, stream);
    auto result = run_program("lgrcut", dir.path());
    EXPECT_EQ(lines(result.out), report(2999));
    EXPECT_EQ(result.status, 0);
    // The last "A" takes stream position 2998.
    EXPECT_EQ(pcxtest::decode_pcx(dir.read("A.pcx")).pixels, bytes{stream[2998]});
    // pictures.lst and tmp.pcx, plus a TGA and a PCX for each of the 26 distinct names.
    EXPECT_EQ(dir.names().size(), 2 + 2 * 26u);
}

// tmp.pcx, a required TGA and a listed TGA are renamed to other cases, and the run must still find
// them all. 25 pictures of 2 by 1 and Sky's 3 pixels make the 53 noise bytes.
TEST(cutter, names_match_files_without_regard_to_case) {
    scratch_dir dir;
    std::vector<picture> cut = required_pictures(2, 1);
    cut.push_back({"Sky", 3, 1});
    write_set(dir, "Sky pict 1 G\n", cut);
    const bytes stream = noise(53);
    write_strip(dir, 2000, 1, stream);
    fs::rename(dir / "tmp.pcx", dir / "TMP.PCX");
    fs::rename(dir / "Q1BODY.tga", dir / "q1body.TGA");
    fs::rename(dir / "Sky.tga", dir / "SKY.tga");
    auto result = run_program("lgrcut", dir.path());
    EXPECT_EQ(lines(result.out), report(26));
    EXPECT_EQ(result.status, 0);
    expect_cut(dir, cut, stream);  // written as Q1BODY.pcx and Sky.pcx
}

// ---------------------------------------------------------------------------
// The written files, byte for byte

struct bytes_case {
    const char* what;
    int width, height;
    bytes pixels;
    bytes rows;  // the encoded rows
};

void PrintTo(const bytes_case& c, std::ostream* out) { *out << c.what; }

// A 128-byte PCX header: manufacturer 0x0A, version 5, run-length encoding, 8 bits per pixel, and
// the origin at 0, 0. Then xmax and ymax, which are the size minus 1, resolution 10 by 10, one
// plane at offset 65, bytes per line equal to the width even when it is odd, and palette type 1.
// The rest is zeros.
bytes header_bytes(int width, int height) {
    bytes header = {0x0A, 0x05, 0x01, 0x08, 0, 0, 0, 0};
    lgrtest::append_le16(header, static_cast<unsigned>(width - 1));
    lgrtest::append_le16(header, static_cast<unsigned>(height - 1));
    header.insert(header.end(), {0x0A, 0x00, 0x0A, 0x00});
    header.resize(65, 0);
    header.push_back(1);
    lgrtest::append_le16(header, static_cast<unsigned>(width));
    header.insert(header.end(), {0x01, 0x00});
    header.resize(128, 0);
    return header;
}

bytes repeated(int count, unsigned char value) { return bytes(static_cast<std::size_t>(count), value); }

class written_bytes : public ::testing::TestWithParam<bytes_case> {};

TEST_P(written_bytes, of_the_first_picture) {
    const bytes_case& c = GetParam();
    scratch_dir dir;
    std::vector<picture> cut = required_pictures();
    cut[0] = {"Q1BODY", c.width, c.height};
    write_set(dir, "", cut);
    bytes stream = c.pixels;
    // The 24 pixels of 9 that follow feed the other 24 required pictures, which are 1 by 1.
    // Everything must fit the 200 by 2 strip, so the widest case, 126 + 24, does.
    stream.resize(stream.size() + 24, 9);
    write_strip(dir, 200, 2, stream);

    auto result = run_program("lgrcut", dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    bytes expected = header_bytes(c.width, c.height);
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    // After the rows come the marker 0x0C and the 768 palette bytes.
    expected.push_back(0x0C);
    const bytes palette = written_palette(pcxtest::test_palette());
    expected.insert(expected.end(), palette.begin(), palette.end());
    EXPECT_EQ(dir.read("Q1BODY.pcx"), expected);
}

// A byte of 0xC0 or more is a count (0xC0 plus 1 to 63) for the byte after it. Here a lone pixel
// is written bare only below 64; from 64 upward it gets 0xC1. A run of 100 becomes 63 (0xFF) plus
// 37 (0xE5). In a run of 64, the one pixel left after 63 is a lone 7 and goes out bare. Two equal
// pixels below 64 still become a pair, as in 0xC2 0x05.
INSTANTIATE_TEST_SUITE_P(
    encodings, written_bytes,
    ::testing::Values(
        bytes_case{"runs_and_lone_pixels", 5, 1, {0, 0, 70, 200, 200}, {0xC2, 0x00, 0xC1, 0x46, 0xC2, 0xC8}},
        bytes_case{"run_of_100", 100, 1, repeated(100, 7), {0xFF, 0x07, 0xE5, 0x07}},
        bytes_case{"run_of_64", 64, 1, repeated(64, 7), {0xFF, 0x07, 0x07}},
        bytes_case{"run_of_126", 126, 1, repeated(126, 200), {0xFF, 0xC8, 0xFF, 0xC8}},
        bytes_case{"lone_10", 1, 1, {10}, {0x0A}}, bytes_case{"lone_200", 1, 1, {200}, {0xC1, 0xC8}},
        bytes_case{"lone_63", 1, 1, {63}, {0x3F}}, bytes_case{"lone_64", 1, 1, {64}, {0xC1, 0x40}},
        bytes_case{"lone_191", 1, 1, {191}, {0xC1, 0xBF}}, bytes_case{"lone_192", 1, 1, {192}, {0xC1, 0xC0}},
        bytes_case{"pair_below_64", 2, 1, {5, 5}, {0xC2, 0x05}},
        // A run never goes on into the next row.
        bytes_case{"rows_apart", 2, 2, {7, 7, 7, 7}, {0xC2, 0x07, 0xC2, 0x07}},
        // Odd width: bytes per line 3, each row exactly 3 pixels.
        bytes_case{"width_3", 3, 2, {1, 2, 3, 4, 4, 4}, {0x01, 0x02, 0x03, 0xC3, 0x04}},
        bytes_case{"one_column", 1, 3, {0, 64, 0}, {0x00, 0xC1, 0x40, 0x00}}),
    [](const auto& info) { return std::string(info.param.what); });

// 255 loses its low bits to 252, and 3 becomes 0. The first and last required files are checked.
TEST(cutter, palette_comes_out_with_its_two_low_bits_cleared) {
    const bytes palette = pcxtest::test_palette();
    ASSERT_EQ(palette[0], 255);
    ASSERT_EQ(palette[36], 3);
    scratch_dir dir;
    write_set(dir, "", required_pictures());
    write_strip(dir, 25, 1, noise(25), palette);
    auto result = run_program("lgrcut", dir.path());
    ASSERT_EQ(result.status, 0);
    for (const char* name : {"Q1BODY.pcx", "QFRAME.pcx"}) {
        const bytes written = pcxtest::decode_pcx(dir.read(name)).palette;
        EXPECT_EQ(written[0], 252) << name;
        EXPECT_EQ(written[36], 0) << name;
        EXPECT_EQ(written, written_palette(palette)) << name;
    }
}

// ---------------------------------------------------------------------------
// Failures: each leaves the directory as it was

struct failure_case {
    const char* what;
    std::function<void(const scratch_dir&)> spoil;
    list hidden;  // without "message.inf"
    list shown;   // with it
    child_limits limits = {};
    bool posix_only = false;  // needs other user rights or a directory read as a file
};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.what; }

// A valid set whose first picture is 20 by 20, with noise in it.
void write_valid_set(const scratch_dir& dir) {
    std::vector<picture> cut = required_pictures();
    cut[0] = {"Q1BODY", 20, 20};
    write_set(dir, "", cut);
    // Q1BODY's 400 pixels plus 24 one-pixel pictures need 424 of the 500 strip pixels.
    write_strip(dir, 100, 5, noise(424));
}

list user(list message) {
    message.push_back("Press a key!");
    return message;
}

// The shown form of an internal error: the marker line, an empty line, each line of the message (a
// leading newline gives an empty line), the optional detail, then "Press a key!".
list internal(const std::string& message, const std::string& detail = {}) {
    list out = {"message.inf accessed", ""};
    for (const std::string& line : lines(message + "\n")) out.push_back(line);
    if (!detail.empty()) out.push_back(detail);
    out.push_back("Press a key!");
    return out;
}

const list internal_hidden = {"Sorry, internal error.", "Press a key!"};

// A user error reads the same with or without "message.inf"; only internal errors differ between
// the two forms.
failure_case user_case(const char* what, std::function<void(const scratch_dir&)> spoil, list message) {
    return {what, std::move(spoil), user(message), user(message)};
}

failure_case internal_case(const char* what, std::function<void(const scratch_dir&)> spoil, const std::string& message,
                           const std::string& detail = {}) {
    return {what, std::move(spoil), internal_hidden, internal(message, detail)};
}

class cutter_failure : public ::testing::TestWithParam<failure_case> {};

// Each case runs twice, without and with the marker. Q1BODY.pcx is written beforehand with other
// content, so the snapshot comparison also shows that an older output survives a failure and that
// no temporary file is left.
TEST_P(cutter_failure, shows_its_message_and_leaves_the_directory_unchanged) {
    const failure_case& c = GetParam();
    if (c.posix_only && lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "the launcher (wine) runs only for the owner of its prefix and opens no directory as a file";
    for (bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "with message.inf" : "without message.inf");
        scratch_dir dir;
        write_valid_set(dir);
        dir.write("Q1BODY.pcx", "an older picture");
        c.spoil(dir);
        if (marker) dir.write("message.inf", "");
        const auto before = snapshot(dir);
        auto result = run_program("lgrcut", dir.path(), {}, c.limits);
        EXPECT_EQ(lines(result.out), marker ? c.shown : c.hidden);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(snapshot(dir), before);
    }
}

void set_tga(const scratch_dir& dir, const char* name, int width, int height) {
    dir.write(name, tga_header(width, height));
}

// Cuts "Q2BODY.tga" after its first length bytes.
std::function<void(const scratch_dir&)> short_tga(std::size_t length) {
    return [=](const scratch_dir& dir) {
        bytes header = tga_header(1, 1);
        header.resize(length);
        dir.write("Q2BODY.tga", header);
    };
}

// Replaces "tmp.pcx" by a strip of 100 by 5 whose header edit changes,
// followed by the given number of pixels.
std::function<void(const scratch_dir&)> strip_with(void (*edit)(pcx_header&), std::size_t pixels = 500) {
    return [=](const scratch_dir& dir) {
        pcx_header header = pcxtest::header_for(100, 5);
        edit(header);
        dir.write("tmp.pcx", pcxtest::pcx_file(header, pcxtest::encode_pairs(noise(pixels)), pcxtest::test_palette()));
    };
}

INSTANTIATE_TEST_SUITE_P(
    failures, cutter_failure,
    ::testing::Values(
        user_case("strip_missing", [](const scratch_dir& dir) { fs::remove(dir / "tmp.pcx"); },
                  {"Could not open PCX file!:", "tmp.pcx"}),
        user_case("strip_shorter_than_a_palette", [](const scratch_dir& dir) { dir.write("tmp.pcx", bytes(768, 12)); },
                  {"Error 769 in PCX file!: ", "tmp.pcx"}),
        user_case("palette_marker_wrong",
                  [](const scratch_dir& dir) {
                      bytes strip = dir.read("tmp.pcx");
                      // size - 769 is the marker byte just before the palette.
                      strip[strip.size() - 769] = 0x0B;
                      dir.write("tmp.pcx", strip);
                  },
                  {"Palette error 0x0C in PCX file!: ", "tmp.pcx"}),
        failure_case{"strip_is_a_directory",
                     [](const scratch_dir& dir) {
                         fs::remove(dir / "tmp.pcx");
                         fs::create_directory(dir / "tmp.pcx");
                     },
                     user({"Could not open PCX file!:", "tmp.pcx"}), user({"Could not open PCX file!:", "tmp.pcx"}),
                     {}, true},
        internal_case("strip_version_3", strip_with([](pcx_header& header) { header.version = 3; }),
                      "\nNem megfelelo PCX file header!", "tmp.pcx"),
        internal_case("strip_of_3_planes", strip_with([](pcx_header& header) { header.planes = 3; }, 1500),
                      "\nNem megfelelo PCX file header!", "tmp.pcx"),
        internal_case("strip_pixels_end_early", strip_with([](pcx_header& header) { header.ymax = 49; }),
                      "\nNem tud olvasni PCX-ben", "tmp.pcx"),
        user_case("strip_wider_than_32767",
                  strip_with(
                      [](pcx_header& header) {
                          header.xmin = -2;
                          header.xmax = 32766;
                      },
                      0),
                  {"The picture is wider or taller than 32767 pixels:", "tmp.pcx"}),
        user_case("list_missing", [](const scratch_dir& dir) { fs::remove(dir / "pictures.lst"); },
                  {"Could not open file:", "pictures.lst"}),
        user_case("list_line_wrong", [](const scratch_dir& dir) { dir.write("pictures.lst", "SKY pict 10 F\n"); },
                  {"The picture cutting information should be G, S, or U in line:", "SKY pict 10 F",
                   "File: PICTURES.LST, Line: 1"}),
        user_case("too_many_rows",
                  [](const scratch_dir& dir) {
                      std::string text;
                      // 2975 rows are one more than the 2974 that many_rows shows to be accepted.
                      for (int i = 0; i < 2975; ++i) text += "M mask\n";
                      dir.write("pictures.lst", text);
                  },
                  {"Too many pcx files in PICTURES.LST file!"}),
        user_case("tga_missing", [](const scratch_dir& dir) { fs::remove(dir / "QFRAME.tga"); },
                  {"Cannot open TGA file!", "QFRAME.tga"}),
        user_case("listed_tga_missing", [](const scratch_dir& dir) { dir.write("pictures.lst", "Sky pict 1 G\n"); },
                  {"Cannot open TGA file!", "Sky.tga"}),
        user_case("tga_without_width", short_tga(13), {"Could not read from TGA file!", "Q2BODY.tga"}),
        user_case("tga_without_height", short_tga(15), {"Could not read from TGA file!", "Q2BODY.tga"}),
        user_case("tga_wider_than_32767", [](const scratch_dir& dir) { set_tga(dir, "Q2LEG.tga", 40000, 1); },
                  {"The picture is wider or taller than 32767 pixels:", "Q2LEG.tga"}),
        user_case("tga_taller_than_32767", [](const scratch_dir& dir) { set_tga(dir, "Q2LEG.tga", 1, 32768); },
                  {"The picture is wider or taller than 32767 pixels:", "Q2LEG.tga"}),
        internal_case("tga_width_0", [](const scratch_dir& dir) { set_tga(dir, "Q1BODY.tga", 0, 5); },
                      "sizep tul pici pic8::lefoglalban!"),
        internal_case("tga_height_0", [](const scratch_dir& dir) { set_tga(dir, "Q1BODY.tga", 5, 0); },
                      "sizep tul pici pic8::lefoglalban!"),
        // 424 pixels are needed; 100 by 4 holds 400.
        user_case("strip_too_small",
                  [](const scratch_dir& dir) { write_strip(dir, 100, 4, noise(400)); },
                  {"The PCX file is too small for the pictures:", "tmp.pcx"}),
        user_case("strip_one_pixel_short",
                  [](const scratch_dir& dir) {
                      // The required pictures need 424 pixels and EXTRA 77 more, 501 in all,
                      // against the strip's 500.
                      write_strip(dir, 100, 5, noise(500));
                      dir.write("pictures.lst", "EXTRA pict 1 G\n");
                      set_tga(dir, "EXTRA.tga", 77, 1);
                  },
                  {"The PCX file is too small for the pictures:", "tmp.pcx"}),
        // Written files appear whole or not at all: the older Q1BODY.pcx stays.
        failure_case{"picture_cannot_be_written_whole", [](const scratch_dir&) {}, internal_hidden,
                     internal("pcxsave-ben nem ir!: ", "Q1BODY.pcx"), child_limits{1000, 0, false}},
        failure_case{"picture_file_limit_inside_the_rows",
                     [](const scratch_dir& dir) {
                         // Q1BODY becomes 100 by 100, so the limit of 5000 is reached while its
                         // 10000 noise pixels are being encoded. The 10024 pixels fill most of the
                         // 2000 by 6 strip.
                         set_tga(dir, "Q1BODY.tga", 100, 100);
                         write_strip(dir, 2000, 6, noise(10024));
                     },
                     internal_hidden, internal("pcxsave-ben nem ir!: ", "Q1BODY.pcx"), child_limits{5000, 0, false}},
        failure_case{"directory_not_writable",
                     [](const scratch_dir& dir) { chmod(dir.path().c_str(), 0555); },
                     internal_hidden, internal("pcxsave-ben nem nyilik file!: ", "Q1BODY.pcx"),
                     child_limits{0, 0, true}, true}),
    [](const auto& info) { return std::string(info.param.what); });

// A 32767 by 32767 strip needs about 1 GiB of pixels, which cannot fit under the 64 MiB address
// limit. The allocation fails before any pixel is read, so an empty body is enough. Out of memory
// has its own hidden text.
TEST(cutter, no_memory_for_the_strip) {
    if (lgrtest::address_sanitized)
        GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit allows";
    if (lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "the address-space limit would stop the launcher (wine) before the program starts";
    for (bool marker : {false, true}) {
        scratch_dir dir;
        write_valid_set(dir);
        dir.write("tmp.pcx", pcxtest::pcx_file(pcxtest::header_for(32767, 32767), {}, pcxtest::test_palette()));
        if (marker) dir.write("message.inf", "");
        auto result = run_program("lgrcut", dir.path(), {}, child_limits{0, 64ll << 20, false});
        EXPECT_EQ(lines(result.out),
                  marker ? internal("pic8::alloc memory!") : (list{"Sorry, out of memory!", "Press a key!"}));
        EXPECT_EQ(result.status, 1);
    }
}

}  // namespace
