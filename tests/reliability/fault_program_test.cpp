// Faults from outside, met by the real programs in a scratch directory: memory
// that runs out, a directory that cannot be written, an output name that is
// taken. Every run must end with status 1 and the program's own message, leave
// any previous file of the name it was writing as it was, and leave no
// temporary file behind. An interrupt in the middle of an output must leave
// no temporary file either, and end the program by its signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program_sets.h"
#include "test_support.h"
#include "tga_fixture.h"

namespace {

namespace fs = std::filesystem;
using lgrtest::bytes;
using reltest::cut_set;
using reltest::join_set;
using reltest::pack_set;
using lgrtest::child_limits;
using lgrtest::lines;
using lgrtest::run_program;
using lgrtest::run_result;
using lgrtest::scratch_dir;
using text_lines = std::vector<std::string>;
using files = std::map<std::string, bytes>;

constexpr bool sanitized = lgrtest::address_sanitized;

// ---------------------------------------------------------------------------
// Files in the directory

bool is_temporary(const std::string& name) { return name.find(".tmp-") != std::string::npos; }

files regular_files(const scratch_dir& dir) {
    files found;
    for (const std::string& name : dir.names()) {
        if (fs::is_regular_file(dir / name)) found[name] = dir.read(name);
    }
    return found;
}

// Puts the directory back as it was: files added by a run go, changed ones
// get their old bytes.
void restore(const scratch_dir& dir, const files& before) {
    for (const std::string& name : dir.names()) {
        if (!before.count(name)) fs::remove_all(dir / name);
    }
    for (const auto& [name, content] : before) {
        if (!fs::is_regular_file(dir / name) || dir.read(name) != content) dir.write(name, content);
    }
}

// A failed run leaves each file as it was or as a finished run writes it,
// and no temporary file.
void expect_whole_files(const scratch_dir& dir, const files& before, const files& finished) {
    for (const auto& [name, content] : regular_files(dir)) {
        EXPECT_FALSE(is_temporary(name)) << name << " is left behind";
        if (is_temporary(name)) continue;
        const auto old = before.find(name);
        const auto done = finished.find(name);
        const bool as_before = old != before.end() && old->second == content;
        const bool as_finished = done != finished.end() && done->second == content;
        EXPECT_TRUE(as_before || as_finished) << name << " is neither the previous file nor a whole new one";
    }
}

// The message of a report: its first line, or behind "message.inf accessed"
// and its empty line, the third. Our own tools report on standard error.
std::string message_of(const run_result& result) {
    const text_lines shown = lines(result.out.empty() ? result.err : result.out);
    if (shown.size() >= 3 && shown[0] == "message.inf accessed") return shown[2];
    return shown.empty() ? std::string() : shown[0];
}

// ---------------------------------------------------------------------------
// Memory that runs out at every allocation in turn
//
// An address-space limit set in the child makes a request for memory really
// fail. Below some limit the loader itself gives up (status 127, before the
// program's first instruction); from there the limit goes up a page at a
// time until the program finishes, so every allocation of the program fails
// in turn, also those of the C++ runtime and of the standard streams.

struct ceiling_case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::function<void(const scratch_dir&)> arrange;  // a set the program finishes
    const char* previous_output;                      // given older bytes before every run
    std::string finished;                             // how the first line of a finished run begins
    std::set<std::string> messages;                   // every message a run may stop with
    std::set<std::string> must_show;                  // messages some limit must bring
};

void PrintTo(const ceiling_case& c, std::ostream* out) { *out << c.what; }

constexpr long long page = 4096;
constexpr long long loader_failed = 127;

run_result run_under(const ceiling_case& c, const scratch_dir& dir, long long limit) {
    return run_program(c.program, dir.path(), c.args, child_limits{.address_space = limit});
}

// The lowest limit, in pages, at which the program gets past the loader.
long long lowest_start(const ceiling_case& c, const scratch_dir& dir, const files& before) {
    long long low = 256;      // 1 MiB: the loader fails
    long long high = 65536;   // 256 MiB: the program runs
    while (high - low > 1) {
        const long long middle = (low + high) / 2;
        const run_result result = run_under(c, dir, middle * page);
        restore(dir, before);
        (result.status == loader_failed && result.out.empty() ? low : high) = middle;
    }
    return high;
}

class memory_ceiling : public ::testing::TestWithParam<ceiling_case> {};

TEST_P(memory_ceiling, every_allocation_that_fails_stops_with_a_message) {
    const ceiling_case& c = GetParam();
    if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit here";
    if (lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "an address-space limit would stop the launcher (wine) itself";

    scratch_dir reference;
    c.arrange(reference);
    ASSERT_TRUE(message_of(run_program(c.program, reference.path(), c.args)).starts_with(c.finished));
    const files finished = regular_files(reference);

    scratch_dir dir;
    c.arrange(dir);
    dir.write("message.inf", "");
    dir.write(c.previous_output, "older bytes");
    const files before = regular_files(dir);

    std::set<std::string> shown;
    constexpr int most_runs = 4096;
    long long limit = lowest_start(c, dir, before);
    for (int runs = 0;; ++runs, ++limit) {
        ASSERT_LT(runs, most_runs) << "no limit let " << c.program << " finish";
        const run_result result = run_under(c, dir, limit * page);
        SCOPED_TRACE(std::to_string(limit * page) + " bytes of address space");
        ASSERT_EQ(result.signal, 0) << "ended by a signal; standard error: " << result.err;
        const std::string message = message_of(result);
        if (result.status == 0 && message.starts_with(c.finished)) break;
        if (result.status == loader_failed && result.out.empty()) continue;  // a mapping of the loader's
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_TRUE(c.messages.count(message)) << "stopped with \"" << message << "\"";
        shown.insert(message);
        expect_whole_files(dir, before, finished);
        restore(dir, before);
    }
    for (const std::string& message : c.must_show) {
        EXPECT_TRUE(shown.count(message)) << "never \"" << message << "\"; shown: " << testing::PrintToString(shown);
    }
}

// lgr check says a file it cannot open for want of memory is a problem of
// that file: the list, or any of the TGA files of the set.
std::set<std::string> check_messages() {
    const std::string reason = ": error: cannot be read: Cannot allocate memory";
    std::set<std::string> messages = {"lgr: Not enough memory!", "pictures.lst:0" + reason +
                                                                     ": the list of the set's pictures must be a file "
                                                                     "that can be read"};
    for (const char* name : mergertest::required_names) {
        messages.insert(std::string(name) + ".tga:0" + reason +
                        ": the picture's TGA file must be a file lgrjoin can read (one of the 25 pictures every set "
                        "holds)");
        messages.insert(std::string(name) +
                        ".tga:0: error: not enough memory for its pixels: close other programs (one of the 25 "
                        "pictures every set holds)");
    }
    for (const char* stage : {"read the list", "plan the strip", "reduce the colours"})
        messages.insert(std::string("pictures.lst:0: error: not enough memory to ") + stage);
    return messages;
}

INSTANTIATE_TEST_SUITE_P(
    programs, memory_ceiling,
    ::testing::Values(
        ceiling_case{"lgrjoin",
                     "lgrjoin",
                     {},
                     join_set,
                     "tmp.tga",
                     "TMP.TGA is written!",
                     {"Nincs memoria!", "Could not open file:", "Cannot open TGA file!", "Nem nyilik TGA file!: ",
                      "pic15::alloc nem tudott lefoglalni!", "Fillboxbuffer-nel nincs eleg memoria!",
                      "Can't open tga file for writing!"},
                     {"Nincs memoria!", "pic15::alloc nem tudott lefoglalni!"}},
        ceiling_case{"lgrcut",
                     "lgrcut",
                     {},
                     cut_set,
                     "Q1BODY.pcx",
                     "25 PCX files are written!",
                     {"Not enough memory!", "Could not open PCX file!:", "pic8::alloc memory!", "Could not open file:",
                      "Cannot open TGA file!", "pcxsave-ben nem nyilik file!: "},
                     {"Not enough memory!", "pic8::alloc memory!"}},
        ceiling_case{"lgrpack",
                     "lgrpack",
                     {},
                     pack_set,
                     "NONAME.LGR",
                     "LGR file is written: ",
                     {"Could not open for writing the file: ", "memory!", "Could not open file:",
                      "Could not open for reading the file: ", "Not enough memory!"},
                     {"memory!", "Not enough memory!"}},
        ceiling_case{"lgr_info", "lgr", {"info", "NONAME.LGR"}, reltest::package_set, "pictures.lst",
                     "package NONAME.LGR: ", {"lgr: Not enough memory!"}, {"lgr: Not enough memory!"}},
        ceiling_case{"lgr_extract", "lgr", {"extract", "--force", "NONAME.LGR", "."}, reltest::package_set, "Q1BODY.pcx",
                     "NONAME.LGR: 25 picture files and pictures.lst written to .", {"lgr: Not enough memory!"},
                     {"lgr: Not enough memory!"}},
        ceiling_case{"lgr_check", "lgr", {"check"}, join_set, "tmp.tga", "0 errors, 0 warnings: ",
                     check_messages(), {"lgr: Not enough memory!"}},
        ceiling_case{"lgr_reduce", "lgr", {"reduce"}, reltest::strip_set, "tmp.pcx", "tmp.pcx: ",
                     {"lgr: Not enough memory!", "lgr: Cannot open TGA file! tmp.tga", "lgr: Nem nyilik TGA file!: tmp.tga",
                      "lgr: pic15::alloc nem tudott lefoglalni!", "lgr: Could not open file: pictures.lst",
                      "lgr: pcxsave-ben nem nyilik file!: tmp.pcx"},
                     {"lgr: Not enough memory!", "lgr: pic15::alloc nem tudott lefoglalni!"}}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// Output that cannot be written or put in place

struct blocked_case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::function<void(const scratch_dir&)> arrange;
    std::function<void(const scratch_dir&)> block;
    text_lines shown;  // with "message.inf" present; our own tools on standard error
    child_limits limits = {};
    bool posix_only = false;  // the message holds a POSIX path and error text
};

void PrintTo(const blocked_case& c, std::ostream* out) { *out << c.what; }

class blocked_output : public ::testing::TestWithParam<blocked_case> {};

TEST_P(blocked_output, stops_with_a_message_and_changes_nothing) {
    const blocked_case& c = GetParam();
    if (c.limits.unprivileged && lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "the launcher (wine) runs only for the owner of its prefix";
    if (c.posix_only && lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "the Windows programs show Windows paths and error texts";
    scratch_dir dir;
    c.arrange(dir);
    dir.write("message.inf", "");
    c.block(dir);
    const std::vector<std::string> names_before = dir.names();
    const files before = regular_files(dir);
    const run_result result = run_program(c.program, dir.path(), c.args, c.limits);
    EXPECT_EQ(lines(result.out + result.err), c.shown);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.names(), names_before) << "no file is added, none is left behind";
    for (const auto& [name, content] : regular_files(dir)) EXPECT_TRUE(before.at(name) == content) << name << " changed";
}

// A directory in the place of the output, with a file in it, so that the
// finished file cannot be renamed over it.
std::function<void(const scratch_dir&)> directory_named(const char* name) {
    return [name](const scratch_dir& dir) {
        fs::create_directory(dir / name);
        dir.write(std::string(name) + "/inside", "kept");
    };
}

void read_only(const scratch_dir& dir) { chmod(dir.path().c_str(), 0555); }

void nothing(const scratch_dir&) {}

// The package set whose first picture is larger than the file-size limit
// below; its file in the directory then gets older bytes.
void package_with_a_large_first_picture(const scratch_dir& dir) {
    reltest::pack_set(dir);
    dir.write("Q1BODY.pcx", bytes(5000, 0x5A));
    reltest::package_set_from_files(dir);
    dir.write("Q1BODY.pcx", "an older picture");
}

INSTANTIATE_TEST_SUITE_P(
    outputs, blocked_output,
    ::testing::Values(
        blocked_case{"lgrjoin_directory_not_writable", "lgrjoin", {},
                     [](const scratch_dir& dir) {
                         join_set(dir);
                         dir.write("tmp.tga", "an older strip");
                     },
                     read_only, mergertest::report({"Can't open tga file for writing!"}), {.unprivileged = true}},
        blocked_case{"lgrpack_package_name_taken_by_a_directory", "lgrpack", {}, pack_set,
                     directory_named("NONAME.LGR"), {"Could not write to file: ", "NONAME.LGR", "Press a key!"}},
        blocked_case{"lgrcut_picture_name_taken_by_a_directory", "lgrcut", {}, cut_set, directory_named("Q1BODY.pcx"),
                     {"message.inf accessed", "", "pcxsave-ben nem ir!: ", "Q1BODY.pcx", "Press a key!"}},
        blocked_case{"lgr_extract_directory_not_writable", "lgr", {"extract", "--force", "NONAME.LGR", "."},
                     package_with_a_large_first_picture, read_only,
                     {"lgr: cannot create ./Q1BODY.pcx: Permission denied"}, {.unprivileged = true}},
        blocked_case{"lgr_extract_file_cut_short", "lgr", {"extract", "--force", "NONAME.LGR", "."},
                     package_with_a_large_first_picture, nothing, {"lgr: cannot write ./Q1BODY.pcx: File too large"},
                     {.file_size = 1000}, true}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// Interrupts in the middle of an output
//
// The program runs in a process group of its own. Once one of its outputs is
// unfinished (its temporary file is there), the group is stopped; if the
// temporary file is still there, the signal goes out and the group goes on.
// A run that ended or put that output in place before it was stopped proves
// nothing and is tried again.
//
// Under wine only SIGINT reaches a Windows program, as the console's Ctrl-C
// event, and the program ends with the status of an interrupted console
// program, 0xC000013A, of which a POSIX parent sees the low byte. The event's
// handler runs on a thread that wine starts a while later, so the program
// often finishes a small file first: only lgrjoin and lgrcut, whose first
// outputs are large, are tried there. lgr build's steps get the event only when they
// share lgr's console, which wine gives only on a terminal: that case is
// tried by hand.

struct interrupt_case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::function<void(const scratch_dir&)> arrange;
    int signal;
    // Who gets the signal: the program alone, or its group as from Ctrl-C on
    // a terminal.
    enum receiver { alone, group } to;
    bool under_wine;  // the case can be tried under wine
};

constexpr int interrupted_console_status = 0xC000013A & 0xFF;

void PrintTo(const interrupt_case& c, std::ostream* out) { *out << c.what; }

// Every file in the directory and below, by its path inside the directory.
std::vector<std::string> files_below(const scratch_dir& dir) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(dir.path(), error), end; !error && entry != end; entry.increment(error))
        found.push_back(fs::relative(entry->path(), dir.path()).string());
    return found;
}

// The output whose temporary file is there, if one is.
std::optional<std::string> unfinished_output(const scratch_dir& dir) {
    for (const std::string& name : files_below(dir)) {
        if (is_temporary(name)) return name.substr(0, name.find(".tmp-"));
    }
    return std::nullopt;
}

// Starts the program in dir, leader of a new process group, with standard
// input closed, its output thrown away and the interrupt signals at their
// defaults.
pid_t start_in_group(const interrupt_case& c, const scratch_dir& dir) {
    std::vector<std::string> words = lgrtest::program_command(c.program);
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        close(STDIN_FILENO);
        for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (child > 0) setpgid(child, child);
    return child;
}

struct interrupted_run {
    std::optional<std::string> output;  // unfinished when the signal went out
    int wait_status = 0;
};

interrupted_run interrupt_while_writing(const interrupt_case& c, const scratch_dir& dir) {
    const pid_t child = start_in_group(c, dir);
    interrupted_run run;
    if (child < 0) return run;
    while (!run.output) {
        if (waitpid(child, &run.wait_status, WNOHANG) == child) return run;  // finished first
        if (!unfinished_output(dir)) {
            usleep(100);
            continue;
        }
        killpg(child, SIGSTOP);
        if (waitpid(child, &run.wait_status, WUNTRACED) == child && !WIFSTOPPED(run.wait_status)) return run;
        run.output = unfinished_output(dir);
        if (!run.output) killpg(child, SIGCONT);
    }
    if (c.to == interrupt_case::group) killpg(child, c.signal);
    else kill(child, c.signal);
    killpg(child, SIGCONT);
    while (waitpid(child, &run.wait_status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

// A Windows program deletes a file it still has open: the file goes when
// the last handle to it is closed. Windows closes a program's handles before
// its end is seen; wine's server does so a moment after. Waits for that, a
// few seconds at most.
void wait_for_wines_server(const scratch_dir& dir) {
    for (int tries = 0; tries < 1000 && unfinished_output(dir); ++tries) usleep(5000);
}

class interrupt : public ::testing::TestWithParam<interrupt_case> {};

TEST_P(interrupt, in_the_middle_of_an_output_leaves_no_temporary_file) {
    const interrupt_case& c = GetParam();
    const bool windows = lgrtest::programs_run_through_launcher();
    if (windows && !c.under_wine) GTEST_SKIP() << "wine turns no other interrupt of this case into a console event";
    scratch_dir dir;
    c.arrange(dir);
    // No set holds an output of its program yet, and no program changes its
    // inputs: what a run adds is all it leaves.
    const std::vector<std::string> before = dir.names();
    const auto was_there = [&](const std::string& name) {
        return std::find(before.begin(), before.end(), name) != before.end();
    };
    constexpr int most_attempts = 20;
    for (int attempt = 1;; ++attempt) {
        ASSERT_LE(attempt, most_attempts) << "the program was never caught in the middle of an output";
        const interrupted_run run = interrupt_while_writing(c, dir);
        if (windows) wait_for_wines_server(dir);
        const std::vector<std::string> left = files_below(dir);
        const bool put_in_place = run.output && fs::exists(dir / *run.output);
        for (const std::string& name : dir.names()) {
            if (!was_there(name)) fs::remove_all(dir / name);
        }
        // Ended first, or stopped too late: the output was finished after all.
        if (!run.output || put_in_place) continue;

        SCOPED_TRACE("interrupted while writing " + *run.output + " (attempt " + std::to_string(attempt) + ")");
        if (windows) {
            ASSERT_TRUE(WIFEXITED(run.wait_status)) << "wait status " << run.wait_status;
            EXPECT_EQ(WEXITSTATUS(run.wait_status), interrupted_console_status);
        } else {
            ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << "wait status " << run.wait_status;
            EXPECT_EQ(WTERMSIG(run.wait_status), c.signal);
        }
        for (const std::string& name : left) EXPECT_FALSE(is_temporary(name)) << name << " is left behind";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    programs, interrupt,
    ::testing::Values(
        interrupt_case{"lgrjoin", "lgrjoin", {}, reltest::large_join_set, SIGINT, interrupt_case::group, true},
        interrupt_case{"lgr_reduce", "lgr", {"reduce"}, reltest::large_strip_set, SIGTERM, interrupt_case::alone,
                       false},
        interrupt_case{"lgrcut", "lgrcut", {}, reltest::large_cut_set, SIGINT, interrupt_case::alone, true},
        interrupt_case{"lgrpack", "lgrpack", {}, reltest::large_pack_set, SIGHUP, interrupt_case::alone, false},
        interrupt_case{"lgr_extract", "lgr", {"extract", "NONAME.LGR", "out"}, reltest::large_package_set, SIGINT,
                       interrupt_case::group, false},
        interrupt_case{"lgr_build_ctrl_c", "lgr", {"build", "--steps"}, reltest::large_build_set, SIGINT,
                       interrupt_case::group, true},
        interrupt_case{"lgr_build_terminated", "lgr", {"build", "--steps"}, reltest::large_build_set, SIGTERM,
                       interrupt_case::alone, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
