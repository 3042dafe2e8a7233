// Malformed input files met by the real programs: each run stops with its
// message (in full when "message.inf" is there, behind the apology when not)
// and status 1. Only what no other test of the programs reaches is here, and
// inputs that are no regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pcx_fixture.h"
#include "program_sets.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using lgrtest::lines;
using lgrtest::run_program;
using lgrtest::scratch_dir;
using text_lines = std::vector<std::string>;

struct malformed_case {
    const char* what;
    const char* program;
    std::function<void(const scratch_dir&)> arrange;  // a working set with one file spoilt
    text_lines hidden;                                // without "message.inf"
    text_lines shown;                                 // with it
};

void PrintTo(const malformed_case& c, std::ostream* out) { *out << c.what; }

class malformed_input : public ::testing::TestWithParam<malformed_case> {};

TEST_P(malformed_input, stops_with_its_message) {
    const malformed_case& c = GetParam();
    for (bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "with message.inf" : "without message.inf");
        scratch_dir dir;
        c.arrange(dir);
        if (marker) dir.write("message.inf", "");
        const lgrtest::run_result result = run_program(c.program, dir.path());
        EXPECT_EQ(lines(result.out), marker ? c.shown : c.hidden);
        EXPECT_EQ(result.status, 1);
    }
}

const text_lines internal_hidden = {"Sorry, internal error.", "Press a key!"};

text_lines internal_shown(const std::string& message, const std::string& detail = {}) {
    text_lines out = {"message.inf accessed", ""};
    for (const std::string& line : lines(message + "\n")) out.push_back(line);
    if (!detail.empty()) out.push_back(detail);
    out.push_back("Press a key!");
    return out;
}

// The working set of lgrcut with a strip of the given header window and a
// few rows of pixels.
std::function<void(const scratch_dir&)> strip_window(int xmin, int ymin, int xmax, int ymax) {
    return [=](const scratch_dir& dir) {
        reltest::cut_set(dir);
        pcxtest::pcx_header header;
        header.xmin = xmin;
        header.ymin = ymin;
        header.xmax = xmax;
        header.ymax = ymax;
        header.bytes_per_line = 4;
        dir.write("tmp.pcx", pcxtest::pcx_file(header, bytes(64, 1), pcxtest::test_palette()));
    };
}

INSTANTIATE_TEST_SUITE_P(
    files, malformed_input,
    ::testing::Values(
        malformed_case{"strip_window_of_width_0", "lgrcut", strip_window(5, 0, 4, 3), internal_hidden,
                       internal_shown("sizep tul pici pic8::lefoglalban!")},
        malformed_case{"strip_window_upside_down", "lgrcut", strip_window(0, 3, 3, -7), internal_hidden,
                       internal_shown("sizep tul pici pic8::lefoglalban!")}),
    [](const auto& info) { return std::string(info.param.what); });

// An input that is no regular file: a FIFO, which would make the opening
// wait for a writer for ever, or a directory, which reads as an empty file.
// Each is refused at once with the program's message for an input it cannot
// open.
struct not_regular_case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::function<void(const scratch_dir&)> arrange;  // a set the program finishes
    const char* input;                                // made a FIFO or a directory
    text_lines shown;                                 // standard output and standard error
};

void PrintTo(const not_regular_case& c, std::ostream* out) { *out << c.what; }

class not_regular_input : public ::testing::TestWithParam<not_regular_case> {};

TEST_P(not_regular_input, is_refused_like_a_file_that_cannot_be_opened) {
    const not_regular_case& c = GetParam();
    if (lgrtest::programs_run_through_launcher()) GTEST_SKIP() << "Windows has no FIFOs in its folders";
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a directory");
        scratch_dir dir;
        c.arrange(dir);
        std::filesystem::remove(dir / c.input);
        if (fifo) ASSERT_EQ(mkfifo((dir / c.input).c_str(), 0644), 0);
        else std::filesystem::create_directory(dir / c.input);
        const lgrtest::run_result result = run_program(c.program, dir.path(), c.args, {.seconds = 20});
        EXPECT_EQ(result.signal, 0) << "it waited";
        EXPECT_EQ(lines(result.out + result.err), c.shown);
        EXPECT_EQ(result.status, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    files, not_regular_input,
    ::testing::Values(
        not_regular_case{"list_of_lgrjoin", "lgrjoin", {}, reltest::join_set, "pictures.lst",
                         {"Could not open file:", "pictures.lst", "Press a key!", ""}},
        not_regular_case{"picture_of_lgrjoin", "lgrjoin", {}, reltest::join_set, "Q2BODY.tga",
                         {"Cannot open TGA file!", "Q2BODY.tga", "Press a key!", ""}},
        not_regular_case{"strip_of_lgrcut", "lgrcut", {}, reltest::cut_set, "tmp.pcx",
                         {"Could not open PCX file!:", "tmp.pcx", "Press a key!"}},
        not_regular_case{"picture_of_lgrpack", "lgrpack", {}, reltest::pack_set, "Q1BODY.pcx",
                         {"Could not open for reading the file: ", "Q1BODY.pcx", "Press a key!"}},
        not_regular_case{"strip_of_lgr_reduce", "lgr", {"reduce"}, reltest::strip_set, "tmp.tga",
                         {"lgr: Cannot open TGA file! tmp.tga"}},
        not_regular_case{"package_of_lgr_info", "lgr", {"info", "NONAME.LGR"}, reltest::package_set, "NONAME.LGR",
                         {"lgr: cannot read NONAME.LGR: not a regular file"}}),
    [](const auto& info) { return std::string(info.param.what); });

// A strip of one pixel whose row claims 32767 bytes per line and runs on
// past 2^31 columns: the end of the row is tested on the column as a signed
// 16-bit number, and the runs here never land on 32767 there, so the row
// only ends with the file. The column must not overflow on the way.
bytes endless_row_strip() {
    pcxtest::pcx_header header = pcxtest::header_for(1, 1);
    header.bytes_per_line = 32767;
    constexpr long long row_end = 32767;
    constexpr long long target = (1LL << 31) + 32768;  // the palette's packets then stay clear of row_end
    bytes rows;
    rows.reserve(70u << 20);
    for (long long column = 0; column < target;) {
        long long count = std::min(63LL, target - column);
        if ((column + count) % 65536 == row_end) --count;
        rows.push_back(static_cast<unsigned char>(0xC0 | count));
        rows.push_back(0);
        column += count;
    }
    return pcxtest::pcx_file(header, rows, pcxtest::test_palette());
}

TEST(malformed_strip, a_row_past_2_gigapixels_ends_with_the_file) {
    scratch_dir dir;
    reltest::cut_set(dir);
    dir.write("tmp.pcx", endless_row_strip());
    dir.write("message.inf", "");
    const lgrtest::run_result result = run_program("lgrcut", dir.path());
    EXPECT_EQ(lines(result.out), internal_shown("\nNem tud olvasni PCX-ben", "tmp.pcx"));
    EXPECT_EQ(result.status, 1);
}

}  // namespace
