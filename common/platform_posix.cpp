// POSIX side of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace platform {

namespace {

// Splits "dir/base" into the directory to scan and the base name.
void split_path(const char* name, char* dir, std::size_t capacity, const char** base) {
    const char* slash = std::strrchr(name, '/');
    if (!slash) {
        std::snprintf(dir, capacity, ".");
        *base = name;
        return;
    }
    std::snprintf(dir, capacity, "%.*s", static_cast<int>(slash - name + 1), name);
    *base = slash + 1;
}

void read_one_byte() {
    unsigned char byte;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

// ---- interrupts ----

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The cleanups added so far, the last added first.
std::atomic<interrupt_cleanup*> cleanups{nullptr};

int hold_depth = 0;
sigset_t mask_before_hold;

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : interrupt_signals) sigaddset(&set, number);
    return set;
}

// Runs with the other interrupt signals blocked.
void on_signal(int number) { end_interrupted(number); }

// Catches the interrupt signals that still have their default action; an
// ignored one (nohup, a background job) or one caught by someone else is
// left alone.
void catch_interrupts() {
    struct sigaction handler = {};
    handler.sa_handler = on_signal;
    handler.sa_mask = interrupt_set();
    for (int number : interrupt_signals) {
        struct sigaction previous;
        if (sigaction(number, nullptr, &previous) != 0) continue;
        if ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL) continue;
        sigaction(number, &handler, nullptr);
    }
}

// The terminal's mode while wait_key has switched it off line input and
// echo, put back by an interrupt.
termios terminal_before_wait;
std::atomic<bool> terminal_changed{false};

void restore_terminal() {
    if (terminal_changed.load()) tcsetattr(STDIN_FILENO, TCSANOW, &terminal_before_wait);
}

interrupt_cleanup terminal_cleanup{restore_terminal};

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void clear_screen() {
    if (!stdout_is_terminal()) return;
    std::fputs("\x1b[2J\x1b[H", stdout);
    std::fflush(stdout);
}

void wait_key(bool discard_earlier) {
    std::fflush(stdout);
    if (isatty(STDIN_FILENO) != 1) {
        read_one_byte();
        return;
    }
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        read_one_byte();
        return;
    }
    on_interrupt(terminal_cleanup);
    terminal_before_wait = saved;
    terminal_changed = true;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    if (discard_earlier) tcflush(STDIN_FILENO, TCIFLUSH);
    read_one_byte();
    // The rest of a multi-byte key (arrows, function keys) is dropped.
    if (discard_earlier) tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    terminal_changed = false;
}

bool file_exists(const char* name) {
    struct stat info;
    return stat(name, &info) == 0;
}

bool find_name(const char* name, char* found, std::size_t capacity) {
    if (file_exists(name)) {
        if (std::strlen(name) >= capacity) return false;
        std::snprintf(found, capacity, "%s", name);
        return true;
    }
    char dir[4096];
    const char* base;
    split_path(name, dir, sizeof dir, &base);
    DIR* listing = opendir(dir);
    if (!listing) return false;
    bool matched = false;
    while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, base) != 0) continue;
        const char* prefix = std::strcmp(dir, ".") == 0 ? "" : dir;
        int length = std::snprintf(found, capacity, "%s%s", prefix, entry->d_name);
        matched = length >= 0 && static_cast<std::size_t>(length) < capacity;
        break;
    }
    closedir(listing);
    return matched;
}

namespace {

// Opens a regular file for reading bytes. The opening itself never waits: a
// FIFO would wait there for a writer, so the file is opened without waiting,
// and then left for the reads to wait as usual.
std::FILE* open_regular(const char* name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info;
    const bool examined = fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        const int error = !examined ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

}  // namespace

bool is_standard_stream_name(const char* name) { return std::strcmp(name, "-") == 0; }

std::FILE* open_input(const char* name) {
    if (is_standard_stream_name(name)) {
        const int fd = dup(STDIN_FILENO);
        if (fd < 0) return nullptr;
        std::FILE* file = fdopen(fd, "rb");
        if (!file) close(fd);
        return file;
    }
    if (std::FILE* file = open_regular(name)) return file;
    if (errno != ENOENT) return nullptr;
    char found[4096];
    if (!find_name(name, found, sizeof found)) {
        errno = ENOENT;
        return nullptr;
    }
    return open_regular(found);
}

std::FILE* create_unique(char* name) {
    int fd = mkstemp(name);
    if (fd < 0) return nullptr;
    // mkstemp makes the file private; give it the mode a plain fopen would.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(name);
    }
    return file;
}

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

namespace {

constexpr int most_links_followed = 40;

// Follows name through symbolic links to the entry they finally lead to
// (which need not exist), written into path. A relative link is read from
// the folder that holds the link. False with errno ELOOP when the links go
// round, or another reason when one cannot be read.
bool follow_links(const char* name, char* path, std::size_t capacity) {
    if (std::snprintf(path, capacity, "%s", name) >= static_cast<int>(capacity)) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (int followed = 0; followed <= most_links_followed; ++followed) {
        struct stat info;
        if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char target[4096];
        const ssize_t length = readlink(path, target, sizeof target - 1);
        if (length < 0) return false;
        target[length] = '\0';
        char next[4096];
        const char* slash = std::strrchr(path, '/');
        int written;
        if (target[0] == '/' || !slash) written = std::snprintf(next, sizeof next, "%s", target);
        else written = std::snprintf(next, sizeof next, "%.*s%s", static_cast<int>(slash - path + 1), path, target);
        if (written < 0 || static_cast<std::size_t>(written) >= capacity || static_cast<std::size_t>(written) >= sizeof next) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(path, next, static_cast<std::size_t>(written) + 1);
    }
    errno = ELOOP;
    return false;
}

std::FILE* open_stream(const char* name) {
    const int fd = open(name, O_WRONLY | O_NOCTTY);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

output_kind open_output(const char* name, char* path, std::size_t capacity, std::FILE** stream) {
    *stream = nullptr;
    struct stat info;
    if (stat(name, &info) != 0) {
        // Nothing there, or a link that leads to nothing yet: the file is
        // made where the link points.
        if (errno != ENOENT) return output_kind::refused;
        return follow_links(name, path, capacity) ? output_kind::file : output_kind::refused;
    }
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return output_kind::refused;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        *stream = open_stream(name);
        return *stream ? output_kind::stream : output_kind::refused;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return output_kind::refused;
    }
    if (!follow_links(name, path, capacity)) return output_kind::refused;
    // A link whose text names no path of the file it opens (a file of a
    // process's table in /proc that was removed since) is written through
    // as a stream: the file is what the user pointed at.
    struct stat found;
    if (stat(path, &found) != 0 || !same_entry(found, info)) {
        *stream = open_stream(name);
        return *stream ? output_kind::stream : output_kind::refused;
    }
    return output_kind::file;
}

std::FILE* create_spool() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    char name[4096];
    if (std::snprintf(name, sizeof name, "%s/lgr-spool-XXXXXX", folder) >= static_cast<int>(sizeof name)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const int fd = mkstemp(name);
    if (fd < 0) return nullptr;
    unlink(name);
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) close(fd);
    return file;
}

bool is_standard_output(const char* name) {
    if (is_standard_stream_name(name)) return true;
    struct stat out, named;
    if (fstat(STDOUT_FILENO, &out) != 0 || stat(name, &named) != 0) return false;
    return (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode)) && same_entry(out, named);
}

const char* error_text(int error) {
    if (error == ENOSPC) return "no space left on the device";
    return std::strerror(error);
}

void remove_file(const char* name) { unlink(name); }

void on_interrupt(interrupt_cleanup& cleanup) {
    interrupts_held hold;
    if (cleanup.added) return;
    if (!cleanups.load()) catch_interrupts();
    cleanup.next = cleanups.load();
    cleanup.added = true;
    cleanups.store(&cleanup);
}

interrupts_held::interrupts_held() {
    if (hold_depth++ > 0) return;
    const sigset_t set = interrupt_set();
    sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

interrupts_held::~interrupts_held() {
    if (--hold_depth > 0) return;
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

void end_interrupted(int number) {
    for (interrupt_cleanup* cleanup = cleanups.load(); cleanup; cleanup = cleanup->next) cleanup->run();
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(number, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);  // a signal whose default is to go on
}

bool console_opened_for_this_program() { return false; }

}  // namespace platform
