// Windows side of the platform layer.
//
// Every file is opened in binary mode, standard output and standard error
// included: the programs print "\n" line ends and read "pictures.lst" byte by
// byte (its carriage returns and Ctrl-Z are handled by the list reader), so
// nothing may pass through the C runtime's text mode. The file system already
// matches names without regard to case, so a name is used as it is given.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace platform {

namespace {

// Runs before main in every program: they all link this file for their
// input and output files.
struct binary_standard_streams {
    binary_standard_streams() {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }
} const set_binary_standard_streams;

bool is_console(DWORD which) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Shift, Ctrl, Alt, the lock keys and the Windows keys give no key code of
// their own: pressed alone they are no key press.
bool is_modifier(WORD key) {
    switch (key) {
        case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
        case VK_SCROLL: case VK_LWIN: case VK_RWIN:
            return true;
        default:
            return false;
    }
}

// Reads console input until a key goes down, without echo. An extended key
// (arrows, function keys) is one key press like any other.
void read_key_press(HANDLE in) {
    INPUT_RECORD record;
    DWORD got;
    while (ReadConsoleInputA(in, &record, 1, &got) && got == 1) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (record.EventType == KEY_EVENT && key.bKeyDown && !is_modifier(key.wVirtualKeyCode)) return;
    }
}

// Opens a new file for writing bytes; null when the name is taken or the
// file cannot be made.
std::FILE* create_new(const char* name) {
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        _close(fd);
        std::remove(name);
    }
    return file;
}

}  // namespace

bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

void clear_screen() {
    if (!stdout_is_terminal()) return;
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home = {0, 0};
    DWORD written;
    FillConsoleOutputCharacterA(out, ' ', cells, home, &written);
    FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(out, home);
}

void wait_key(bool discard_earlier) {
    std::fflush(stdout);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!is_console(STD_INPUT_HANDLE)) {
        // A pipe, a file or no input at all: one byte, or the end at once.
        unsigned char byte;
        DWORD got;
        ReadFile(in, &byte, 1, &got, nullptr);
        return;
    }
    if (discard_earlier) FlushConsoleInputBuffer(in);
    read_key_press(in);
}

bool file_exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool find_name(const char* name, char* found, std::size_t capacity) {
    if (!file_exists(name) || std::strlen(name) >= capacity) return false;
    std::snprintf(found, capacity, "%s", name);
    return true;
}

std::FILE* open_input(const char* name) { return std::fopen(name, "rb"); }

std::FILE* create_temp_beside(const char* target, char* temp_name, std::size_t capacity) {
    const unsigned long process = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        int length = std::snprintf(temp_name, capacity, "%s.tmp-%lu-%u", target, process, attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= capacity) return nullptr;
        if (std::FILE* file = create_new(temp_name)) return file;
        // A name in use is skipped; any other failure is final.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool replace_file(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform
