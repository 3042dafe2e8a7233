// Running another program, for our own driver (lgr build). Part of the
// platform layer: process_posix.cpp and process_windows.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct child_result {
    bool started = false;  // false: the program could not be started at all
    int status = -1;       // exit status; -1 when it did not end normally
    std::string output;    // standard output and standard error, as printed
};

// Runs program with args in the directory dir and waits for it. Its standard
// input is closed, so it never waits for a key. tick is called about ten
// times a second while it runs (for progress displays).
//
// An interrupt of this program stops the child and waits for its end (the
// child removes its unfinished files) before this program ends. A child
// that an interrupt ended ends this program the same way: Ctrl-C or a
// closed window is meant for both.
child_result run_child(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                       const std::function<void()>& tick);

// The directory that holds the running program ("" when unknown).
std::string program_directory(const char* argv0);

}  // namespace platform
