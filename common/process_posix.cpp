// POSIX side of running another program.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "process.h"

namespace platform {

namespace {

[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                             int output) {
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    close(output);
    close(STDIN_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

child_result run_child(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                       const std::function<void()>& tick) {
    child_result result;
    if (access(program.c_str(), X_OK) != 0) return result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return result;
    pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return result;
    }
    if (child == 0) {
        close(pipe_ends[0]);
        exec_child(program, args, dir, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    result.started = true;
    pollfd reader = {pipe_ends[0], POLLIN, 0};
    char buffer[4096];
    for (;;) {
        int ready = poll(&reader, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (tick) tick();
            continue;
        }
        ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string program_directory(const char* argv0) {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string found;
    if (length > 0) {
        found.assign(path, static_cast<std::size_t>(length));
    } else if (argv0 && std::strchr(argv0, '/')) {
        char* resolved = realpath(argv0, nullptr);
        if (resolved) found = resolved;
        std::free(resolved);
    }
    std::size_t slash = found.rfind('/');
    return slash == std::string::npos ? "" : found.substr(0, slash);
}

}  // namespace platform
