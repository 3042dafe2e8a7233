/*
 * Gives the tests scratch directories, whole-file reading and writing, and a way to run a function
 * or a program in a forked child. The child gets its own working directory, optional resource
 * limits and optionally dropped root rights, and the parent captures its output and how it ended.
 * run_program turns a program name into the launcher words followed by the built program's path.
 * run_command then execs that inside in_child, whose parent side, collect, drains both pipes until
 * the child ends. Small helpers split printed text into lines and append little-endian numbers.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace lgrtest {

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
    // mkdtemp turns the XXXXXX into a unique name in place and makes the directory for the owner
    // only, so the edited pattern is the path.
    std::string pattern = (fs::temp_directory_path() / "lgrtest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    // Owner rights are put back first, so a test that took them away does not stop the removal;
    // errors are ignored because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void scratch_dir::write(const std::string& name, const bytes& content) const { write_file(path_ / name, content); }

void scratch_dir::write(const std::string& name, const std::string& content) const {
    write_file(path_ / name, bytes(content.begin(), content.end()));
}

bytes scratch_dir::read(const std::string& name) const { return read_file(path_ / name); }

bool scratch_dir::exists(const std::string& name) const { return fs::exists(path_ / name); }

std::vector<std::string> scratch_dir::names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename().string());
    // Sorted, since directory order is unspecified.
    std::sort(found.begin(), found.end());
    return found;
}

bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // A failed open also leaves the stream failed, so both open and write errors reach this check.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// Reads both pipes, whichever has data first, until the child has ended and
// everything it wrote has been read; then reaps the child and returns its
// wait status. The child's end is what counts, not the pipes' end: a launcher
// may leave helpers behind that hold the pipes open (wine's services do when
// the first program starts them).
int collect(pid_t child, int out_fd, int err_fd, run_result& result) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    int status = 0;
    bool ended = false;
    char buffer[65536];
    while (open_pipes > 0) {
        // While the child runs, poll wakes every 20 ms to check on it; once the child has ended, a
        // zero timeout only drains what is already buffered.
        int ready = poll(fds, 2, ended ? 0 : 20);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            if (ended) break;  // nothing more to read from a child that has ended
            // The child is checked only when no data came, so a child that keeps writing is reaped
            // once its output pauses.
            ended = waitpid(child, &status, WNOHANG) == child;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                // A read of 0 bytes, or an error, closes that pipe and it is no longer polled.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    // Reaps the child if the loop left before seeing it end, retrying when interrupted.
    while (!ended && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

run_result in_child(const fs::path& dir, const child_limits& limits, const std::function<void()>& body) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    // Flushes stdio before fork, so text buffered by the test is not written twice, once by the
    // parent and once by the child.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        // The child has no standard input, so a program that reads it gets an error instead of
        // waiting.
        close(STDIN_FILENO);
        // 127 when the directory cannot be entered, the same code as for a command that cannot be
        // run.
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (limits.file_size > 0) {
            // With SIGXFSZ ignored, a write past the file size limit fails with EFBIG instead of
            // killing the child, so the program sees the error.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(limits.file_size), static_cast<rlim_t>(limits.file_size)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.address_space > 0) {
            rlimit limit{static_cast<rlim_t>(limits.address_space), static_cast<rlim_t>(limits.address_space)};
            setrlimit(RLIMIT_AS, &limit);
        }
        // When the time runs out, SIGALRM ends the child unless the child handles it, and the
        // signal shows in result.signal.
        if (limits.seconds > 0) alarm(limits.seconds);
        if (limits.unprivileged && geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            // The group is changed first, because after setuid the process may no longer change
            // it; 126 marks a failed switch.
            if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
        }
        body();
        std::fflush(nullptr);
        // _exit skips the static destructors and atexit handlers of the forked copy of the test
        // process.
        _exit(0);
    }
    // The parent closes its write ends, so its reads see end of file once the child and anything
    // it started have closed theirs.
    close(out_pipe[1]);
    close(err_pipe[1]);
    run_result result;
    int status = collect(child, out_pipe[0], err_pipe[0], result);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::vector<std::string> launcher_words() {
    std::vector<std::string> words;
    // LGR_TEST_LAUNCHER is split on white space; no words means programs run directly.
    std::istringstream in(LGR_TEST_LAUNCHER);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::string program_path(const std::string& program) {
    return (fs::path(LGR_TEST_PROGRAM_DIR) / (program + LGR_TEST_PROGRAM_SUFFIX)).string();
}

std::vector<std::string> program_command(const std::string& program) {
    std::vector<std::string> words = launcher_words();
    words.push_back(program_path(program));
    return words;
}

bool programs_run_through_launcher() { return !launcher_words().empty(); }

std::string shown_path(const std::string& dir, const std::string& name) {
    // Programs run through the launcher print paths with backslashes, so the expected text uses
    // them too.
    return dir + (programs_run_through_launcher() ? "\\" : "/") + name;
}

run_result run_command(const fs::path& dir, std::vector<std::string> words, const child_limits& limits) {
    return in_child(dir, limits, [&] {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // execvp searches PATH when the first word has no slash and returns only on failure, which
        // the child reports as 127.
        execvp(argv[0], argv.data());
        _exit(127);
    });
}

namespace {

// A copy of a program in a fresh folder that every user may enter and run
// from, removed at the end. A child that gives up root rights could not start
// the build's own copy when the checkout lies inside a folder only its owner
// can enter (as one made by mktemp -d).
class shared_copy {
public:
    explicit shared_copy(const std::string& program) {
        std::string pattern = (fs::temp_directory_path() / "lgrprog-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for a program copy");
        dir_ = pattern;
        // Read, write and enter for the owner, read and enter for group and others.
        const auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(dir_, everyone);
        path_ = dir_ / fs::path(program).filename();
        fs::copy_file(program, path_);
        fs::permissions(path_, everyone);
    }
    ~shared_copy() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    shared_copy(const shared_copy&) = delete;
    shared_copy& operator=(const shared_copy&) = delete;

    std::string path() const { return path_.string(); }

private:
    fs::path dir_;
    fs::path path_;
};

}  // namespace

run_result run_program(const std::string& program, const fs::path& dir, const std::vector<std::string>& args,
                       const child_limits& limits) {
    std::vector<std::string> words = program_command(program);
    words.insert(words.end(), args.begin(), args.end());
    // The copy is made only when the child will drop root rights and runs the program directly;
    // through a launcher, the first word is the launcher itself.
    if (limits.unprivileged && geteuid() == 0 && !programs_run_through_launcher()) {
        const shared_copy copy(program_path(program));
        words.front() = copy.path();
        // The copy lives until run_command returns, which is after the child has been reaped.
        return run_command(dir, std::move(words), limits);
    }
    return run_command(dir, std::move(words), limits);
}

run_result run_in_child(const fs::path& dir, const std::function<void()>& body) { return in_child(dir, {}, body); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            found.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Text after the last newline is a line too, but a final newline adds no empty line: "a\n\nb"
    // gives "a", "", "b", and "a\n" gives "a".
    if (!current.empty()) found.push_back(current);
    return found;
}

std::vector<std::string> printed(const std::string& text) {
    std::vector<std::string> found = lines(text);
    for (std::string& line : found) {
        // Drops a carriage return, so CRLF output compares equal to LF output.
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return found;
}

void append_le16(bytes& out, unsigned value) {
    // Low byte first; bits above the low 16 are dropped.
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void append_le32(bytes& out, unsigned long value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void append(bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace lgrtest
