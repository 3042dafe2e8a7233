// POSIX side of running another program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform.h"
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

// The child being waited for, 0 when none is. Written while interrupts are
// held.
pid_t running = 0;

// An interrupt stops the running child and waits until it has ended, so that
// it has removed its unfinished files before this program ends as well.
void stop_running_child() {
    if (running <= 0) return;
    kill(running, SIGTERM);
    int status;
    while (waitpid(running, &status, 0) < 0 && errno == EINTR) {
    }
}

interrupt_cleanup stopping{stop_running_child};

}  // namespace

child_result run_child(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                       const std::function<void()>& tick) {
    child_result result;
    if (access(program.c_str(), X_OK) != 0) return result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return result;
    on_interrupt(stopping);
    pid_t child;
    {
        // The hold ends in the child as well, before it starts the program.
        interrupts_held hold;
        child = fork();
        if (child > 0) running = child;
    }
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
    // The child is reaped only once no interrupt can signal it any more: its
    // process id is not free for another process before.
    siginfo_t ended;
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        interrupts_held hold;
        running = 0;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        if (number == SIGINT || number == SIGTERM || number == SIGHUP) end_interrupted(number);
    }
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
