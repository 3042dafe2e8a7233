// Output files replace their target only once complete; an error stop or an
// interrupt removes every unfinished one; leftovers of killed runs are found
// by their names.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "fatal.h"
#include "output_file.h"
#include "platform.h"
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

// The temporary files stand beside their targets under the names that the
// leftover finder knows.
TEST(output_file, temporary_names_are_the_ones_leftovers_are_found_by) {
    scratch_dir dir;
    output_file out;
    ASSERT_NE(out.open((dir / "tmp.pcx").string().c_str()), nullptr);
    const list names = dir.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(is_temporary_of(names[0], "tmp.pcx")) << names[0];
    EXPECT_EQ(leftover_temporaries(dir.path(), {"tmp.pcx"}), std::vector<std::filesystem::path>{dir / names[0]});
}

// Six outputs open at once, the second and the fifth of them finished; then
// the run stops. Every unfinished one goes, however many there are.
void six_outputs_then(const std::function<void()>& stop) {
    std::array<output_file, 6> outputs;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        std::FILE* file = outputs[i].open(("out" + std::to_string(i)).c_str());
        if (!file) _exit(100);
        std::fputs("new", file);
    }
    if (!outputs[1].commit() || !outputs[4].commit()) _exit(101);
    stop();
}

struct stop_case {
    const char* what;
    std::function<void()> stop;
    int status;
    int signal;
};

void PrintTo(const stop_case& c, std::ostream* out) { *out << c.what; }

class unfinished_outputs : public ::testing::TestWithParam<stop_case> {};

TEST_P(unfinished_outputs, all_go_when_the_run_stops) {
    scratch_dir dir;
    auto result = lgrtest::run_in_child(dir.path(), [] { six_outputs_then(GetParam().stop); });
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.signal, GetParam().signal);
    EXPECT_EQ(dir.names(), (list{"out1", "out4"}));
}

INSTANTIATE_TEST_SUITE_P(
    output_file, unfinished_outputs,
    ::testing::Values(stop_case{"error", [] { user_error("Could not write to file: "); }, 1, 0},
                      stop_case{"interrupt", [] { raise(SIGINT); }, -1, SIGINT},
                      stop_case{"termination", [] { raise(SIGTERM); }, -1, SIGTERM},
                      stop_case{"hang_up", [] { raise(SIGHUP); }, -1, SIGHUP}),
    [](const auto& info) { return std::string(info.param.what); });

// A signal that was ignored before the first output stays ignored.
TEST(output_file, an_ignored_signal_stays_ignored) {
    scratch_dir dir;
    auto result = lgrtest::run_in_child(dir.path(), [] {
        signal(SIGHUP, SIG_IGN);
        output_file out;
        std::fputs("new", out.open("out.bin"));
        raise(SIGHUP);
        if (!out.commit()) _exit(100);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.names(), list{"out.bin"});
}

// Why an output failed is kept: the name taken by a directory fails as a
// rename would, in commit, and the directory stays; a full device says so.
TEST(output_file, keeps_the_cause_of_a_failure) {
    scratch_dir dir;
    std::filesystem::create_directory(dir / "taken");
    output_file onto_a_directory;
    std::FILE* file = onto_a_directory.open((dir / "taken").string().c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(onto_a_directory.write("new", 3));
    EXPECT_FALSE(onto_a_directory.commit());
    EXPECT_EQ(onto_a_directory.error(), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(dir.names(), list{"taken"});

    output_file full;
    ASSERT_NE(full.open("/dev/full"), nullptr);
    EXPECT_TRUE(full.write("new", 3)) << "the bytes wait in the spool";
    EXPECT_FALSE(full.commit());
    EXPECT_EQ(full.error(), ENOSPC);
    EXPECT_STREQ(platform::error_text(full.error()), "no space left on the device");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A stream gets the bytes as they stand at commit, so that a writer may
// seek back and fill in a count, as lgrpack does; "-" is standard output.
TEST(output_file, a_stream_gets_the_finished_bytes) {
    scratch_dir dir;
    auto result = lgrtest::run_in_child(dir.path(), [] {
        output_file out;
        std::FILE* file = out.open("-");
        if (!file) _exit(100);
        std::fputs("count ?: three words", file);
        std::fseek(file, 6, SEEK_SET);
        std::fputc('3', file);
        std::fflush(stdout);
        if (!out.commit()) _exit(101);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "count 3: three words");
    EXPECT_TRUE(dir.names().empty());
}

// An abandoned stream gets nothing at all.
TEST(output_file, an_abandoned_stream_gets_nothing) {
    scratch_dir dir;
    auto result = lgrtest::run_in_child(dir.path(), [] {
        output_file out;
        std::fputs("half", out.open("-"));
        user_error("Could not write to file: ", "-");
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.find("half"), std::string::npos) << result.out;
}

// Leftovers are the output's name, the marker and six letters or digits.
TEST(leftover_temporaries, are_the_outputs_temporary_files_and_nothing_else) {
    scratch_dir dir;
    const list leftovers = {"SKY.pcx.tmp-000000", "tmp.pcx.tmp-aZ09qQ", "tmp.tga.tmp-XXXXXX"};
    const list others = {
        "tmp.pcx",              // the output itself
        "tmp.pcx.tmp-aZ09q",    // a suffix of five
        "tmp.pcx.tmp-aZ09qQ7",  // a suffix of seven
        "tmp.pcx.tmp-aZ0-qQ",   // a suffix with a sign
        "tmp.pcx.tmp-aZ09qQ.bak",
        "tmp.pcx.tmp-",
        "tmp.pcx.TMP-aZ09qQ",
        "tmp.pcx.tmpxaZ09qQ",
        "xtmp.pcx.tmp-aZ09qQ",  // no output of that name
        "sky.pcx.tmp-000000",   // nor of this one: the case differs
        "OTHER.pcx.tmp-000000",
        "tmp.pcx.tmp-aZ09qQ.tmp-aZ09qQ",
    };
    for (const std::string& name : leftovers) dir.write(name, "left");
    for (const std::string& name : others) dir.write(name, "kept");
    std::filesystem::create_directory(dir / "NONAME.LGR.tmp-abcdef");  // a directory is no leftover

    std::vector<std::filesystem::path> expected;
    for (const std::string& name : leftovers) expected.push_back(dir / name);
    EXPECT_EQ(leftover_temporaries(dir.path(), {"tmp.tga", "tmp.pcx", "NONAME.LGR", "SKY.pcx"}), expected);
    EXPECT_TRUE(leftover_temporaries(dir.path(), {}).empty());
    EXPECT_TRUE(leftover_temporaries(dir / "missing", {"tmp.pcx"}).empty());
}

}  // namespace
