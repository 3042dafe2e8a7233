// Outputs go where the user points, for the fixed names of the programs and
// for the names lgr's commands are given alike: a symbolic link is written
// through (its file gets the bytes, the link stays), a FIFO, a character
// device or - is written as a stream and never replaced, and a full disk is
// named as the cause. Two outputs stand for all: lgrpack's NONAME.LGR and
// the page of lgr show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "package_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using lgrtest::bytes;
using lgrtest::printed;
using lgrtest::run_program;
using lgrtest::run_result;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;

// One of the two outputs: the program that writes it, in a folder "set"
// that holds what it reads, and the name it writes there.
struct output_case {
    const char* what;
    const char* output;  // the name in the folder "set"
    std::function<run_result(const scratch_dir&, const std::string& output)> run;
};

void PrintTo(const output_case& c, std::ostream* out) { *out << c.what; }

// A set that lgrpack packs: the list and a file for every picture.
void write_set(const fs::path& set) {
    fs::create_directories(set);
    lgrtest::write_file(set / "pictures.lst", {'S', 'K', 'Y', ' ', 'p', 'i', 'c', 't', ' ', '1', ' ', 'G'});
    for (const char* name : lgrfix::required_names)
        lgrtest::write_file(set / (std::string(name) + ".pcx"), lgrfix::file_bytes(name));
    lgrtest::write_file(set / "SKY.pcx", lgrfix::file_bytes("SKY"));
}

// The inputs of both outputs in the folder "set": lgrpack's set and the
// package that lgr show reads.
void write_inputs(const scratch_dir& dir) {
    write_set(dir / "set");
    lgrtest::write_file(dir / "set" / "package.LGR", lgrfix::package_bytes(lgrfix::packed({})));
}

run_result run_lgrpack(const scratch_dir& dir, const std::string&) {
    return run_program("lgrpack", dir / "set", {}, {.seconds = 60});
}

run_result run_show(const scratch_dir& dir, const std::string& output) {
    return run_program("lgr", dir / "set", {"show", "package.LGR", output}, {.seconds = 60});
}

const output_case outputs[] = {
    {"lgrpack", "NONAME.LGR", run_lgrpack},
    {"lgr_show", "page.html", run_show},
};

// The bytes each output gets when its name is nothing yet: what every other
// kind of output must get too.
bytes plain_output(const output_case& c) {
    scratch_dir dir;
    write_inputs(dir);
    const run_result r = c.run(dir, c.output);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return lgrtest::read_file(dir / "set" / c.output);
}

class output_kind : public ::testing::TestWithParam<output_case> {
protected:
    void SetUp() override {
        write_inputs(dir);
        fs::create_directories(dir / "game");
        expected = plain_output(GetParam());
    }

    fs::path output() const { return dir / "set" / GetParam().output; }
    run_result run() const { return GetParam().run(dir, GetParam().output); }

    // No temporary file stands in either folder.
    void expect_no_temporary() const {
        for (const char* folder : {"set", "game"})
            for (const auto& entry : fs::directory_iterator(dir / folder))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }

    scratch_dir dir;
    bytes expected;
};

// Links, FIFOs and devices are POSIX outputs: the Windows programs under
// wine are not asked.
bool windows_programs() { return lgrtest::programs_run_through_launcher(); }
constexpr const char* posix_only = "links, FIFOs and devices are POSIX outputs";

TEST_P(output_kind, a_link_is_written_through_and_stays_a_link) {
    if (windows_programs()) GTEST_SKIP() << posix_only;
    lgrtest::write_file(dir / "game" / "target", {'o', 'l', 'd'});
    fs::create_symlink(fs::path("..") / "game" / "target", output());
    const run_result r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(output()));
    EXPECT_EQ(fs::read_symlink(output()), fs::path("..") / "game" / "target");
    EXPECT_EQ(lgrtest::read_file(dir / "game" / "target"), expected);
    expect_no_temporary();
}

// A link that leads to nothing yet, through a second link: the file is made
// where the last one points.
TEST_P(output_kind, a_chain_of_links_to_nothing_yet_makes_the_file_at_its_end) {
    if (windows_programs()) GTEST_SKIP() << posix_only;
    fs::create_symlink(dir / "game" / "made", dir / "game" / "second");
    fs::create_symlink(dir / "game" / "second", output());
    const run_result r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(output()));
    EXPECT_TRUE(fs::is_symlink(dir / "game" / "second"));
    EXPECT_EQ(lgrtest::read_file(dir / "game" / "made"), expected);
    expect_no_temporary();
}

TEST_P(output_kind, a_loop_of_links_is_refused_and_stays) {
    if (windows_programs()) GTEST_SKIP() << posix_only;
    fs::create_symlink(dir / "game" / "b", dir / "game" / "a");
    fs::create_symlink(dir / "game" / "a", dir / "game" / "b");
    fs::create_symlink(dir / "game" / "a", output());
    const run_result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_symlink(output()));
    EXPECT_TRUE(fs::is_symlink(dir / "game" / "a"));
    expect_no_temporary();
}

TEST_P(output_kind, a_fifo_gets_the_bytes_and_stays_a_fifo) {
    if (windows_programs()) GTEST_SKIP() << posix_only;
    ASSERT_EQ(mkfifo(output().c_str(), 0600), 0) << std::strerror(errno);
    bytes read;
    std::thread reader([&] {
        std::ifstream in(output(), std::ios::binary);
        read.assign(std::istreambuf_iterator<char>(in), {});
    });
    const run_result r = run();
    // A program that never opened the FIFO leaves the reader waiting.
    const int unblock = open(output().c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    reader.join();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read, expected);
    struct stat info;
    ASSERT_EQ(lstat(output().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    expect_no_temporary();
}

// A character device is a stream too: /dev/null takes the bytes and stays.
TEST_P(output_kind, a_device_is_written_as_a_stream_and_never_replaced) {
    if (windows_programs()) GTEST_SKIP() << posix_only;
    fs::create_symlink("/dev/null", output());
    const run_result r = run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(fs::read_symlink(output()), "/dev/null");
    expect_no_temporary();
}

INSTANTIATE_TEST_SUITE_P(outputs, output_kind, ::testing::ValuesIn(outputs),
                         [](const auto& info) { return std::string(info.param.what); });

// A full device: lgrpack stops with its own message, as it always has;
// lgr (show, build, reduce) names the cause and the file. Nothing is left
// behind.
TEST(full_disk, lgrpack_stops_with_its_own_message_and_lgr_says_no_space_is_left) {
    if (lgrtest::programs_run_through_launcher()) GTEST_SKIP() << "/dev/full is a POSIX device";
    scratch_dir dir;
    write_inputs(dir);
    fs::create_symlink("/dev/full", dir / "set" / "NONAME.LGR");
    const run_result pack = run_lgrpack(dir, "NONAME.LGR");
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(printed(pack.out), (list{"Could not write to file: ", "NONAME.LGR", "Press a key!"}));
    const run_result show = run_show(dir, "/dev/full");
    EXPECT_EQ(show.status, 1);
    EXPECT_EQ(printed(show.err), list{"lgr: cannot write /dev/full: no space left on the device"});

    // lgr build's package and lgr reduce's strip alike.
    ASSERT_EQ(run_program("lgr", dir.path(), {"example", "example"}).status, 0);
    const run_result built = run_program("lgr", dir.path(), {"build", "-o", "/dev/full", "example"});
    EXPECT_EQ(built.status, 1);
    EXPECT_EQ(printed(built.err), list{"lgr: cannot write /dev/full: no space left on the device"});
    ASSERT_EQ(run_program("lgr", dir.path(), {"build", "--steps", "example"}).status, 0);
    const run_result reduced = run_program("lgr", dir / "example", {"reduce", "tmp.tga", "/dev/full"});
    EXPECT_EQ(reduced.status, 1);
    EXPECT_EQ(printed(reduced.err), list{"lgr: cannot write /dev/full: no space left on the device"});
}

// A small file system that fills up: the page does not fit. Mounting needs
// root rights that a container may not give.
class small_tmpfs {
public:
    explicit small_tmpfs(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
        why_ = mounted_ ? "" : std::strerror(errno);
    }
    ~small_tmpfs() {
        if (mounted_) umount(at_.c_str());
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

TEST(full_disk, on_a_small_file_system_the_page_is_refused_naming_the_cause) {
    if (lgrtest::programs_run_through_launcher()) GTEST_SKIP() << "mounting is a POSIX test";
    scratch_dir dir;
    lgrtest::write_file(dir / "package.LGR", lgrfix::package_bytes(lgrfix::packed({})));
    small_tmpfs small(dir / "small");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.why();
    lgrtest::write_file(dir / "small" / "page.html", {'o', 'l', 'd'});
    lgrtest::write_file(dir / "small" / "NONAME.LGR", {'o', 'l', 'd'});
    // Every byte taken, so that no output can fit.
    {
        std::FILE* filler = std::fopen((dir / "small" / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const bytes piece(4096, 'x');
        while (std::fwrite(piece.data(), 1, piece.size(), filler) == piece.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    const run_result r = run_program("lgr", dir.path(), {"show", "package.LGR", "small/page.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(printed(r.err), list{"lgr: cannot write small/page.html: no space left on the device"});
    EXPECT_EQ(lgrtest::read_file(dir / "small" / "page.html"), (bytes{'o', 'l', 'd'}));
    list names;
    for (const auto& entry : fs::directory_iterator(dir / "small")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (list{"NONAME.LGR", "filler", "page.html"}));

    // lgrpack, whose package is a link into the small file system: its own
    // message, and the link and the older package as they were.
    write_set(dir / "set");
    fs::create_symlink(dir / "small" / "NONAME.LGR", dir / "set" / "NONAME.LGR");
    const run_result pack = run_lgrpack(dir, "NONAME.LGR");
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(printed(pack.out), (list{"Could not write to file: ", "NONAME.LGR", "Press a key!"}));
    EXPECT_TRUE(fs::is_symlink(dir / "set" / "NONAME.LGR"));
    EXPECT_EQ(lgrtest::read_file(dir / "small" / "NONAME.LGR"), (bytes{'o', 'l', 'd'}));
}

// - is standard output: the page goes there and the line that sums it up
// to standard error; no file named - is made. /dev/stdout, a link to the
// same stream, is the same.
TEST(standard_streams, the_page_goes_to_standard_output_for_dash_and_dev_stdout) {
    const output_case& show = outputs[1];
    const bytes page = plain_output(show);
    scratch_dir dir;
    write_inputs(dir);
    std::vector<std::string> names = {"-"};
    if (!lgrtest::programs_run_through_launcher()) names.push_back("/dev/stdout");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const run_result r = run_show(dir, name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(page.begin(), page.end()));
        EXPECT_EQ(printed(r.err), list{"package.LGR: 25 entries shown in " + name});
    }
    EXPECT_FALSE(fs::exists(dir / "set" / "-"));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout") || lgrtest::programs_run_through_launcher());
}

// - as the package: standard input, for info and for show (whose page then
// goes to standard output when no OUT is named).
TEST(standard_streams, a_package_is_read_from_standard_input) {
    scratch_dir dir;
    const bytes package = lgrfix::package_bytes(lgrfix::packed({}));
    lgrtest::write_file(dir / "package.LGR", package);
    const run_result named = run_program("lgr", dir.path(), {"info", "package.LGR"});
    ASSERT_EQ(named.status, 0);
    std::string command;
    for (const std::string& word : lgrtest::program_command("lgr")) command += "'" + word + "' ";
    const run_result info = lgrtest::run_command(dir.path(), {"/bin/sh", "-c", command + "info - <package.LGR"});
    EXPECT_EQ(info.status, 0) << info.err;
    list expected = printed(named.out);
    expected[0] = "package -: " + std::to_string(package.size()) + " bytes";
    EXPECT_EQ(printed(info.out), expected);

    const run_result show = lgrtest::run_command(dir.path(), {"/bin/sh", "-c", command + "show - <package.LGR"});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(printed(show.err), list{"-: 25 entries shown in -"});

    // Standard input closed, as the tests start every program (under wine a
    // closed descriptor is a handle of wine's own making).
    if (lgrtest::programs_run_through_launcher()) return;
    const run_result closed = run_program("lgr", dir.path(), {"info", "-"});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(printed(closed.err), list{"lgr: cannot read -: standard input is closed"});
}

}  // namespace
