// The packer's last write in this process: the entry count goes over the
// placeholder at offset 5, and a package where it cannot go there is
// reported, never saved as written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "packer.h"
#include "test_support.h"

namespace {

using lgrtest::lines;

TEST(write_entry_count, goes_over_the_placeholder) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("LGR12aaaa and the rest", file);
    write_entry_count(file, 0x01020304, "NONAME.LGR");
    std::rewind(file);
    char start[16] = {};
    ASSERT_EQ(std::fread(start, 1, 12, file), 12u);
    std::fclose(file);
    EXPECT_EQ(std::string(start, 12), std::string("LGR12\x04\x03\x02\x01 an", 12));
}

// A package on which the write position cannot move (here a pipe): the
// count would land behind the end marker.
TEST(write_entry_count, stops_when_the_move_to_offset_5_fails) {
    lgrtest::scratch_dir dir;
    const lgrtest::run_result result = lgrtest::run_in_child(dir.path(), [] {
        int ends[2];
        if (pipe(ends) != 0) return;
        std::FILE* package = fdopen(ends[1], "wb");
        std::fputs("LGR12aaaa", package);
        write_entry_count(package, 25, "NONAME.LGR");
        std::fputs("count written\n", stdout);
    });
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{"Could not write to file: ", "NONAME.LGR", "Press a key!"}));
    EXPECT_EQ(result.status, 1);
}

}  // namespace
