// lgrjoin, run as a program in a scratch directory: the strip it writes, the
// pixel forms it reads and the way it stops.
#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"
#include "tga_fixture.h"

namespace {

using namespace mergertest;
using lgrtest::lines;
using lgrtest::run_result;
using text_lines = std::vector<std::string>;

// Limits default to none, so only tests that need an address-space or file-size cap pass one.
run_result run_join(const scratch_dir& dir, const lgrtest::child_limits& limits = {}) {
    return lgrtest::run_program("lgrjoin", dir.path(), {}, limits);
}

// Where two files first differ, for a readable failure.
std::string difference(const bytes& actual, const bytes& expected) {
    if (actual.size() != expected.size()) {
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) return "first difference at byte " + std::to_string(i);
    }
    return "";
}

// Output, status and the strip's bytes must all match expected_strip(entries). ASSERT_TRUE only
// ends this helper, so a missing tmp.tga skips the byte check while the caller goes on.
void expect_written(const scratch_dir& dir, const run_result& result, const std::vector<picture>& entries) {
    EXPECT_EQ(result.out, "TMP.TGA is written!");
    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(dir.exists("tmp.tga"));
    EXPECT_EQ(difference(dir.read("tmp.tga"), expected_strip(entries)), "");
}

// The only files present after a run: those the test wrote.
void expect_no_temporary(const scratch_dir& dir) {
    // Any name containing ".tmp" fails the test, whether the run succeeded or stopped.
    for (const std::string& name : dir.names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Pictures lie end to end in a strip 2000 pixels wide, wrapping at each row end. The 100 × 30
// picture fills positions 0 to 2999, so its pixel (99, 19), at position 1999, ends strip row 0,
// and the 50 × 40 picture starts at (1000, 1). The older tmp.tga is replaced.
TEST(lgrjoin_strip, required_pictures_alone_lie_end_to_end) {
    scratch_dir dir;
    dir.write("pictures.lst", "");
    dir.write("tmp.tga", "an older strip");
    const picture first = pattern(100, 30, 1);
    const picture second = pattern(50, 40, 2);
    const std::vector<picture> entries = write_required(dir, {first, second});
    run_result result = run_join(dir);
    expect_written(dir, result, entries);
    expect_no_temporary(dir);

    const picture strip = read_strip(dir.read("tmp.tga"));
    ASSERT_EQ(strip.width, 2000);
    EXPECT_EQ(strip.at(1999, 0), first.at(99, 19));
    EXPECT_EQ(strip.at(999, 1), first.at(99, 29));
    EXPECT_EQ(strip.at(1000, 1), second.at(0, 0)) << "the second picture begins at position 3000";
}

// Mask rows add no picture. Other kinds add theirs in list order, even when repeated, and a CRLF
// ending is accepted. AFTER.tga is never written, yet the run succeeds, so the row after the blank
// line is not loaded.
TEST(lgrjoin_strip, list_rows_follow_masks_left_out) {
    scratch_dir dir;
    dir.write("pictures.lst",
              "SKY pict 500 G TL\r\n"
              "HOLE mask BR\n"
              "INFO opti\n"
              "WORDS text 10 s\n"
              "SKY pict 1 u\n"
              "\n"
              "AFTER pict 1 u\n");
    std::vector<picture> entries = write_required(dir);
    const picture sky = pattern(7, 3, 10);
    const picture info = pattern(3, 5, 11);
    const picture words = pattern(2001, 1, 12);
    dir.write("SKY.tga", encode_tga(sky));
    dir.write("INFO.tga", encode_tga(info));
    dir.write("WORDS.tga", encode_tga(words));
    entries.insert(entries.end(), {sky, info, words, sky});
    expect_written(dir, run_join(dir), entries);
}

TEST(lgrjoin_strip, height_follows_the_pixel_total) {
    // 24 one-pixel fillers and one picture: totals of 4000 and 3999.
    struct size_case {
        int width, height, strip_height;
    };
    // Strip height is total / 2000 + 2: 8 × 497 + 24 = 4000 gives 4 rows, and 3 × 1325 + 24 = 3999
    // gives 3.
    for (const size_case c : {size_case{8, 497, 4}, size_case{3, 1325, 3}}) {
        SCOPED_TRACE(c.strip_height);
        scratch_dir dir;
        dir.write("pictures.lst", "");
        const std::vector<picture> entries = write_required(dir, {pattern(c.width, c.height, 3)});
        expect_written(dir, run_join(dir), entries);
        const picture strip = read_strip(dir.read("tmp.tga"));
        ASSERT_EQ(strip.height, c.strip_height);
        const int total = c.width * c.height + 24;
        // Position total − 1 holds the last loaded pixel, and every later position up to the
        // strip's end is zero, for example 4000 to 7999 in the 4-row case.
        EXPECT_NE(strip.at((total - 1) % 2000, (total - 1) / 2000), 0) << "the last picture pixel";
        for (int k = total; k < 2000 * strip.height; ++k) ASSERT_EQ(strip.at(k % 2000, k / 2000), 0) << k;
    }
}

// The picture's 2500-pixel first row takes all of strip row 0 and 500 pixels of row 1, so its
// second row starts at (500, 1).
TEST(lgrjoin_strip, a_wide_picture_wraps_over_strip_rows) {
    scratch_dir dir;
    dir.write("pictures.lst", "");
    const picture wide = pattern(2500, 3, 4);
    expect_written(dir, run_join(dir), write_required(dir, {wide}));
    const picture strip = read_strip(dir.read("tmp.tga"));
    ASSERT_EQ(strip.width, 2000);
    EXPECT_EQ(strip.at(499, 1), wide.at(2499, 0));
    EXPECT_EQ(strip.at(500, 1), wide.at(0, 1));
}

// 28672 pixels is the widest row accepted; lgrjoin_failures shows one more being refused.
TEST(lgrjoin_strip, widest_pictures_that_fit_a_block) {
    scratch_dir dir;
    dir.write("pictures.lst", "");
    expect_written(dir, run_join(dir), write_required(dir, {pattern(28672, 1, 5), pattern(28671, 2, 6)}));
}

// The list's Sky finds SKY.TGA, and the required files are found as q1body.tga and QFRAME.TGA.
TEST(lgrjoin_strip, names_match_without_regard_to_case) {
    scratch_dir dir;
    dir.write("pictures.lst", "Sky pict 1 g\n");
    std::vector<picture> entries = write_required(dir);
    std::filesystem::rename(dir / "Q1BODY.tga", dir / "q1body.tga");
    std::filesystem::rename(dir / "QFRAME.tga", dir / "QFRAME.TGA");
    const picture sky = pattern(5, 2, 7);
    dir.write("SKY.TGA", encode_tga(sky));
    entries.push_back(sky);
    expect_written(dir, run_join(dir), entries);
}

// Every stored form of the same picture gives the same words in the strip.
TEST(lgrjoin_forms, every_depth_order_and_coding) {
    // Raw and run-length types, four depths and both row and column orders make 32 forms, each
    // used for both pictures the test passes.
    std::vector<tga_form> forms;
    for (int type : {2, 10}) {
        for (int depth : {15, 16, 24, 32}) {
            for (bool top_first : {true, false}) {
                for (bool right_to_left : {false, true}) forms.push_back({type, depth, top_first, right_to_left});
            }
        }
    }
    // Image IDs and colour maps lie between the header and the pixels.
    forms.push_back({.type = 2, .depth = 24, .top_first = false, .id_length = 10});
    // Colour maps in these true-colour types are only skipped over, since the strip must hold the
    // same words as without them.
    forms.push_back({.type = 2, .depth = 16, .colormap_entries = 5, .colormap_bits = 24});
    forms.push_back({.type = 10, .depth = 24, .colormap_entries = 3, .colormap_bits = 15});
    forms.push_back({.type = 10, .depth = 16, .right_to_left = true, .id_length = 255, .colormap_entries = 4,
                     .colormap_bits = 32});
    for (const tga_form& form : forms) {
        SCOPED_TRACE(form_name(form));
        scratch_dir dir;
        dir.write("pictures.lst", "");
        // Odd width, and rows long enough for runs of more than 128 pixels.
        const picture pic = pattern(151, 4, 8, form.depth <= 16);
        expect_written(dir, run_join(dir), write_required(dir, {pic, pattern(3, 2, 9, form.depth <= 16)}, form));
    }
}

// Files larger than the reader's buffer, so that rows, packets and pixels
// cross the places where it reads on.
TEST(lgrjoin_forms, files_larger_than_the_read_buffer) {
    // A raw 16-bit file of 401 × 200 pixels already holds 160400 pixel bytes. The assertion keeps
    // every form above 65536 bytes should the pattern change.
    for (int type : {2, 10}) {
        for (int depth : {16, 24, 32}) {
            const tga_form form{.type = type, .depth = depth, .top_first = false};
            SCOPED_TRACE(form_name(form));
            const picture pic = pattern(401, 200, 13, depth == 16);
            ASSERT_GT(encode_tga(pic, form).size(), 65536u);
            scratch_dir dir;
            dir.write("pictures.lst", "");
            expect_written(dir, run_join(dir), write_required(dir, {pic}, form));
        }
    }
}

TEST(lgrjoin_forms, channels_lose_their_three_low_bits) {
    scratch_dir dir;
    dir.write("pictures.lst", "");
    std::vector<picture> entries = write_required(dir);
    // Blue 255, green 128, red 7; then blue 7, green 248, red 255 with alpha.
    bytes rgb = tga_header(2, 1, 1, 24, 0x20);
    // Descriptor 0x20 marks rows as stored top first.
    rgb.insert(rgb.end(), {255, 128, 7});
    bytes rgba = tga_header(2, 1, 1, 32, 0x20);
    rgba.insert(rgba.end(), {7, 248, 255, 0x80});
    dir.write("Q1BODY.tga", rgb);
    dir.write("Q2BODY.tga", rgba);
    // Each channel keeps its top five bits: red 7 → 0, green 128 → 16 and blue 255 → 31 give 16 <<
    // 5 | 31 = 0x021F. The 32-bit pixel's alpha byte 0x80 sets no bit 15.
    entries[0] = {1, 1, {0x021F}};
    entries[1] = {1, 1, {31 << 10 | 31 << 5 | 0}};
    expect_written(dir, run_join(dir), entries);
}

TEST(lgrjoin_forms, packets_of_the_longest_and_shortest_kind) {
    scratch_dir dir;
    dir.write("pictures.lst", "");
    std::vector<picture> entries = write_required(dir);
    // Width 129, two rows: a run of 128 (header 0xFF) then a raw packet of
    // one (header 0x00); then the other way round.
    bytes file = tga_header(10, 129, 2, 16, 0x20);
    // 0xFF is the run flag with count 127, meaning 128 copies of the little-endian word 0x1234.
    // 0x00 is a raw packet of one word, 0x5678. Each row is coded by packets of its own.
    file.insert(file.end(), {0xFF, 0x34, 0x12, 0x00, 0x78, 0x56});
    file.insert(file.end(), {0x00, 0x01, 0x80, 0xFF, 0x02, 0x00});
    dir.write("Q1BODY.tga", file);
    picture expected{129, 2, std::vector<std::uint16_t>(128, 0x1234)};
    expected.words.push_back(0x5678);
    // Bit 15 of 0x8001 comes through unchanged from a 16-bit file.
    expected.words.push_back(0x8001);
    expected.words.insert(expected.words.end(), 128, 0x0002);
    entries[0] = expected;
    expect_written(dir, run_join(dir), entries);
}

// A failure case: what the directory holds and the report that must follow.
struct failure_case {
    const char* what;
    std::function<void(const scratch_dir&)> setup;
    text_lines message;
};

// The set of required pictures with Q1BODY.tga replaced by these bytes.
std::function<void(const scratch_dir&)> first_file(const bytes& content) {
    // The lambda captures its own copy of the bytes, so it outlives the argument.
    return [content](const scratch_dir& dir) {
        dir.write("pictures.lst", "");
        write_required(dir);
        dir.write("Q1BODY.tga", content);
    };
}

bytes with(bytes head, const bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// drop must not exceed the file's size.
bytes cut(bytes file, std::size_t drop) {
    file.resize(file.size() - drop);
    return file;
}

// Each row is a mask row, which adds no picture but still counts toward the row limit, as the
// 2975-row case shows.
std::string rows_of_masks(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "M" + std::to_string(i) + " mask\n";
    return text;
}

// setup runs first and tmp.tga is written after it, so every case starts with the same 14-byte
// older strip. That strip must survive the failed run byte for byte, with status 1 and no
// temporary file left.
void expect_failure(const failure_case& c) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    c.setup(dir);
    dir.write("tmp.tga", "an older strip");
    run_result result = run_join(dir);
    EXPECT_EQ(lines(result.out), report(c.message));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.read("tmp.tga"), lgrtest::bytes({'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 's', 't', 'r', 'i', 'p'}));
    expect_no_temporary(dir);
}

TEST(lgrjoin_failures, list_and_headers) {
    const failure_case cases[] = {
        {"no list", [](const scratch_dir& dir) { write_required(dir); }, {"Could not open file:", "pictures.lst"}},
        {"25 plus the rows reach 3000",
         [](const scratch_dir& dir) {
             // 2975 mask rows plus 25 required pictures make 3000, which is refused even though
             // the masks add no pictures.
             dir.write("pictures.lst", rows_of_masks(2975));
             write_required(dir);
         },
         {"Too many pcx files in PICTURES.LST file!"}},
        {"a TGA file missing",
         [](const scratch_dir& dir) {
             dir.write("pictures.lst", "");
             write_required(dir);
             std::filesystem::remove(dir / "QFRAME.tga");
         },
         {"Cannot open TGA file!", "QFRAME.tga"}},
        {"a header without its height", first_file(cut(tga_header(2, 1, 1, 16, 0x20), 5)),
         {"Could not read from TGA file!", "Q1BODY.tga"}},
        {"a header cut short", first_file(cut(tga_header(2, 1, 1, 16, 0x20), 1)), {"Nem tud olvasni tga file-bol!"}},
        {"image type 1", first_file(with(tga_header(1, 1, 1, 8, 0x20), {0, 0})), {"Not supported tga format!"}},
        {"image type 3", first_file(with(tga_header(3, 1, 1, 8, 0x20), {0, 0})), {"Not supported tga format!"}},
        {"image type 9", first_file(with(tga_header(9, 1, 1, 8, 0x20), {0, 0})), {"Not supported tga format!"}},
        {"image type 11", first_file(with(tga_header(11, 1, 1, 8, 0x20), {0, 0})), {"Not supported tga format!"}},
        {"depth 8", first_file(with(tga_header(2, 1, 1, 8, 0x20), {0, 0})),
         {"Not supported Color Depth in tga format!"}},
        {"width 0", first_file(tga_header(2, 0, 5, 16, 0x20)), {"sizep tul pici pic15::lefoglalban!"}},
        {"height 0", first_file(tga_header(2, 5, 0, 16, 0x20)), {"sizep tul pici pic15::lefoglalban!"}},
        {"a row wider than a block", first_file(tga_header(2, 28673, 1, 16, 0x20)),
         {"The picture is wider than 28672 pixels:", "28673"}},
        {"a row wider than a block, behind a picture that cannot be loaded",
         [](const scratch_dir& dir) {
             // Q1BODY is a bare 5 × 5 header with no pixels and cannot be loaded. Yet the too-wide
             // QFRAME is what gets reported, so widths are checked before Q1BODY's pixels are
             // read.
             first_file(tga_header(2, 5, 5, 16, 0x20))(dir);
             dir.write("QFRAME.tga", tga_header(2, 28673, 1, 16, 0x20));
         },
         {"The picture is wider than 28672 pixels:", "28673"}},
        {"a pixel total beyond 32 bits",
         [](const scratch_dir& dir) {
             // Two 28672 × 65535 pictures total 3,758,039,040 pixels, about 1.88 million strip
             // rows, far above the 65535-row limit.
             first_file(tga_header(2, 28672, 65535, 16, 0x20))(dir);
             dir.write("Q2BODY.tga", tga_header(2, 28672, 65535, 16, 0x20));
         },
         {"Too many pixels: TMP.TGA would be taller than 65535 rows!"}},
    };
    for (const failure_case& c : cases) expect_failure(c);
}

TEST(lgrjoin_failures, pixel_data) {
    const picture one = pattern(100, 2, 20);
    // Rows of width 100: packets of 50, then of 64 pixels.
    bytes overrun16 = with(tga_header(10, 100, 1, 16, 0x20), {49});
    // Header 49 is a raw packet of 50 pixels (100 bytes) and 63 one of 64 pixels (128 bytes): 114
    // pixels in a row of 100.
    overrun16.resize(overrun16.size() + 100, 1);
    overrun16.push_back(63);
    overrun16.resize(overrun16.size() + 128, 2);
    // 0x80 | 49 and 0x80 | 63 are runs of 50 and 64 pixels, each followed by one 3-byte pixel.
    bytes overrun24 = with(tga_header(10, 100, 1, 24, 0x20), {0x80 | 49, 1, 2, 3, 0x80 | 63, 4, 5, 6});
    // Raw header 0x02 means three 4-byte pixels, one more than the row's width of 2.
    bytes overrun32 = with(tga_header(10, 2, 1, 32, 0x20), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Run header 0x84 means 5 pixels in a row of 4.
    bytes run16 = with(tga_header(10, 4, 1, 16, 0x20), {0x84, 1, 2});
    // Short 16-bit rows and raw packets give one report. Short 24- and 32-bit pixels, short 16-bit
    // run pixels and missing packet headers give another. In the last case, one byte missing means
    // the short read is reported rather than the overrun.
    const failure_case cases[] = {
        {"16-bit rows cut short", first_file(cut(encode_tga(one), 1)), {"pic15::tgabeolvas-ban nem olvas sort!"}},
        {"a 16-bit raw packet cut short", first_file(with(tga_header(10, 4, 1, 16, 0x20), {0x03, 1, 2, 3})),
         {"pic15::tgabeolvas-ban nem olvas sort!"}},
        {"a 24-bit pixel cut short", first_file(cut(encode_tga(one, {.depth = 24}), 1)), {"Can't read from file"}},
        {"a 32-bit run pixel cut short", first_file(with(tga_header(10, 4, 1, 32, 0x20), {0x83, 1, 2, 3})),
         {"Can't read from file"}},
        {"a 16-bit run pixel cut short", first_file(with(tga_header(10, 4, 1, 16, 0x20), {0x83, 1})),
         {"Can't read from file"}},
        {"a packet header missing", first_file(with(tga_header(10, 4, 2, 16, 0x20), {0x83, 1, 2})),
         {"Can't read from file"}},
        {"a 16-bit raw packet past the row end", first_file(overrun16),
         {"pic15::tgabeolvas-ban ciklus vegen x > xsize!"}},
        {"a 16-bit run packet past the row end", first_file(run16), {"pic15::tgabeolvas-ban ciklus vegen x > xsize!"}},
        {"a 24-bit run packet past the row end", first_file(overrun24),
         {"pic15::tgabeolvas-ban ciklus vegen x > xsize!"}},
        {"a 32-bit raw packet past the row end", first_file(overrun32),
         {"pic15::tgabeolvas-ban ciklus vegen x > xsize!"}},
        {"a 16-bit raw packet past the row end, cut short", first_file(cut(overrun16, 1)),
         {"pic15::tgabeolvas-ban nem olvas sort!"}},
    };
    for (const failure_case& c : cases) expect_failure(c);
}

// Q1BODY's header gives the strip the height asked for; its type is wrong, so
// a run that accepts the height stops when the picture is loaded.
void write_sized_set(const scratch_dir& dir, int strip_height) {
    dir.write("pictures.lst", "");
    write_required(dir);
    // For a strip height of 65535, total = 65533 × 2000 + 1999 = 131067999 and rest = 131067976,
    // so Q1BODY is 2000 × 65533 and Q2BODY 1976 × 1. A strip_height of 65536 gives a total of
    // 131069999 instead.
    const long long total = (strip_height - 2) * 2000LL + 1999;  // the last total of that height
    const long long rest = total - 23;                           // 23 one-pixel fillers
    dir.write("Q1BODY.tga", tga_header(1, 2000, static_cast<int>(rest / 2000), 16, 0x20));
    dir.write("Q2BODY.tga", tga_header(2, static_cast<int>(rest % 2000), 1, 16, 0x20));
}

// The accepted set gets as far as loading Q1BODY, whose type 1 is then refused. The set 2000
// pixels larger is refused at the size check.
TEST(lgrjoin_failures, strip_height_limit) {
    scratch_dir accepted;
    write_sized_set(accepted, 65535);
    run_result result = run_join(accepted);
    EXPECT_EQ(lines(result.out), report({"Not supported tga format!"})) << "a strip of 65535 rows is made";
    scratch_dir refused;
    write_sized_set(refused, 65536);
    result = run_join(refused);
    EXPECT_EQ(lines(result.out), report({"Too many pixels: TMP.TGA would be taller than 65535 rows!"}));
    EXPECT_EQ(result.status, 1);
}

TEST(lgrjoin_failures, strip_storage_missing) {
    if (lgrtest::address_sanitized) GTEST_SKIP() << "an address-space limit does not work under the sanitizers";
    if (*LGR_TEST_LAUNCHER) GTEST_SKIP() << "an address-space limit would stop the launcher itself";
    scratch_dir dir;
    write_sized_set(dir, 65535);
    // The 65535-row strip is allocated before Q1BODY's type is checked, so under a 160 MiB
    // address-space cap the allocation failure is what gets reported.
    run_result result = run_join(dir, {.address_space = 160LL << 20});
    EXPECT_EQ(lines(result.out), report({"pic15::alloc nem tudott lefoglalni!"}));
    EXPECT_EQ(result.status, 1);
}

TEST(lgrjoin_failures, tmp_tga_cannot_be_written) {
    scratch_dir dir;
    dir.write("pictures.lst", "");
    write_required(dir, {pattern(300, 40, 21)});
    dir.write("tmp.tga", "an older strip");
    // A 3000-byte file-size cap stops the write, since the 300 × 40 picture alone is 12000 pixels.
    // The 14-byte older strip must remain.
    run_result result = run_join(dir, {.file_size = 3000});
    EXPECT_EQ(lines(result.out), report({"Can't write to TGA file!: ", "tmp.tga"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.read("tmp.tga").size(), 14u) << "the older strip stays";
    expect_no_temporary(dir);
}

TEST(lgrjoin_failures, tmp_tga_cannot_be_replaced) {
    scratch_dir dir;
    dir.write("pictures.lst", "");
    write_required(dir);
    // A directory with something in it stands where tmp.tga would go, so the finished strip cannot
    // take that name.
    std::filesystem::create_directories(dir / "tmp.tga" / "inside");
    run_result result = run_join(dir);
    EXPECT_EQ(lines(result.out), report({"Can't write to TGA file!: ", "tmp.tga"}));
    EXPECT_EQ(result.status, 1);
    expect_no_temporary(dir);
}

}  // namespace
