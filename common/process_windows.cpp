// Windows side of running another program.
#include <windows.h>

#include <csignal>

#include "platform.h"
#include "process.h"

namespace platform {

namespace {

// Quotes one argument the way the C runtime of the child splits it again.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    int backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') out.append(static_cast<std::size_t>(backslashes * 2 + 1), '\\');
        else out.append(static_cast<std::size_t>(backslashes), '\\');
        backslashes = 0;
        out += c;
    }
    out.append(static_cast<std::size_t>(backslashes * 2), '\\');
    return out + "\"";
}

// The child being waited for, null when none is. Written while interrupts
// are held.
HANDLE running = nullptr;

// A child shares this program's console and process group (when there is a
// console), so the console event that interrupts this program (Ctrl-C,
// Ctrl-Break, a closed window) reaches the child as well: an interrupt gives
// it the time to remove its unfinished files and end before this program
// ends. One that has not ended after a few seconds is stopped.
void stop_running_child() {
    if (running && WaitForSingleObject(running, 5000) == WAIT_TIMEOUT) TerminateProcess(running, STATUS_CONTROL_C_EXIT);
}

interrupt_cleanup stopping{stop_running_child};

bool has_console() {
    DWORD process;
    return GetConsoleProcessList(&process, 1) > 0;
}

}  // namespace

child_result run_child(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                       const std::function<void()>& tick) {
    child_result result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE no_input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                  nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = no_input;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    std::string command = quoted(program);
    for (const std::string& arg : args) command.append(" ").append(quoted(arg));
    PROCESS_INFORMATION process = {};
    // Without a console of our own, the child gets none that shows a window.
    const DWORD flags = has_console() ? 0 : CREATE_NO_WINDOW;
    on_interrupt(stopping);
    BOOL created;
    {
        interrupts_held hold;
        created = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, dir.c_str(),
                                 &startup, &process);
        if (created) running = process.hProcess;
    }
    CloseHandle(write_end);
    if (no_input != INVALID_HANDLE_VALUE) CloseHandle(no_input);
    if (!created) {
        CloseHandle(read_end);
        return result;
    }
    result.started = true;
    char buffer[4096];
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr)) break;
        if (waiting == 0) {
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT && tick) tick();
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        result.output.append(buffer, got);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
    {
        interrupts_held hold;
        running = nullptr;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(read_end);
    if (code == STATUS_CONTROL_C_EXIT) end_interrupted(SIGINT);
    return result;
}

std::string program_directory(const char*) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "";
    std::string found(path, length);
    std::size_t slash = found.find_last_of("\\/");
    return slash == std::string::npos ? "" : found.substr(0, slash);
}

}  // namespace platform
