// How lgrjoin shows its reports: always in full, prompt followed by an empty line.
#include <gtest/gtest.h>

#include "fatal.h"
#include "test_support.h"

namespace {

using lgrtest::run_in_child;
using lgrtest::scratch_dir;

// The same call with and without message.inf gives the same text, so the marker plays no part. The
// prompt is followed by an empty line and the exit status is 1.
TEST(join_report, internal_error_is_always_shown_in_full) {
    scratch_dir dir;
    auto without = run_in_child(dir.path(), [] { internal_error("Nincs memoria!"); });
    dir.write("message.inf", "");
    auto with = run_in_child(dir.path(), [] { internal_error("Nincs memoria!"); });
    EXPECT_EQ(without.out, "Nincs memoria!\nPress a key!\n\n");
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(without.status, 1);
}

// The empty third argument adds an empty line before the prompt. The memory message is printed as
// written, not replaced.
TEST(join_report, user_error_prints_message_and_present_details) {
    scratch_dir dir;
    auto both = run_in_child(dir.path(), [] { user_error("Cannot open TGA file!", "Q1BODY.tga", ""); });
    EXPECT_EQ(both.out, "Cannot open TGA file!\nQ1BODY.tga\n\nPress a key!\n\n");
    EXPECT_EQ(both.status, 1);
    auto memory = run_in_child(dir.path(), [] { user_error("Not enough memory!"); });
    EXPECT_EQ(memory.out, "Not enough memory!\nPress a key!\n\n");
}

}  // namespace
