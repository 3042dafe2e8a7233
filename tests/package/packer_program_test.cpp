// lgrpack, run as a program in a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "package_expectation.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using lgrtest::lines;
using lgrtest::run_program;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;
using packtest::expected_package;
using packtest::opti_rows;
using packtest::picture_bytes;
using packtest::row;

// A set: the list and a PCX file for every required picture and every row
// that needs one.
void write_set(const scratch_dir& dir, const std::string& list_text, const std::vector<row>& rows) {
    // The list is written before the files; failure cases that remove or rewrite it do so
    // afterwards, in their arrange step.
    dir.write("pictures.lst", list_text);
    // Writes exactly the files lgrpack must read: the required pictures and one for each non-opti
    // row, with duplicate names writing the same file again.
    for (const std::string& name : packtest::entry_names(rows)) dir.write(name + ".pcx", picture_bytes(name));
}

// The lines, split by lines(), that every finished run prints.
const list written = {"LGR file is written: ", "NONAME.LGR", "Press a key!"};

TEST(packer, empty_list_packs_the_required_pictures) {
    scratch_dir dir;
    write_set(dir, "", {});
    auto result = run_program("lgrpack", dir.path());
    EXPECT_EQ(lines(result.out), written);
    EXPECT_EQ(result.status, 0);
    bytes package = dir.read("NONAME.LGR");
    EXPECT_EQ(package, expected_package({}));
    // Byte 5 is the low byte of the entry count that follows the five-byte tag, and an empty list
    // gives just the 25 required entries.
    EXPECT_EQ(package[5], 25);
}

// Packs a set made for the list over an older package: a finished run, and
// the package of the rows.
void expect_packed(const std::string& list_text, const std::vector<row>& rows) {
    scratch_dir dir;
    write_set(dir, list_text, rows);
    // A stale package is left in place, so the whole-file comparison also shows that the run
    // replaces it rather than appending to it or keeping its bytes.
    dir.write("NONAME.LGR", "an older package");
    auto result = run_program("lgrpack", dir.path());
    EXPECT_EQ(lines(result.out), written);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("NONAME.LGR"), expected_package(rows));
}

TEST(packer, rows_of_every_kind) {
    const std::string text =
        "SKY pict 500 G TL\r\n"
        "INFO1 opti 5 X ZZ\n"
        "Hole mask BR\n"
        "words text 0 s NO\n"
        "SKY pict 999 U tr\n"
        "Q1BODY pict 3 u bl\n"
        "INFO2 opti\n"
        "last text 12 g T0\n"
        "\n"
        "after the empty line nothing counts\n";
    // Letter codes read without regard to case: G is 1, U is 0 and s is 2 for cutting; NO is 10,
    // T0 is 11, TL is 12, tr is 13, bl is 14 and BR is 15. Opti rows keep zeros whatever follows
    // them. The duplicate SKY stays as two rows, and the row after the empty line is absent.
    const std::vector<row> rows = {{"SKY", 100, 500, 1, 12},  {"INFO1", 103, 0, 0, 0}, {"Hole", 102, 0, 0, 15},
                                   {"words", 101, 0, 2, 10},  {"SKY", 100, 999, 0, 13}, {"Q1BODY", 100, 3, 0, 14},
                                   {"INFO2", 103, 0, 0, 0},   {"last", 101, 12, 1, 11}};
    expect_packed(text, rows);
}

// "pictures.lst" is DOS text on every platform: a Ctrl-Z ends the line it
// stands in, and one at the start of a line ends the list.
TEST(packer, a_ctrl_z_in_the_list_ends_a_line_or_the_list) {
    // The first Ctrl-Z ends "A pict 1 G", so "B opti 9" is a line of its own; the Ctrl-Z that
    // starts the next line ends the list, so C is never read and no C.pcx is written.
    const std::string text = std::string("A pict 1 G\x1a") + "B opti 9\r\n" + "\x1a" + "C pict 2 G\n";
    expect_packed(text, {{"A", 100, 1, 1, 12}, {"B", 103, 0, 0, 0}});
}

TEST(packer, a_list_of_opti_rows_gives_the_required_entries_only) {
    scratch_dir dir;
    std::vector<row> rows;
    std::string text;
    // 2974 opti rows is the largest list accepted (2975 fails below); all the rows go into the
    // block but none adds an entry, so only the 25 required pictures are packed.
    for (int i = 0; i < 2974; ++i) {
        rows.push_back({"I" + std::to_string(i), 103, 0, 0, 0});
        text += "I" + std::to_string(i) + " opti\n";
    }
    write_set(dir, text, rows);
    auto result = run_program("lgrpack", dir.path());
    EXPECT_EQ(lines(result.out), written);
    EXPECT_EQ(dir.read("NONAME.LGR"), expected_package(rows));
}

TEST(packer, names_match_files_without_regard_to_case) {
    scratch_dir dir;
    write_set(dir, "Sky pict 1 G\n", {{"Sky", 100, 1, 1, 12}});
    // Only the case of the file names changes; the contents stay the same.
    std::filesystem::rename(dir / "pictures.lst", dir / "PICTURES.LST");
    std::filesystem::rename(dir / "Q1BODY.pcx", dir / "q1body.PCX");
    std::filesystem::rename(dir / "Sky.pcx", dir / "SKY.pcx");
    auto result = run_program("lgrpack", dir.path());
    EXPECT_EQ(lines(result.out), written);
    // Stored names keep the list's spelling "Sky", not the spelling of the file found on disk.
    EXPECT_EQ(dir.read("NONAME.LGR"), expected_package({{"Sky", 100, 1, 1, 12}})) << "names as listed";
}

TEST(packer, a_file_of_2000000_bytes_is_the_largest_accepted) {
    scratch_dir dir;
    write_set(dir, "", {});
    // QFRAME is the last required picture and is written last, so its content ends just before the
    // trailer.
    dir.write("QFRAME.pcx", bytes(2000000, 0x5A));
    auto result = run_program("lgrpack", dir.path());
    EXPECT_EQ(lines(result.out), written);
    bytes package = dir.read("NONAME.LGR");
    // Takes the 4-byte length and the 2000000 content bytes: from 2000008 bytes before the end up
    // to the four trailer bytes.
    bytes tail(package.end() - 2000000 - 8, package.end() - 4);
    // Rebuilds the little-endian length from its four bytes.
    EXPECT_EQ(tail[0] | tail[1] << 8 | tail[2] << 16 | tail[3] << 24, 2000000);
    EXPECT_EQ(std::count(tail.begin() + 4, tail.end(), 0x5A), 2000000);
}

// A failing run: its lines, status 1, the previous package untouched and no
// temporary file left.
struct failure_case {
    // Printed by PrintTo when gtest shows the parameter.
    const char* what;
    // Changes a complete set and its previous package into the case's fault.
    std::function<void(const scratch_dir&)> arrange;
    // The expected lines without the final "Press a key!", which the test appends.
    list shown;
    // Limits for the child process; the cases set file_size or unprivileged.
    lgrtest::child_limits limits = {};
};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.what; }

class packer_failure : public ::testing::TestWithParam<failure_case> {};

TEST_P(packer_failure, reports_and_leaves_the_previous_package) {
    const failure_case& c = GetParam();
    if (c.limits.unprivileged && lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "wine runs only for the owner of its prefix, so the program cannot run as another user";
    scratch_dir dir;
    write_set(dir, "", {});
    dir.write("NONAME.LGR", "the previous package");
    c.arrange(dir);
    // Names are taken after arrange, so a file the run leaves behind shows up as a difference.
    const auto before = dir.names();
    auto result = run_program("lgrpack", dir.path(), {}, c.limits);
    list expected = c.shown;
    expected.push_back("Press a key!");
    EXPECT_EQ(lines(result.out), expected);
    EXPECT_EQ(result.status, 1);
    // The bytes of "the previous package", written before arrange and expected unchanged.
    EXPECT_EQ(dir.read("NONAME.LGR"), bytes({'t', 'h', 'e', ' ', 'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'p', 'a',
                                             'c', 'k', 'a', 'g', 'e'}));
    EXPECT_EQ(dir.names(), before) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    failures, packer_failure,
    ::testing::Values(
        failure_case{"no_list", [](const scratch_dir& d) { std::filesystem::remove(d / "pictures.lst"); },
                     {"Could not open file:", "pictures.lst"}},
        failure_case{"bad_list", [](const scratch_dir& d) { d.write("pictures.lst", "A pict 5 G\nB.pcx pict 5 G\n"); },
                     {"There is an extension in the picture name:", "B.pcx pict 5 G", "File: PICTURES.LST, Line: 2"}},
        failure_case{"missing_required", [](const scratch_dir& d) { std::filesystem::remove(d / "Q1BODY.pcx"); },
                     {"Could not open for reading the file: ", "Q1BODY.pcx"}},
        failure_case{"missing_row_file", [](const scratch_dir& d) { d.write("pictures.lst", "A opti\nB mask\n"); },
                     {"Could not open for reading the file: ", "B.pcx"}},
        failure_case{"empty_file", [](const scratch_dir& d) { d.write("Q2LEG.pcx", bytes{}); },
                     {"File is 0 bytes:", "Q2LEG.pcx"}},
        failure_case{"too_long", [](const scratch_dir& d) { d.write("QEXIT.pcx", bytes(2000001, 1)); },
                     {"File is too long (>2000000bytes):", "QEXIT.pcx"}},
        failure_case{"opaque_pict",
                     [](const scratch_dir& d) {
                         // The text and mask rows with NO pass, but the pict row with "no" is
                         // refused. Each file holds one byte so that none of them is empty.
                         d.write("pictures.lst", "T text 1 G NO\nM mask NO\nP pict 1 G no\n");
                         for (const char* n : {"T", "M", "P"}) d.write(std::string(n) + ".pcx", "x");
                     },
                     {"Picture file must be transparent!", "P"}},
        failure_case{"too_many_pictures", [](const scratch_dir& d) { d.write("pictures.lst", opti_rows(2975)); },
                     {"Too many pcx files in PICTURES.LST file!"}},
        failure_case{"short_write_of_the_block", [](const scratch_dir& d) { d.write("pictures.lst", opti_rows(2000)); },
                     {"Cannot write pictures.lst information!"}, {.file_size = 100}},
        failure_case{"short_write_of_an_entry", [](const scratch_dir&) {}, {"Could not write to file: ", "NONAME.LGR"},
                     {.file_size = 300}},
        failure_case{"unwritable_directory",
                     [](const scratch_dir& d) {
                         // A read-only directory stops the package from being created there; the
                         // run needs another user, since the superuser bypasses mode bits.
                         chmod(d.path().c_str(), 0555);
                     },
                     {"Could not open for writing the file: ", "NONAME.LGR"}, {.unprivileged = true}}));

}  // namespace

namespace {

constexpr bool sanitized = lgrtest::address_sanitized;

// With the address space limited, the copy buffer cannot be had while the
// program itself still starts: lgrpack reports the shortage in its own words.
TEST(packer, no_memory_for_the_copy_buffer) {
    if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit allows";
    if (lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "the address-space limit would stop the launcher (wine) before the program starts";
    scratch_dir dir;
    write_set(dir, "", {});
    // Tries limits from 4 MiB to just under 64 MiB in 64 KiB steps and uses the first one at which
    // the program starts but its buffer cannot be allocated.
    for (long long limit = 4 << 20; limit < 64 << 20; limit += 64 << 10) {
        auto result = run_program("lgrpack", dir.path(), {}, {.address_space = limit});
        // Status 1 with no output means the program never reached its own code; a finished run has
        // status 0 and is passed over here too.
        if (result.status != 1 || result.out.empty()) continue;  // the loader itself failed
        if (lines(result.out) != list{"Sorry, out of memory!", "Press a key!"}) continue;
        // With an empty message.inf present, the same shortage is reported in the wording checked
        // below.
        dir.write("message.inf", "");
        auto shown = run_program("lgrpack", dir.path(), {}, {.address_space = limit});
        EXPECT_EQ(lines(shown.out), (list{"message.inf accessed", "", "Not enough memory!", "Press a key!"}));
        EXPECT_EQ(shown.status, 1);
        EXPECT_FALSE(dir.exists("NONAME.LGR"));
        // 27 files: pictures.lst, the 25 required pictures and message.inf, with no package beside
        // them.
        EXPECT_EQ(dir.names().size(), 27u) << "no temporary file is left";
        return;
    }
    ADD_FAILURE() << "no address-space limit made the copy buffer fail";
}

}  // namespace

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads from the terminal's master side until text has appeared.
std::string read_until(int master, const std::string& text) {
    std::string seen;
    char buffer[256];
    // Stops at the text, or when read gives end or an error, for example once the child has closed
    // the terminal.
    while (seen.find(text) == std::string::npos) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

// On a terminal the screen is cleared, keys typed while the program worked
// are dropped, and only a fresh key press ends the program.
TEST(packer, on_a_terminal_waits_for_a_fresh_key) {
    if (lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "the launcher's console (wine's) draws the screen with escape sequences of its own";
    scratch_dir dir;
    write_set(dir, "", {});
    int master;
    // forkpty makes a new pseudo-terminal the child's standard streams, so the program sees a
    // terminal.
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit keeps the child from running the test process's exit handlers and gtest's teardown
        // a second time.
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        std::string program = lgrtest::program_path("lgrpack");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen = read_until(master, "Press a key!");
    // The output must start with the clear-screen and cursor-home sequences.
    EXPECT_EQ(screen.rfind("\x1b[2J\x1b[H", 0), 0u) << "the screen is cleared first";
    // The terminal turns each newline into \r\n on output.
    EXPECT_NE(screen.find("LGR file is written: \r\nNONAME.LGR\r\nPress a key!"), std::string::npos);
    // After 200 ms the child must still be running, which shows it waits rather than exiting on
    // its own.
    usleep(200 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program waits for a key";
    // The key is sent only after "Press a key!" has appeared, so it is a fresh press.
    ASSERT_EQ(write(master, "k", 1), 1);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string rest;
    char buffer[64];
    // Drains what is left until the master side reports end or an error once the child is gone.
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(rest.find('k'), std::string::npos) << "the key is not echoed";
    close(master);
}

}  // namespace
