// Helpers for the tests: scratch directories, files as bytes, and running a
// program or a routine that ends the process while capturing its output.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lgrtest {

using bytes = std::vector<unsigned char>;

// A fresh directory, removed with everything in it at the end of the test.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const bytes& content) const;
    void write(const std::string& name, const std::string& content) const;
    bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names of every entry, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path path_;
};

bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const bytes& content);

// What a finished process left behind.
struct run_result {
    int status = -1;     // exit status, or -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string out;     // everything printed on standard output
    std::string err;     // everything printed on standard error
};

// True in a build under AddressSanitizer, whichever compiler and flags made
// it (the programs under test are built the same way): its shadow memory
// needs more address space than the tests' memory ceilings leave.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitized = true;
#else
inline constexpr bool address_sanitized = false;
#endif
#else
inline constexpr bool address_sanitized = false;
#endif

// Limits set in the child before it starts (0: leave as it is).
struct child_limits {
    long long file_size = 0;      // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    long long address_space = 0;  // RLIMIT_AS in bytes
    // Drop root rights (to the user "nobody"), so that file permissions
    // apply to the child as they would to an ordinary user.
    bool unprivileged = false;
    // End the child by SIGALRM once this many seconds have passed (0: never),
    // so that a program that would wait for ever fails its test instead.
    unsigned seconds = 0;
};

// Runs one of the toolchain's programs (by its base name, e.g. "lgrpack") in
// dir with standard input closed.
run_result run_program(const std::string& program, const std::filesystem::path& dir,
                       const std::vector<std::string>& args = {}, const child_limits& limits = {});

// Runs a command (a program's path, then its arguments) in dir with standard
// input closed; for outside tools such as ImageMagick.
run_result run_command(const std::filesystem::path& dir, std::vector<std::string> words,
                       const child_limits& limits = {});

// Path of one of the toolchain's programs.
std::string program_path(const std::string& program);

// The words that start one of the toolchain's programs: the launcher's words,
// if one is set, then the program's path. For tests that start a program in
// their own way (on a terminal, for example).
std::vector<std::string> program_command(const std::string& program);

// True when the programs under test run through a launcher (wine, for the
// Windows build). Limits and rights set on the child process then apply to
// the launcher, and a terminal shows the launcher's console.
bool programs_run_through_launcher();

// The path a program under test shows for a file in a directory: the two
// joined by the separator of the system the programs were built for (a
// backslash for the Windows programs under wine).
std::string shown_path(const std::string& dir, const std::string& name);

// Runs body in a child process inside dir, with standard input closed, and
// returns what it printed and how it ended. For routines that end the process.
run_result run_in_child(const std::filesystem::path& dir, const std::function<void()>& body);

// Splits printed output into lines (a last line without its line end counts).
std::vector<std::string> lines(const std::string& text);

// The same, with the carriage returns of a Windows build dropped.
std::vector<std::string> printed(const std::string& text);

// Little-endian helpers for building fixtures.
void append_le16(bytes& out, unsigned value);
void append_le32(bytes& out, unsigned long value);
void append(bytes& out, const std::string& text);

}  // namespace lgrtest
