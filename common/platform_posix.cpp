// POSIX side of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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

std::FILE* open_input(const char* name) {
    if (std::FILE* file = std::fopen(name, "rb")) return file;
    char found[4096];
    if (!find_name(name, found, sizeof found)) return nullptr;
    return std::fopen(found, "rb");
}

std::FILE* create_temp_beside(const char* target, char* temp_name, std::size_t capacity) {
    int length = std::snprintf(temp_name, capacity, "%s.tmp-XXXXXX", target);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return nullptr;
    int fd = mkstemp(temp_name);
    if (fd < 0) return nullptr;
    // mkstemp makes the file private; give it the mode a plain fopen would.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temp_name);
    }
    return file;
}

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

}  // namespace platform
