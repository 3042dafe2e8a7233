// lgr, run as a program in a scratch directory: usage and help, the key
// wait in a console window of its own, info on good and broken packages,
// extract with its refusals and the round trip through the real lgrpack.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "package_fixture.h"
#include "test_support.h"

namespace {

using lgrfix::package;
using lgrfix::package_bytes;
using lgrfix::packed;
using lgrtest::bytes;
using lgrtest::run_program;
using lgrtest::run_result;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;

// Row type codes. The broken-package messages give their range as 100..103 in this order (pict,
// text, mask, opti), and 104 is refused.
constexpr int pict = 100, text = 101, mask = 102, opti = 103;
// Cutting codes 0..2. The info table and the refusal messages print them by these names.
constexpr int U = 0, G = 1, S = 2;
// Transparency codes 10..15. Opti rows carry 0 instead, which info prints as "-".
constexpr int NO = 10, T0 = 11, TL = 12, TR = 13, BL = 14, BR = 15;

using lgrtest::printed;

// Runs lgr with these arguments in the scratch directory and returns its exit status and its
// captured standard output and error. Every test except the console ones starts lgr through here.
run_result lgr(const scratch_dir& dir, const list& args) { return run_program("lgr", dir.path(), args); }

// Overwrites four bytes at offset with value, least significant byte first. A negative value goes
// through unsigned long, so -1 becomes FF FF FF FF and 1000 becomes E8 03 00 00. The caller keeps
// offset + 4 within b.
void put32(bytes& b, std::size_t offset, long value) {
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<unsigned char>(static_cast<unsigned long>(value) >> (8 * i));
}

// ---- usage -----------------------------------------------------------------

struct usage_case {
    // The words after the program name.
    list args;
    // The one line expected on standard error. It also serves as the case's printed name.
    const char* message;
};

// Lets gtest show a failing case by its message instead of dumping the struct's bytes.
void PrintTo(const usage_case& c, std::ostream* out) { *out << c.message; }

class usage_error : public ::testing::TestWithParam<usage_case> {};

// Every bad usage gives status 2, leaves standard output empty and prints exactly one line on
// standard error that points at the matching help.
TEST_P(usage_error, prints_one_line_and_exits_2) {
    scratch_dir dir;
    run_result r = lgr(dir, GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(printed(r.err), list{GetParam().message});
}

// Cases worth noting: "--palette=" with nothing after the '=' counts as a missing FILE, just as a
// bare "--palette" does. An option after operands ("reduce a b --dither c") still gives the usage
// line. "-v" followed by three operands is a usage error, not an unknown option.
INSTANTIATE_TEST_SUITE_P(
    lgr, usage_error,
    ::testing::Values(usage_case{{}, "lgr: usage: lgr COMMAND [ARGUMENTS]; try 'lgr --help'"},
                      usage_case{{"frob"}, "lgr: unknown command 'frob'; try 'lgr --help'"},
                      usage_case{{"--frob"}, "lgr: unknown option '--frob'; try 'lgr --help'"},
                      usage_case{{"info"}, "lgr: usage: lgr info PACKAGE; try 'lgr help info'"},
                      usage_case{{"info", "a", "b"}, "lgr: usage: lgr info PACKAGE; try 'lgr help info'"},
                      usage_case{{"info", "-x", "a"}, "lgr: unknown option '-x'; try 'lgr help info'"},
                      usage_case{{"extract", "a"},
                                 "lgr: usage: lgr extract [--png] [--force] PACKAGE DIR; try 'lgr help extract'"},
                      usage_case{{"extract", "-v", "a", "b", "c"},
                                 "lgr: usage: lgr extract [--png] [--force] PACKAGE DIR; try 'lgr help extract'"},
                      usage_case{{"check", "--force"}, "lgr: unknown option '--force'; try 'lgr help check'"},
                      usage_case{{"help", "frob"}, "lgr: unknown command 'frob'; try 'lgr --help'"},
                      usage_case{{"info", "--dither", "a"}, "lgr: unknown option '--dither'; try 'lgr help info'"},
                      usage_case{{"show", "--quiet=yes", "a"}, "lgr: unknown option '--quiet=yes'; try 'lgr help show'"},
                      usage_case{{"reduce", "--dithering"}, "lgr: unknown option '--dithering'; try 'lgr help reduce'"},
                      usage_case{{"reduce", "--dither=yes"}, "lgr: unknown option '--dither=yes'; try 'lgr help reduce'"},
                      usage_case{{"reduce", "--palette"},
                                 "lgr: missing FILE after the option '--palette'; try 'lgr help reduce'"},
                      usage_case{{"build", "--palette="},
                                 "lgr: missing FILE after the option '--palette'; try 'lgr help build'"},
                      usage_case{{"reduce", "a", "b", "--dither", "c"},
                                 "lgr: usage: lgr reduce [--dither] [--palette FILE] [IN.tga] [OUT.pcx]; try 'lgr help "
                                 "reduce'"},
                      usage_case{{"example", "--quiet", "a", "b"},
                                 "lgr: usage: lgr example DIR; try 'lgr help example'"},
                      usage_case{{"help", "info", "extract"}, "lgr: usage: lgr help [COMMAND]; try 'lgr --help'"}));

TEST(lgr_help, lists_every_command_on_standard_output) {
    scratch_dir dir;
    // The three spellings run in turn in one directory, and SCOPED_TRACE names the one that
    // failed. Only the first line and three command lines are checked, so the list may gain
    // commands without breaking this test.
    for (const list& args : {list{"--help"}, list{"-h"}, list{"help"}}) {
        SCOPED_TRACE(args[0]);
        run_result r = lgr(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const list out = printed(r.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], "usage: lgr COMMAND [ARGUMENTS]");
        EXPECT_NE(std::find(out.begin(), out.end(), "  info PACKAGE"), out.end());
        EXPECT_NE(std::find(out.begin(), out.end(), "  extract [--png] [--force] PACKAGE DIR"), out.end());
        EXPECT_NE(std::find(out.begin(), out.end(), "  check [DIR...]"), out.end());
    }
}

TEST(lgr_help, of_one_command) {
    scratch_dir dir;
    // "extract -h x" shows that -h wins even with an operand after it. Only the first line of each
    // help is compared.
    for (const list& args : {list{"help", "extract"}, list{"extract", "--help"}, list{"extract", "-h", "x"}}) {
        run_result r = lgr(dir, args);
        EXPECT_EQ(r.status, 0);
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(printed(r.out)[0], "usage: lgr extract [--png] [--force] PACKAGE DIR");
    }
}

// Text as the README shows it: each line indented by four spaces.
std::string indented(const std::string& text) {
    std::string out;
    // Empty lines get no indent, so the README's blank lines need no trailing spaces to match.
    for (const std::string& line : printed(text)) out += (line.empty() ? "" : "    " + line) + "\n";
    return out;
}

// The whole help of each command: the usage line, what it reads and writes,
// its options, its exit statuses and an example; "lgr help NAME" and
// "lgr NAME --help" print the same, and so does the README's command
// section, for every command and for the list of them.
TEST(lgr_help, of_every_command_is_whole_and_the_readme_says_the_same) {
    scratch_dir dir;
    // The README is searched as one string, so each help must appear there as a single contiguous
    // block, every line indented by four spaces.
    const bytes readme_bytes = lgrtest::read_file(LGR_README);
    const std::string readme(readme_bytes.begin(), readme_bytes.end());
    EXPECT_NE(readme.find(indented(lgr(dir, {"--help"}).out)), std::string::npos) << "lgr --help is not in the README";
    // Each name is copied into a std::string, so the + in the usage prefix below concatenates
    // strings rather than pointers.
    for (const std::string name : {"build", "check", "reduce", "info", "extract", "show", "example"}) {
        SCOPED_TRACE(name);
        const run_result r = lgr(dir, {"help", name});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const list out = printed(r.out);
        ASSERT_FALSE(out.empty());
        // rfind with start 0 returns 0 only when out[0] begins with "usage: lgr NAME". This makes
        // it a prefix test, so the rest of the usage line may vary by command.
        EXPECT_EQ(out[0].rfind("usage: lgr " + name, 0), 0u) << out[0];
        // Each section is matched as a line prefix anywhere in the help. Their order is not
        // checked.
        for (const std::string section : {"reads:", "writes:", "options:", "exit status:", "example:"}) {
            const bool found =
                std::any_of(out.begin(), out.end(), [&](const std::string& line) { return line.starts_with(section); });
            EXPECT_TRUE(found) << "no \"" << section << "\" in\n" << r.out;
        }
        // Every command's help must hold these two lines exactly, column spacing included.
        EXPECT_NE(std::find(out.begin(), out.end(), "  -h, --help      show this help"), out.end()) << r.out;
        EXPECT_NE(std::find(out.begin(), out.end(), "  2  bad usage"), out.end()) << r.out;
        // Both ways of asking must give byte-identical output, not just the same first line.
        EXPECT_EQ(lgr(dir, {name, "--help"}).out, r.out);
        // With the whole help indented, the README must hold it word for word.
        EXPECT_NE(readme.find(indented(r.out)), std::string::npos) << "the README does not hold this help";
    }
}

// The options a command takes stand in its help, each with what it does.
TEST(lgr_help, of_a_command_lists_its_options) {
    scratch_dir dir;
    run_result r = lgr(dir, {"reduce", "--help"});
    EXPECT_EQ(r.status, 0);
    const list out = printed(r.out);
    ASSERT_FALSE(out.empty());
    // The same usage line that the reduce usage errors quote, so the two must change together.
    EXPECT_EQ(out[0], "usage: lgr reduce [--dither] [--palette FILE] [IN.tga] [OUT.pcx]");
    // Each option line is compared whole, so the alignment of the description column is part of
    // what is tested.
    for (const std::string line :
         {"  --dither        dither each picture where that brings it nearer as the eye sees it",
          "  --palette FILE  take the palette of FILE (a PCX file or an LGR package) instead of making one"})
        EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << r.out;
}

TEST(lgr_version, is_the_project_version) {
    scratch_dir dir;
    run_result r = lgr(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    // Exactly one line, equal to LGR_EXPECTED_VERSION, and nothing on standard error.
    EXPECT_EQ(printed(r.out), list{LGR_EXPECTED_VERSION});
    EXPECT_EQ(r.err, "");
}

// ---- lgr info --------------------------------------------------------------

// The package of most tests: a pict row and an opti row, 26 entries.
const std::vector<lgrfix::row> two_rows = {{"SKY", pict, 500, G, TL}, {"INFO", opti, 0, U, 0}};

// Five rows, four of them not opti, so 25 + 4 = 29 entries. The first 25 are the required
// pictures, and the last, entry 29, belongs to the row with the escaped name.
TEST(lgr_info, lists_rows_and_entries_with_their_picture_sizes) {
    package p = packed({{"SKY", pict, 500, G, TL},
                        {"grass", text, 0, S, NO},
                        {"HOLE", mask, 0, U, BR},
                        {"INFO", opti, 0, U, 0},
                        {"b\xE9 z", pict, 999, U, T0}});
    // Window 0..15 by 0..7, shown as 16 x 8, since each side is max - min + 1.
    p.entries[0].file = lgrfix::pcx_file(0, 0, 15, 7);
    // Window 3..12 by 2..6, shown as 10 x 5.
    p.entries[1].file = lgrfix::pcx_file(3, 2, 12, 6);
    // Only the manufacturer byte and the four window fields count; they are
    // signed: xmin -2, ymin 0, xmax 5, ymax 2.
    p.entries[2].file = {10, 5, 1, 8, 0xFE, 0xFF, 0, 0, 5, 0, 2, 0};
    // Eleven bytes, too few for info to take a picture size from.
    p.entries[3].file = {10, 5, 1, 8, 0, 0, 0, 0, 5, 0, 2};  // too short
    p.entries[4].file = lgrfix::pcx_file(0, 0, 3, 3);
    // A sound window but a first byte of 11 instead of 10, so info still says "not a PCX".
    p.entries[4].file[0] = 11;
    scratch_dir dir;
    // The bytes are kept so that the first expected line can state their exact count.
    const bytes b = package_bytes(p);
    dir.write("NONAME.LGR", b);

    run_result r = lgr(dir, {"info", "NONAME.LGR"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Row and file names with a space or a byte outside printable ASCII are printed as \xNN:
    // "b\xE9 z" becomes b\xE9\x20z.
    list expected = {
        "package NONAME.LGR: " + std::to_string(b.size()) + " bytes",
        "list rows: 5",
        "  row  name      type  distance  cutting  transparency",
        "    1  SKY       pict       500  G        TL",
        "    2  grass     text         0  S        NO",
        "    3  HOLE      mask         0  U        BR",
        "    4  INFO      opti         0  U        -",
        "    5  b\\xE9\\x20z  pict       999  U        T0",
        "entries: 29",
        "entry  file name      length  picture",
    };
    // The picture column of the first five entries. Every later entry is expected as "not a PCX".
    const char* const pictures[] = {"16 x 8", "10 x 5", "8 x 3", "not a PCX", "not a PCX"};
    for (std::size_t e = 0; e < p.entries.size(); ++e) {
        char line[80];
        // Columns: the entry number right-aligned in 5, the name left-aligned in 12, the length
        // right-aligned in 7. Entry 29's name is given escaped because the raw name holds 0xE9 and
        // a space.
        std::snprintf(line, sizeof line, "%5zu  %-12s  %7zu  %s", e + 1,
                      e == 28 ? "b\\xE9\\x20z.pcx" : p.entries[e].name.c_str(), p.entries[e].file.size(),
                      e < 5 ? pictures[e] : "not a PCX");
        expected.push_back(line);
    }
    EXPECT_EQ(printed(r.out), expected);
}

// The picture size that info reads from a PCX header agrees with an
// independent decoder, also for a window that does not start at 0.
TEST(lgr_info, picture_size_agrees_with_imagemagick) {
    // The test is skipped unless identify sits at /usr/bin.
    if (!std::filesystem::exists("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
    package p = packed({});
    // A window that starts at 3 and 2, so a size computed without subtracting the minimum would
    // disagree.
    p.entries[0].file = lgrfix::pcx_file(3, 2, 12, 6);
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(p));
    // The same PCX bytes as a loose file, for identify to read.
    dir.write("Q1BODY.pcx", p.entries[0].file);

    run_result info = lgr(dir, {"info", "NONAME.LGR"});
    ASSERT_EQ(info.status, 0);
    // The format has no newline, so fgets yields just "W x H" and can be compared whole.
    const std::string command = "/usr/bin/identify -format '%w x %h' '" + (dir / "Q1BODY.pcx").string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char size[64] = {};
    ASSERT_NE(std::fgets(size, sizeof size, pipe), nullptr);
    // A nonzero close status would mean identify failed, and the size read would then not be
    // trusted.
    ASSERT_EQ(pclose(pipe), 0);
    const std::string line = printed(info.out).at(5);
    EXPECT_EQ(line.substr(line.rfind("  ") + 2), size) << line;
}

TEST(lgr_info, names_after_a_double_dash_are_operands) {
    scratch_dir dir;
    dir.write("-pack", package_bytes(packed(two_rows)));
    // Without "--", "-pack" would be taken as an option.
    run_result r = lgr(dir, {"info", "--", "-pack"});
    EXPECT_EQ(r.status, 0);
    // The file is read back so the expected byte count is exact.
    EXPECT_EQ(printed(r.out)[0], "package -pack: " + std::to_string(dir.read("-pack").size()) + " bytes");
}

TEST(lgr_info, a_missing_package_fails_with_status_1) {
    scratch_dir dir;
    run_result r = lgr(dir, {"info", "missing.LGR"});
    // A failure at run time gives status 1, unlike the status 2 of bad usage. The message ends
    // with the system's error text.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(printed(r.err), list{"lgr: cannot read missing.LGR: No such file or directory"});
}

// A package broken in one rule, and the line that names the rule.
struct broken_case {
    // Also the test's name, so it must be a unique identifier.
    const char* what;
    std::function<std::string(bytes&)> damage;  // returns "offset N: rule"
};

void PrintTo(const broken_case& c, std::ostream* out) { *out << c.what; }

class broken_package : public ::testing::TestWithParam<broken_case> {};

// The two-row package: 26 entries, the 25 required pictures plus SKY's, since the opti row INFO
// gets none. It is built once at static initialization, and each case damages a fresh copy of its
// bytes.
const package base = packed(two_rows);

// The "offset N: rule" text that follows "lgr: FILE: " in a refusal line.
std::string at(std::size_t offset, const std::string& rule) { return "offset " + std::to_string(offset) + ": " + rule; }

// Offsets in base: the block's head at 9, row names at 17, types at 37,
// distances at 45, cuttings at 53, transparencies at 61, entries from 69.
const std::size_t marker = lgrfix::end_marker_offset(base);
// Entry 26, index 25, is SKY.pcx and the last entry before the marker.
const std::size_t last_entry = lgrfix::entry_offset(base, 25);

// Layout behind these offsets: five magic bytes, a 4-byte entry count at 5, then the block with
// its version at 9, its row count at 13, ten-byte row names from 17, and one 4-byte field per row
// for each of type, distance, cutting and transparency. With two rows that gives 37, 45, 53 and
// 61, and entries from 69, each a 20-byte name, a 4-byte length and the file.
const broken_case broken_cases[] = {
    {"empty",
     [](bytes& b) {
         b.clear();
         // An empty file is the one case whose rule carries no offset.
         return std::string("an empty file (0 bytes), not an LGR package");
     }},
    {"wrong_magic",
     [](bytes& b) {
         // Changes the fifth byte of the magic.
         b[4] = '3';
         return at(0, "the package does not start with the magic \"LGR12\"");
     }},
    {"truncated_count",
     [](bytes& b) {
         // Keeps the magic and 2 of the 4 count bytes.
         b.resize(7);
         return at(5, "the entry count is cut short by the end of the file (2 of 4 bytes present)");
     }},
    {"count_left_unfinished",
     [](bytes& b) {
         // A count far above 2999.
         put32(b, 5, 0x61616161);
         return at(5, "entry count 1633771873 is outside 25..2999");
     }},
    {"count_below_required",
     [](bytes& b) {
         // One below the 25 required pictures.
         put32(b, 5, 24);
         return at(5, "entry count 24 is outside 25..2999");
     }},
    {"wrong_version",
     [](bytes& b) {
         put32(b, 9, 1003);
         return at(9, "block version 1003 is not 1002");
     }},
    {"negative_rows",
     [](bytes& b) {
         // Negative values go in as two's complement through put32.
         put32(b, 13, -1);
         return at(13, "row count -1 is outside 0..2974 (25 + rows must stay below 3000)");
     }},
    {"too_many_rows",
     [](bytes& b) {
         // 25 + 2975 = 3000, which is not below 3000.
         put32(b, 13, 2975);
         return at(13, "row count 2975 is outside 0..2974 (25 + rows must stay below 3000)");
     }},
    {"truncated_block",
     [](bytes& b) {
         // A block of 8 + 1000 × 26 = 26008 bytes: 8 for version and row count, and 26 per row (a
         // ten-byte name and four 4-byte fields). The bytes present are everything after offset 9.
         put32(b, 13, 1000);
         return at(9, "picture-list block of 1000 rows (26008 bytes) is cut short by the end of the file (" +
                          std::to_string(b.size() - 9) + " bytes present)");
     }},
    {"unterminated_row_name",
     [](bytes& b) {
         // Fills row 1's whole name field, offsets 17..26, with no zero.
         std::fill_n(b.begin() + 17, 10, 'A');
         return at(17, "row 1 name has no terminating zero within its 10 bytes");
     }},
    {"type_out_of_range",
     [](bytes& b) {
         // One past opti.
         put32(b, 37, 104);
         return at(37, "row 1 type 104 is not 100..103 (pict, text, mask, opti)");
     }},
    {"distance_above_999",
     [](bytes& b) {
         put32(b, 45, 1000);
         return at(45, "row 1 distance 1000 is outside 0..999");
     }},
    {"distance_negative",
     [](bytes& b) {
         // 49 = 45 + 4, the distance field of row 2.
         put32(b, 49, -1);
         return at(49, "row 2 distance -1 is outside 0..999");
     }},
    {"cutting_out_of_range",
     [](bytes& b) {
         put32(b, 53, 3);
         return at(53, "row 1 cutting 3 is not 0..2 (U, G, S)");
     }},
    {"transparency_out_of_range",
     [](bytes& b) {
         put32(b, 61, 9);
         return at(61, "row 1 transparency 9 is not 10..15 (NO, T0, TL, TR, BL, BR)");
     }},
    {"opti_with_transparency",
     [](bytes& b) {
         // 65 = 61 + 4, the transparency of row 2, the opti row INFO.
         put32(b, 65, 12);
         return at(65, "row 2 is an opti row with transparency 12 instead of 0");
     }},
    {"count_above_entries",
     [](bytes& b) {
         put32(b, 5, 27);
         // With 27 claimed, the reader reaches the marker after entry 26, so the offset reported
         // is the marker's, not 5.
         return at(marker, "the end marker follows entry 26, but the entry count at offset 5 is 27");
     }},
    {"count_below_entries",
     [](bytes& b) {
         put32(b, 5, 25);
         // With 25 claimed, the reader expects the marker after entry 25 and finds entry 26 at
         // last_entry instead.
         return at(last_entry, "another entry follows entry 25, but the entry count at offset 5 is 25");
     }},
    {"unterminated_entry_name",
     [](bytes& b) {
         // Entry 1's name field, offsets 69..88.
         std::fill_n(b.begin() + 69, 20, 'A');
         return at(69, "entry 1 name has no terminating zero within its 20 bytes");
     }},
    {"length_0",
     [](bytes& b) {
         // Entry 1's length sits at 69 + 20 = 89.
         put32(b, 89, 0);
         return at(89, "entry 1 length 0 is below 1");
     }},
    {"length_negative",
     [](bytes& b) {
         put32(b, 89, -1);
         return at(89, "entry 1 length -1 is below 1");
     }},
    {"length_above_limit",
     [](bytes& b) {
         put32(b, 89, 2000001);
         return at(89, "entry 1 length 2000001 is above 2000000");
     }},
    {"truncated_entry_name",
     [](bytes& b) {
         // Leaves 10 of entry 26's 20 name bytes.
         b.resize(last_entry + 10);
         return at(last_entry, "entry 26 name field is cut short by the end of the file (10 of 20 bytes present)");
     }},
    {"truncated_entry_length",
     [](bytes& b) {
         // 20 name bytes plus 2 of the 4 length bytes.
         b.resize(last_entry + 22);
         return at(last_entry + 20, "entry 26 length is cut short by the end of the file (2 of 4 bytes present)");
     }},
    {"truncated_entry_file",
     [](bytes& b) {
         // 20 + 4 + 3, leaving 3 bytes of entry 26's file.
         b.resize(last_entry + 27);
         return at(last_entry + 24, "entry 26 file is cut short by the end of the file (3 of " +
                                        std::to_string(base.entries[25].file.size()) + " bytes present)");
     }},
    {"missing_end_marker",
     [](bytes& b) {
         // Cuts the file just before the marker.
         b.resize(marker);
         return at(marker, "the end marker E7 05 2E 0B is missing");
     }},
    {"truncated_end_marker",
     [](bytes& b) {
         b.resize(marker + 2);
         return at(marker, "the end marker E7 05 2E 0B is cut short by the end of the file (2 of 4 bytes present)");
     }},
    {"wrong_end_marker",
     [](bytes& b) {
         // Zeroes the marker's first byte. The message quotes all four bytes it found.
         b[marker] = 0;
         return at(marker, "bytes 00 05 2E 0B stand where the end marker E7 05 2E 0B belongs");
     }},
    {"bytes_after_end_marker",
     [](bytes& b) {
         // Three zero bytes after the marker, reported at marker + 4.
         b.insert(b.end(), 3, 0);
         return at(marker + 4, "3 bytes follow the end marker");
     }},
};

TEST_P(broken_package, is_refused_with_the_offset_and_the_rule) {
    // A fresh copy of base's bytes for each case, so one case's damage never reaches another.
    bytes b = package_bytes(base);
    const std::string rule = GetParam().damage(b);
    scratch_dir dir;
    dir.write("NONAME.LGR", b);
    run_result r = lgr(dir, {"info", "NONAME.LGR"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(printed(r.err), list{"lgr: NONAME.LGR: " + rule});
}

// Each instance is named by its what field, which gtest requires to be a unique identifier.
INSTANTIATE_TEST_SUITE_P(lgr, broken_package, ::testing::ValuesIn(broken_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- a console window of its own --------------------------------------------
//
// Under wine a program started on a terminal gets a console that only it is
// attached to, as one started from Explorer does on Windows: lgr then ends
// with "Press a key!" and waits. Started through cmd.exe (a prompt) it shares
// the console and never waits; nor does it ever on POSIX.

struct console_case {
    const char* what;
    list args;
    bool through_prompt;    // started by "cmd /c" (Windows only)
    const char* shows;      // on the screen, spaces left out
    int status;             // POSIX
    // The exit status expected when programs are run through the launcher.
    int windows_status;
    // Whether lgr, run through the launcher, shows "Press a key!" and waits.
    bool windows_waits;
};

void PrintTo(const console_case& c, std::ostream* out) { *out << c.what; }

// The text a terminal shows: without escape sequences (wine's console draws
// every character with some) and without spaces (it moves over them).
std::string shown_text(const std::string& screen) {
    std::string text;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        // An escape starts a sequence. The inner loop skips to its final byte, a letter or '~',
        // and the for loop's ++i then steps past it, so the whole sequence disappears.
        if (screen[i] == '\x1b') {
            while (++i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i])) && screen[i] != '~') {
            }
        } else if (!std::isspace(static_cast<unsigned char>(screen[i]))) {
            text += screen[i];
        }
    }
    return text;
}

// Reads what the program shows until it shows "Press a key!" or ends, or a
// minute has passed.
std::string read_screen(int master) {
    std::string screen;
    char buffer[512];
    // Only quiet 100 ms polls count toward the 600, so a program that keeps writing is read for as
    // long as it writes. Once "Press a key!" is shown, reading stops at once and the program is
    // left waiting.
    for (int waited = 0; waited < 600 && shown_text(screen).find("Pressakey!") == std::string::npos;) {
        pollfd ready = {master, POLLIN, 0};
        const int got_ready = poll(&ready, 1, 100);
        if (got_ready == 0) {
            ++waited;
            continue;
        }
        // A read of zero or less means the slave side is closed or failed, so no more output can
        // come.
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // the terminal's other side has closed
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    return screen;
}

// Waits a minute at most for the program's end, reading what it still shows
// so that the terminal never fills up.
bool ended_within_a_minute(pid_t child, int master, int& status) {
    // 600 rounds of about 100 ms each.
    for (int waited = 0; waited < 600; ++waited) {
        // With WNOHANG this returns 0 while the child runs and its pid once it has ended, filling
        // status.
        if (waitpid(child, &status, WNOHANG) == child) return true;
        pollfd ready = {master, POLLIN, 0};
        char drain[512];
        // Output is drained so a program blocked on a full terminal can still end. Once the slave
        // is closed, poll reports readable at once and read returns 0 or less, so the sleep keeps
        // each round near 100 ms instead of spinning.
        if (poll(&ready, 1, 100) > 0 && read(master, drain, sizeof drain) <= 0) usleep(100 * 1000);
    }
    return false;
}

class console_window : public ::testing::TestWithParam<console_case> {};

TEST_P(console_window, waits_for_a_key_only_when_it_is_lgrs_own) {
    const console_case& c = GetParam();
    // True when programs start through the launcher, the wine case described above. The expected
    // waiting and statuses depend on it.
    const bool windows = lgrtest::programs_run_through_launcher();
    if (c.through_prompt && !windows) GTEST_SKIP() << "only a Windows prompt shares its console";
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(packed(two_rows)));
    list words = lgrtest::program_command("lgr");
    // "cmd /c" goes just before the command's last word; the case's arguments are appended after
    // it.
    if (c.through_prompt) words.insert(words.end() - 1, {"cmd", "/c"});
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // execvp wants mutable char pointers. words outlives argv, and the child gets its own copy of
    // both at the fork.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int master;
    // The child runs on a new pseudo-terminal as its controlling terminal. master is the test's
    // end, where it reads the screen and types keys.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child only changes directory and execs. On failure it calls _exit(127) so it never
        // returns into gtest's copy of the test.
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const std::string shown = shown_text(read_screen(master));
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    // The child waits only under the launcher and only in cases marked windows_waits. The prompt
    // case shares cmd's console and must not wait.
    const bool waits = windows && c.windows_waits;
    EXPECT_EQ(shown.find("Pressakey!") != std::string::npos, waits) << shown;
    int status = 0;
    if (waits) {
        // After 300 ms a waitpid result of 0 shows lgr is still running, so it really waits and
        // did not just print the text and leave.
        usleep(300 * 1000);
        EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "lgr waits for a key";
        // One key press should end the wait.
        ASSERT_EQ(write(master, "k", 1), 1);
    }
    // A child that does not end is killed and reaped, so no process outlives the test. WIFEXITED
    // then fails as well.
    if (!ended_within_a_minute(child, master, status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "lgr did not end";
    }
    EXPECT_TRUE(WIFEXITED(status));
    // The expected status differs by platform: no_arguments expects 2 on POSIX but 0 under the
    // launcher.
    EXPECT_EQ(WEXITSTATUS(status), windows ? c.windows_status : c.status);
    close(master);
}

// The prompt case is skipped off the launcher by the check at the top of the test.
INSTANTIATE_TEST_SUITE_P(
    lgr, console_window,
    ::testing::Values(console_case{"a_command", {"info", "NONAME.LGR"}, false, "packageNONAME.LGR:", 0, 0, true},
                      console_case{"no_arguments", {}, false, "usage:lgrCOMMAND[ARGUMENTS]", 2, 0, true},
                      console_case{"a_command_from_a_prompt", {"info", "NONAME.LGR"}, true, "packageNONAME.LGR:", 0, 0,
                                   false}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- lgr extract -----------------------------------------------------------

// A set that lgrpack packs: the list and a file for every picture that needs
// one.
void write_set(const scratch_dir& dir, const std::string& list_text, const list& files) {
    dir.write("pictures.lst", list_text);
    // The required pictures are always written. A name in files that is also required is written
    // again over its first copy.
    for (const char* name : lgrfix::required_names) dir.write(std::string(name) + ".pcx", lgrfix::file_bytes(name));
    for (const std::string& name : files) dir.write(name + ".pcx", lgrfix::file_bytes(name));
}

// Packs the set with lgrpack, extracts the package into out with lgr,
// packs out again and expects the same package byte for byte; out holds
// exactly the picture files and "pictures.lst".
void expect_round_trip(const std::string& list_text, const list& files, const std::string& out = "out") {
    // A fresh scratch directory for each round trip.
    scratch_dir set;
    write_set(set, list_text, files);
    // lgrpack runs in the set with no arguments and writes NONAME.LGR there, which is read next.
    ASSERT_EQ(run_program("lgrpack", set.path()).status, 0);
    const bytes original = set.read("NONAME.LGR");

    run_result r = lgr(set, {"extract", "NONAME.LGR", out});
    // An ASSERT here returns from this helper only. The calling test still fails.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The count is 25 plus one per listed file, duplicates and required names included. That makes
    // 39 for the every-kind case, with its 14 pict, text and mask rows.
    EXPECT_EQ(printed(r.out), list{"NONAME.LGR: " + std::to_string(25 + files.size()) +
                                   " picture files and pictures.lst written to " + out});

    const std::filesystem::path unpacked = set / out;
    list expected_names = {"pictures.lst"};
    for (const char* name : lgrfix::required_names) expected_names.push_back(std::string(name) + ".pcx");
    for (const std::string& name : files) expected_names.push_back(name + ".pcx");
    std::sort(expected_names.begin(), expected_names.end());
    // A repeated name and a required name each yield one file, so the expected names are
    // deduplicated.
    expected_names.erase(std::unique(expected_names.begin(), expected_names.end()), expected_names.end());
    list found;
    // The directory is listed in no fixed order and sorted before comparing. Nothing besides these
    // files may be in it.
    for (const auto& entry : std::filesystem::directory_iterator(unpacked))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected_names);
    for (const std::string& name : files)
        EXPECT_EQ(lgrtest::read_file(unpacked / (name + ".pcx")), lgrfix::file_bytes(name));

    // Repacking what extract wrote must rebuild the original byte for byte, which proves the
    // written pictures.lst keeps every row's fields.
    ASSERT_EQ(run_program("lgrpack", unpacked).status, 0);
    EXPECT_EQ(lgrtest::read_file(unpacked / "NONAME.LGR"), original);
}

// A nested output path that extract has to create.
TEST(lgr_extract, round_trip_of_the_required_pictures_alone) { expect_round_trip("", {}, "made/on/demand"); }

TEST(lgr_extract, round_trip_of_every_kind_of_row) {
    // The lines vary in letter case, separators, CRLF ends, trailing junk and missing fields. Only
    // the result is tested: lgr extract must write back a list from which lgrpack rebuilds the
    // same bytes.
    const std::string list_text =
        "SKY1 pict 500 G TL\n"
        "sky2\tPICT 0 s tr\r\n"
        "SKY3 pict 999 Uxyz BL\n"
        "SKY4 pict 12abc g br\n"
        "SKY5 pict 7 G T0\n"
        "SKY6 pict 8 S\n"
        "TEXT1 text 300 U NO\n"
        "TEXT2 TEXT 1 g\n"
        "HOLE1 mask\n"
        "HOLE2 mask NO\n"
        "HOLE3 Mask t0\n"
        "INFO1 opti\n"
        "INFO2 opti 5 X ZZ\n"
        "SKY1 pict 400 S TR\n"  // a name listed twice
        "QFLAG text 20 G BR\n"  // the name of a required picture
        "a-b_c!#$ pict 1 G TL\n";
    // The opti rows INFO1 and INFO2 get no picture file, so they are not in this list.
    expect_round_trip(list_text, {"SKY1", "sky2", "SKY3", "SKY4", "SKY5", "SKY6", "TEXT1", "TEXT2", "HOLE1", "HOLE2",
                                  "HOLE3", "SKY1", "QFLAG", "a-b_c!#$"});
}

// A folder that holds a set of its own: extract writes nothing over it
// unless told to, and names the file in the way (letter case aside).
TEST(lgr_extract, into_a_folder_that_holds_a_list_writes_nothing_without_force) {
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(packed(two_rows)));
    std::filesystem::create_directory(dir / "out");
    const std::string own_list = "OLD pict 1 G\nOLD2 text 5 U NO\n";
    // A list in either letter case blocks extract. The message names the file as it is spelled on
    // disk.
    for (const char* list_name : {"pictures.lst", "PICTURES.LST"}) {
        SCOPED_TRACE(list_name);
        dir.write(std::string("out/") + list_name, own_list);
        run_result r = lgr(dir, {"extract", "NONAME.LGR", "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(printed(r.err), list{"lgr: " + lgrtest::shown_path("out", list_name) +
                                       " is there already: nothing was written; give --force to replace it"});
        // Removed so that the next spelling is the only list present.
        std::filesystem::remove(dir / "out" / list_name);
    }
    dir.write("out/pictures.lst", own_list);
    dir.write("out/SKY.pcx", std::string("old"));
    dir.write("out/notes.txt", std::string("mine"));
    // pictures.lst and SKY.pcx are both in the way, so "1 more". notes.txt is not a file extract
    // writes and does not count.
    run_result refused = lgr(dir, {"extract", "NONAME.LGR", "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(printed(refused.err), list{"lgr: " + lgrtest::shown_path("out", "pictures.lst") +
                                         " is there already, and 1 more of the files extract writes: nothing was "
                                         "written; give --force to replace them"});
    EXPECT_EQ(dir.read("out/pictures.lst"), bytes(own_list.begin(), own_list.end()));
    EXPECT_EQ(dir.read("out/SKY.pcx"), bytes({'o', 'l', 'd'}));
    // Nothing was written, not even a picture that was not in the way.
    EXPECT_FALSE(dir.exists("out/Q1BODY.pcx"));

    // --force keeps what it replaces as NAME~, an older NAME~ replaced.
    dir.write("out/SKY.pcx~", std::string("older"));
    // The stale SKY.pcx~ ("older") must end up holding the SKY.pcx being replaced ("old").
    run_result forced = lgr(dir, {"extract", "--force", "NONAME.LGR", "out"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    // Only pictures.lst and SKY.pcx were replaced. The other 25 pictures were new, so they got no
    // backup.
    EXPECT_EQ(printed(forced.out),
              list{"NONAME.LGR: 26 picture files and pictures.lst written to out; the 2 files replaced kept as NAME~"});
    EXPECT_EQ(dir.read("out/SKY.pcx"), lgrfix::file_bytes("SKY"));
    // The list extract writes: CRLF line ends, and the opti row as its name and type only.
    const std::string list_text = "SKY pict 500 G TL\r\nINFO opti\r\n";
    EXPECT_EQ(dir.read("out/pictures.lst"), bytes(list_text.begin(), list_text.end()));
    EXPECT_EQ(dir.read("out/notes.txt"), bytes({'m', 'i', 'n', 'e'}));
    EXPECT_EQ(dir.read("out/pictures.lst~"), bytes(own_list.begin(), own_list.end()));
    EXPECT_EQ(dir.read("out/SKY.pcx~"), bytes({'o', 'l', 'd'}));
    EXPECT_FALSE(dir.exists("out/Q1BODY.pcx~")) << "nothing was there to keep";

    // Again: every file is replaced and kept, the list's copy now the one
    // extract wrote.
    run_result again = lgr(dir, {"extract", "--force", "-v", "NONAME.LGR", "out"});
    // -v prints each written path before the summary.
    ASSERT_EQ(again.status, 0) << again.err;
    const list lines = printed(again.out);
    // 28 lines: 26 picture paths, then pictures.lst, then the summary.
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], lgrtest::shown_path("out", "Q1BODY.pcx"));
    EXPECT_EQ(lines[26], lgrtest::shown_path("out", "pictures.lst"));
    // Now all 27 written files existed already, so each is kept as NAME~.
    EXPECT_EQ(lines[27],
              "NONAME.LGR: 26 picture files and pictures.lst written to out; the 27 files replaced kept as NAME~");
    // The backup now holds the list the previous run wrote, not the hand-written one.
    EXPECT_EQ(dir.read("out/pictures.lst~"), bytes(list_text.begin(), list_text.end()));
}

// -q prints nothing but errors; a package that breaks a rule is still said.
TEST(lgr_quiet, prints_nothing_but_errors) {
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(packed(two_rows)));
    // Each command gets its quiet flag in short or long form and must succeed without printing.
    for (const list& args : {list{"info", "-q", "NONAME.LGR"}, list{"extract", "--quiet", "NONAME.LGR", "out"},
                             list{"show", "-q", "NONAME.LGR"}, list{"example", "-q", "set"}}) {
        SCOPED_TRACE(args[0]);
        const run_result r = lgr(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // Files are still written while quiet: extract's output directory here, and show's HTML file
    // next.
    EXPECT_TRUE(dir.exists("out/pictures.lst"));
    EXPECT_TRUE(dir.exists("NONAME.html"));
    // Five bytes with the wrong magic. Quiet still lets the error line through.
    dir.write("broken.LGR", std::string("LGR13"));
    const run_result broken = lgr(dir, {"info", "-q", "broken.LGR"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(printed(broken.err), list{"lgr: broken.LGR: offset 0: the package does not start with the magic \"LGR12\""});
}

// With --png the pictures' PNG files are written too, and count among the
// files in the way; without it they are not written and stay out of it.
TEST(lgr_extract, with_png_writes_over_no_png_file_either) {
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(packed(two_rows)));
    std::filesystem::create_directory(dir / "out");
    const std::string own = "drawn by hand";
    dir.write("out/SKY.png", own);
    // With --png, SKY.png counts as a file extract would write, so it blocks the run.
    run_result refused = lgr(dir, {"extract", "--png", "NONAME.LGR", "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(printed(refused.err), list{"lgr: " + lgrtest::shown_path("out", "SKY.png") +
                                         " is there already: nothing was written; give --force to replace it"});
    // Without --png the same extract succeeds and leaves SKY.png as it was.
    EXPECT_EQ(lgr(dir, {"extract", "NONAME.LGR", "out"}).status, 0);
    EXPECT_EQ(dir.read("out/SKY.png"), bytes(own.begin(), own.end()));
}

TEST(lgr_extract, fails_when_the_directory_is_a_file) {
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(packed(two_rows)));
    dir.write("out", std::string("a file"));
    run_result r = lgr(dir, {"extract", "NONAME.LGR", "out"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(printed(r.err).size(), 1u);
    // Only the prefix is compared, since the system's error text follows it.
    EXPECT_EQ(printed(r.err)[0].rfind("lgr: cannot create the directory out: ", 0), 0u) << r.err;
    // The failure creates nothing else in the scratch directory.
    EXPECT_EQ(dir.names(), (list{"NONAME.LGR", "out"}));
}

// A package that extract refuses, and the line that says why.
struct refusal_case {
    const char* what;
    // Edits the package model before it is laid out as bytes.
    std::function<std::string(package&)> change;  // returns "offset N: rule"
};

void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.what; }

class refused_package : public ::testing::TestWithParam<refusal_case> {};

// In a package of the single row SKY: its name at 17, its type at 27,
// distance at 31, cutting at 35, transparency at 39; entry 26 is SKY.pcx.
std::string sky_entry(const package& p, const std::string& rule) { return at(lgrfix::entry_offset(p, 25), rule); }

// Keeps the entry name in step with the row name, so the row rule is the one broken.
void rename_sky(package& p, const std::string& name) {
    p.rows[0].name = name;
    p.entries[25].name = name + ".pcx";
}

const refusal_case refusal_cases[] = {
    {"empty_entry_name",
     [](package& p) {
         // Index 25 is entry 26, SKY.pcx, the only entry belonging to a row.
         p.entries[25].name = "";
         return sky_entry(p, "entry 26 has an empty name");
     }},
    {"absolute_entry_name",
     [](package& p) {
         p.entries[25].name = "/abs/SKY.pcx";
         return sky_entry(p, "entry 26 name \"/abs/SKY.pcx\" is an absolute path");
     }},
    {"drive_entry_name",
     [](package& p) {
         p.entries[25].name = "C:SKY.pcx";
         // A drive prefix such as "C:" counts as absolute too.
         return sky_entry(p, "entry 26 name \"C:SKY.pcx\" is an absolute path");
     }},
    {"slash_in_entry_name",
     [](package& p) {
         p.entries[25].name = "../SKY.pcx";
         return sky_entry(p, "entry 26 name \"../SKY.pcx\" holds a path separator");
     }},
    {"backslash_in_entry_name",
     [](package& p) {
         p.entries[25].name = "..\\SKY.pcx";
         // The backslash is printed escaped as \x5C.
         return sky_entry(p, "entry 26 name \"..\\x5CSKY.pcx\" holds a path separator");
     }},
    {"colon_in_entry_name",
     [](package& p) {
         p.entries[25].name = "SKY:x.pcx";
         return sky_entry(p, "entry 26 name \"SKY:x.pcx\" holds a path separator");
     }},
    {"dot_dot_entry_name",
     [](package& p) {
         p.entries[25].name = "..";
         return sky_entry(p, "entry 26 name \"..\" names a directory");
     }},
    {"empty_row_name",
     [](package& p) {
         rename_sky(p, "");
         return at(17, "row 1 name is empty");
     }},
    {"row_name_with_dot",
     [](package& p) {
         rename_sky(p, "SK.Y");
         return at(17, "row 1 name \"SK.Y\" holds a '.'");
     }},
    {"row_name_with_space",
     [](package& p) {
         rename_sky(p, "SK Y");
         return at(17, "row 1 name \"SK\\x20Y\" holds a space, tab, line end or Ctrl-Z");
     }},
    {"row_name_with_tab",
     [](package& p) {
         rename_sky(p, "SK\tY");
         return at(17, "row 1 name \"SK\\x09Y\" holds a space, tab, line end or Ctrl-Z");
     }},
    {"row_name_with_separator",
     [](package& p) {
         p.rows[0].name = "SK:Y";
         return at(17, "row 1 name \"SK:Y\" holds a path separator");
     }},
    {"row_name_of_9_characters",
     [](package& p) {
         rename_sky(p, "SKYSCRAPE");
         return at(17, "row 1 name \"SKYSCRAPE\" is longer than 8 characters");
     }},
    {"bytes_behind_row_name",
     [](package& p) {
         // A zero inside the name, with an X behind it in the same field.
         p.rows[0].name = std::string("SKY\0X", 5);
         return at(17, "row 1 name field holds bytes other than zero behind its terminating zero");
     }},
    {"bytes_behind_entry_name",
     [](package& p) {
         // The entry name field has the same kind of byte behind its zero.
         p.entries[25].name = std::string("SKY.pcx\0X", 9);
         return sky_entry(p, "entry 26 name field holds bytes other than zero behind its terminating zero");
     }},
    {"mask_with_distance",
     [](package& p) {
         p.rows[0] = {"SKY", mask, 5, U, TL};
         // The distance field of the single row sits at 31.
         return at(31, "row 1 has type mask and distance 5, but pictures.lst gives mask rows distance 0");
     }},
    {"opti_with_cutting",
     [](package& p) {
         p.rows[0] = {"SKY", opti, 0, G, 0};
         // An opti row gets no entry, so SKY.pcx is dropped to keep the count lgrpack would write.
         // Cutting G is 1, at offset 35.
         p.entries.pop_back();
         return at(35, "row 1 has type opti and cutting 1, but pictures.lst gives opti rows cutting 0");
     }},
    {"pict_not_transparent",
     [](package& p) {
         p.rows[0].transparency = NO;
         return at(39, "row 1 is a pict row with transparency NO, which lgrpack refuses");
     }},
    {"required_out_of_order",
     [](package& p) {
         // Swaps the first two required entries. The first entry sits at 43, right after the
         // single row.
         std::swap(p.entries[0], p.entries[1]);
         return at(43, "entry 1 is \"Q2BODY.pcx\" where lgrpack puts \"Q1BODY.pcx\"");
     }},
    {"upper_case_ending",
     [](package& p) {
         p.entries[25].name = "SKY.PCX";
         return sky_entry(p, "entry 26 is \"SKY.PCX\" where lgrpack puts \"SKY.pcx\"");
     }},
    {"entry_missing",
     [](package& p) {
         // Dropping SKY.pcx leaves 25 entries. The rule is reported at the count's offset, 5.
         p.entries.pop_back();
         return at(5,
                   "the package has 25 entries where lgrpack writes 26: the 25 required pictures and one for each row "
                   "that is not opti");
     }},
    {"entry_for_opti_row",
     [](package& p) {
         // An opti row plus an entry for it makes 27 entries where 26 belong.
         p.rows.push_back({"INFO", opti, 0, U, 0});
         p.entries.push_back({"INFO.pcx", lgrfix::file_bytes("INFO")});
         return at(5,
                   "the package has 27 entries where lgrpack writes 26: the 25 required pictures and one for each row "
                   "that is not opti");
     }},
    {"one_name_two_files",
     [](package& p) {
         // A second SKY row with different bytes under the same file name, reported at entry 27
         // (index 26).
         p.rows.push_back({"SKY", pict, 1, G, TL});
         p.entries.push_back({"SKY.pcx", lgrfix::file_bytes("other")});
         return at(lgrfix::entry_offset(p, 26),
                   "entry 26 \"SKY.pcx\" and entry 27 \"SKY.pcx\" name one file but hold different bytes");
     }},
    {"names_differing_in_case_only",
     [](package& p) {
         // The names differ only in letter case and are taken as one file. The message quotes both
         // spellings.
         p.rows.push_back({"sky", pict, 1, G, TL});
         p.entries.push_back({"sky.pcx", lgrfix::file_bytes("sky")});
         return at(lgrfix::entry_offset(p, 26),
                   "entry 26 \"SKY.pcx\" and entry 27 \"sky.pcx\" name one file but hold different bytes");
     }},
};

// Each case starts from one pict row SKY, so 26 entries.
TEST_P(refused_package, writes_nothing_and_says_why) {
    package p = packed({{"SKY", pict, 500, G, TL}});
    const std::string rule = GetParam().change(p);
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(p));
    run_result r = lgr(dir, {"extract", "NONAME.LGR", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(printed(r.err), list{"lgr: NONAME.LGR: " + rule});
    // "out" must not exist: extract checks everything before it creates anything.
    EXPECT_EQ(dir.names(), list{"NONAME.LGR"});
}

INSTANTIATE_TEST_SUITE_P(lgr, refused_package, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(lgr_extract, a_refusal_leaves_an_existing_directory_as_it_was) {
    package p = packed({{"SKY", pict, 500, G, TL}});
    // A name with a separator, refused before any file is written.
    p.entries[25].name = "../SKY.pcx";
    scratch_dir dir;
    dir.write("NONAME.LGR", package_bytes(p));
    std::filesystem::create_directory(dir / "out");
    dir.write("out/keep", std::string("kept"));
    run_result r = lgr(dir, {"extract", "NONAME.LGR", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.names(), (list{"NONAME.LGR", "out"}));
    list inside;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
        inside.push_back(entry.path().filename().string());
    // The existing directory keeps exactly its one file.
    EXPECT_EQ(inside, list{"keep"});
}

TEST(lgr_extract, a_broken_package_is_refused_like_info_refuses_it) {
    bytes b = package_bytes(base);
    // Drops the last four bytes, which are the end marker, so extract must report exactly what
    // info reports for missing_end_marker.
    b.resize(b.size() - 4);
    scratch_dir dir;
    dir.write("NONAME.LGR", b);
    run_result r = lgr(dir, {"extract", "NONAME.LGR", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(printed(r.err), list{"lgr: NONAME.LGR: " + at(marker, "the end marker E7 05 2E 0B is missing")});
    // No output directory is created.
    EXPECT_EQ(dir.names(), list{"NONAME.LGR"});
}

}  // namespace
