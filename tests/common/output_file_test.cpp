// Output files replace their target only once complete.
#include <gtest/gtest.h>

#include "fatal.h"
#include "output_file.h"
#include "test_support.h"

namespace {

using lgrtest::scratch_dir;
using list = std::vector<std::string>;

TEST(output_file, commit_replaces_the_target) {
    scratch_dir dir;
    dir.write("out.bin", "old");
    std::string target = (dir / "out.bin").string();
    output_file out;
    std::FILE* f = out.open(target.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    EXPECT_EQ(dir.names().size(), 2u) << "the temporary file stands beside the target";
    EXPECT_EQ(dir.read("out.bin"), lgrtest::bytes({'o', 'l', 'd'}));
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(dir.names(), list{"out.bin"});
    EXPECT_EQ(dir.read("out.bin"), lgrtest::bytes({'n', 'e', 'w'}));
}

TEST(output_file, an_error_stop_leaves_the_old_file_and_no_temporary) {
    scratch_dir dir;
    dir.write("out.bin", "old");
    auto result = lgrtest::run_in_child(dir.path(), [] {
        output_file out;
        std::fputs("half", out.open("out.bin"));
        user_error("Could not write to file: ", "out.bin");
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.names(), list{"out.bin"});
    EXPECT_EQ(dir.read("out.bin"), lgrtest::bytes({'o', 'l', 'd'}));
}

TEST(output_file, cannot_be_made_in_a_missing_directory) {
    scratch_dir dir;
    output_file out;
    EXPECT_EQ(out.open((dir / "missing" / "out.bin").string().c_str()), nullptr);
    EXPECT_FALSE(out.commit());
}

TEST(output_file, abandon_removes_the_temporary) {
    scratch_dir dir;
    {
        output_file out;
        ASSERT_NE(out.open((dir / "out.bin").string().c_str()), nullptr);
    }
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
