// Windows side of the platform layer.
#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "platform.h"

namespace platform {

namespace {

bool console_input() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Printed lines must be byte-identical to the POSIX build: no "\r\n".
struct binary_stdout {
    binary_stdout() { _setmode(_fileno(stdout), _O_BINARY); }
} const set_binary_stdout;

}  // namespace

bool stdout_is_terminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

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
    if (!console_input()) {
        unsigned char byte;
        DWORD got;
        ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
        return;
    }
    if (discard_earlier) {
        while (_kbhit()) {
            int code = _getch();
            if ((code == 0 || code == 0xE0) && _kbhit()) _getch();
        }
    }
    int code = _getch();
    // An extended key arrives as 0 or 0xE0 and a second code; drop the second.
    if ((code == 0 || code == 0xE0) && _kbhit()) _getch();
}

bool file_exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool find_name(const char* name, char* found, std::size_t capacity) {
    // Names already match without regard to case on Windows file systems.
    if (!file_exists(name) || std::strlen(name) >= capacity) return false;
    std::snprintf(found, capacity, "%s", name);
    return true;
}

std::FILE* open_input(const char* name) { return std::fopen(name, "rb"); }

std::FILE* create_temp_beside(const char* target, char* temp_name, std::size_t capacity) {
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        int length = std::snprintf(temp_name, capacity, "%s.tmp-%lu-%u", target,
                                   static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= capacity) return nullptr;
        // "x": fail when the name is taken, so two runs never share a file.
        if (std::FILE* file = std::fopen(temp_name, "wbx")) return file;
        if (file_exists(temp_name)) continue;
        return nullptr;
    }
    return nullptr;
}

bool replace_file(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace platform
