// How lgrpack and lgrcut show their reports, with and without "message.inf".
#include <gtest/gtest.h>

#include "fatal.h"
#include "test_support.h"

namespace {

using lgrtest::lines;
using lgrtest::run_in_child;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;

// call runs in a child process, and marker says whether message.inf is made in its directory
// first. shown and status are the child's output lines and exit status.
struct report_case {
    const char* what;
    std::function<void()> call;
    bool marker;
    list shown;
    int status;
};

class gated_report : public ::testing::TestWithParam<report_case> {};

TEST_P(gated_report, shows_the_lines_and_ends_with_the_status) {
    const report_case& c = GetParam();
    scratch_dir dir;
    // An empty file is enough; as the directory test below shows, only the name counts.
    if (c.marker) dir.write("message.inf", "");
    // The reports end the process, so each one runs in a child: the status is 1 after an error and
    // 0 after report_done.
    auto result = run_in_child(dir.path(), c.call);
    EXPECT_EQ(lines(result.out), c.shown);
    EXPECT_EQ(result.status, c.status);
}

// Without the marker, an internal error shows only a fixed apology and a memory message is
// replaced by one. With the marker, the marker line, an empty line, the message and its details
// come out. Other user errors look the same either way, and an empty detail prints as an empty
// line.
INSTANTIATE_TEST_SUITE_P(
    reports, gated_report,
    ::testing::Values(
        report_case{"internal_hidden", [] { internal_error("pic8::ppixelben success = 0!", "a", "b"); }, false,
                    {"Sorry, internal error.", "Press a key!"}, 1},
        report_case{"internal_shown", [] { internal_error("pic8::ppixelben success = 0!", "a", "b"); }, true,
                    {"message.inf accessed", "", "pic8::ppixelben success = 0!", "a", "b", "Press a key!"}, 1},
        report_case{"internal_one_detail", [] { internal_error("M", "x"); }, true,
                    {"message.inf accessed", "", "M", "x", "Press a key!"}, 1},
        report_case{"memory_hidden", [] { user_error("Not enough memory!"); }, false,
                    {"Sorry, out of memory!", "Press a key!"}, 1},
        report_case{"memory_shown", [] { user_error("Not enough memory!", "d"); }, true,
                    {"message.inf accessed", "", "Not enough memory!", "d", "Press a key!"}, 1},
        report_case{"memory_test_is_case_sensitive", [] { user_error("Memory!"); }, false,
                    {"Memory!", "Press a key!"}, 1},
        report_case{"about_memory_is_no_memory_message", [] { user_error("about memory"); }, false,
                    {"about memory", "Press a key!"}, 1},
        report_case{"user_with_details", [] { user_error("Could not open file:", "pictures.lst"); }, true,
                    {"Could not open file:", "pictures.lst", "Press a key!"}, 1},
        report_case{"empty_detail_prints_empty_line", [] { user_error("M", "", "x"); }, false,
                    {"M", "", "x", "Press a key!"}, 1},
        report_case{"message_with_own_line_end", [] { report_done("7 PCX files are written!\n"); }, false,
                    {"7 PCX files are written!", "", "Press a key!"}, 0},
        report_case{"finished_run", [] { report_done("LGR file is written: ", "NONAME.LGR"); }, false,
                    {"LGR file is written: ", "NONAME.LGR", "Press a key!"}, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(gated_report, marker_matches_without_regard_to_case) {
    scratch_dir dir;
    dir.write("MESSAGE.INF", "");
    auto result = run_in_child(dir.path(), [] { internal_error("M"); });
    EXPECT_EQ(lines(result.out), (list{"message.inf accessed", "", "M", "Press a key!"}));
}

// A directory by that name counts as the marker, so it is found by name alone.
TEST(gated_report, marker_may_be_a_directory) {
    scratch_dir dir;
    std::filesystem::create_directory(dir / "message.inf");
    auto result = run_in_child(dir.path(), [] { internal_error("M"); });
    EXPECT_EQ(lines(result.out), (list{"message.inf accessed", "", "M", "Press a key!"}));
}

// Every true case ends in lowercase memory! and no false one does. So Memory! and about memory in
// the cases above were shown as written.
TEST(gated_report, memory_message_rule) {
    EXPECT_TRUE(is_memory_message("pic8::alloc memory!"));
    EXPECT_TRUE(is_memory_message("memory!"));
    EXPECT_FALSE(is_memory_message("Memory!"));
    EXPECT_FALSE(is_memory_message("memory about"));
    EXPECT_FALSE(is_memory_message("Could not open file:"));
}

}  // namespace
