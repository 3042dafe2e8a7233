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

#include <atomic>
#include <cerrno>
#include <cstdint>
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

// The C library's error number for a failed CreateFile, so that messages
// can name the cause with strerror.
int error_number(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        default: return EIO;
    }
}

// Opens a new file for writing bytes, one that can be deleted while it is
// open; null when the name is taken or the file cannot be made (errno says
// why).
std::FILE* create_new(const char* name) {
    HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = error_number(GetLastError());
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileA(name);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        _close(fd);
        DeleteFileA(name);
    }
    return file;
}

// Letters and digits for new names, from a xorshift generator seeded by the
// clock and the process id.
char random_letter_or_digit() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    if (state == 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        state = (static_cast<unsigned long long>(now.QuadPart) ^ (GetCurrentProcessId() * 0x9E3779B97F4A7C15ULL)) | 1;
    }
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return alphabet[state % (sizeof alphabet - 1)];
}

// ---- interrupts ----
//
// The console runs its control handler on a thread of its own. The handler
// takes the critical section that interrupts_held takes, so it waits for a
// change of the cleanups' data to finish, and keeps it to the end.

CRITICAL_SECTION* interrupt_guard() {
    static struct guard {
        CRITICAL_SECTION section;
        guard() { InitializeCriticalSection(&section); }
    } made;
    return &made.section;
}

// The cleanups added so far, the last added first.
std::atomic<interrupt_cleanup*> cleanups{nullptr};

BOOL WINAPI on_console_event(DWORD) { end_interrupted(0); }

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

bool is_standard_stream_name(const char* name) { return std::strcmp(name, "-") == 0; }

// Only files on a disk: a device name (CON, NUL, COM1, also with an ending)
// or a pipe is refused, and so is a directory.
std::FILE* open_input(const char* name) {
    if (is_standard_stream_name(name)) {
        const int fd = _dup(_fileno(stdin));
        if (fd < 0) return nullptr;
        _setmode(fd, _O_BINARY);
        std::FILE* file = _fdopen(fd, "rb");
        if (!file) _close(fd);
        return file;
    }
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return nullptr;
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        errno = EINVAL;
        return nullptr;
    }
    return file;
}

std::FILE* create_unique(char* name) {
    constexpr std::size_t random_part = 6;
    const std::size_t length = std::strlen(name);
    if (length < random_part) return nullptr;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = length - random_part; i < length; ++i) name[i] = random_letter_or_digit();
        if (std::FILE* file = create_new(name)) return file;
        // A name in use is skipped; any other failure is final.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool replace_file(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {

// A C stream over a handle opened for writing; the handle is closed when
// no stream can be made.
std::FILE* stream_of(HANDLE handle, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

}  // namespace

// A device (CON, NUL, COM1) or a pipe is opened as it is and written as a
// stream; a file on a disk, or a name not there yet, is replaced. A name
// that is a symbolic link is replaced at the file it leads to.
output_kind open_output(const char* name, char* path, std::size_t capacity, std::FILE** stream) {
    *stream = nullptr;
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return output_kind::refused;
    }
    HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
        *stream = stream_of(handle, "wb");
        return *stream ? output_kind::stream : output_kind::refused;
    }
    bool found = false;
    if (handle != INVALID_HANDLE_VALUE && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const DWORD length = GetFinalPathNameByHandleA(handle, path, static_cast<DWORD>(capacity), FILE_NAME_NORMALIZED);
        found = length > 0 && length < capacity;
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (found) return output_kind::file;
    if (std::strlen(name) >= capacity) {
        errno = ENAMETOOLONG;
        return output_kind::refused;
    }
    std::snprintf(path, capacity, "%s", name);
    return output_kind::file;
}

// In the folder for temporary files, opened to be deleted when it closes
// (or the process ends in any way).
std::FILE* create_spool() {
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) {
        errno = ENOENT;
        return nullptr;
    }
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        char name[MAX_PATH + 32];
        std::snprintf(name, sizeof name, "%slgr-spool-", folder);
        const std::size_t start = std::strlen(name);
        for (std::size_t i = 0; i < 6; ++i) name[start + i] = random_letter_or_digit();
        name[start + 6] = '\0';
        HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return stream_of(handle, "w+b");
        errno = error_number(GetLastError());
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool is_standard_output(const char* name) {
    if (is_standard_stream_name(name)) return true;
    // CONOUT$ and CON are the console that standard output may be.
    return (_stricmp(name, "CON") == 0 || _stricmp(name, "CONOUT$") == 0) && is_console(STD_OUTPUT_HANDLE);
}

const char* error_text(int error) {
    if (error == ENOSPC) return "no space left on the device";
    return std::strerror(error);
}

// The name goes at once (or, on older systems, when the last handle to the
// file closes), the data with the last handle.
void remove_file(const char* name) { DeleteFileA(name); }

void on_interrupt(interrupt_cleanup& cleanup) {
    interrupts_held hold;
    if (cleanup.added) return;
    if (!cleanups.load()) SetConsoleCtrlHandler(on_console_event, TRUE);
    cleanup.next = cleanups.load();
    cleanup.added = true;
    cleanups.store(&cleanup);
}

// Ends with the status the console's own handler gives an interrupted
// program. TerminateProcess, not ExitProcess: the main thread, stopped
// anywhere, may hold a lock of the C runtime that exit routines would wait
// for.
void end_interrupted(int) {
    EnterCriticalSection(interrupt_guard());
    for (interrupt_cleanup* cleanup = cleanups.load(); cleanup; cleanup = cleanup->next) cleanup->run();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

interrupts_held::interrupts_held() { EnterCriticalSection(interrupt_guard()); }

interrupts_held::~interrupts_held() { LeaveCriticalSection(interrupt_guard()); }

// A console that a prompt (cmd.exe, PowerShell) or another program shares
// lists that process too; Explorer starts a console program in a console of
// its own.
bool console_opened_for_this_program() {
    DWORD processes[2];
    return is_console(STD_INPUT_HANDLE) && GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace platform
