// Running the toolchain's readers on fuzz inputs.
//
// The readers end the process on every error: internal_error and user_error
// print their message and call platform::exit_process. The fuzz targets link
// exit_throw.cpp instead of the ordinary end of the process: there
// exit_process throws process_end, and run_stoppable catches it, so that an
// expected error hands control back to the fuzzer.
//
// A stopped reader cleans nothing up, as the process end would have done it.
// run_stoppable does it in its place: while the body runs it records every
// file opened with fopen (the fuzz targets are linked with --wrap=fopen and
// --wrap=fclose) and every block taken from the global operator new, and after
// a stop it closes those files and frees those blocks. So the next input
// starts with no file and no memory of the last one held.
//
// A body that returns must have closed its files and given back its memory
// as usual: a file left open is a finding, and blocks left over are left to
// the leak checker. The replaced operator new and delete also check, for the
// blocks of a body, that an array is released as an array and a single object
// as a single object (the sanitizer's own check of this is lost with the
// replacement).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fuzz {

// What exit_process throws in a fuzzing build.
struct process_end {
    int status;
};

// Runs body; true when it returned, false when it ended the process.
bool run_stoppable(const std::function<void()>& body);

// Ends the fuzzer with a message: an input broke a rule that every input
// must keep. The input is saved as a crash.
[[noreturn]] void finding(const char* rule);

// A path in the fuzz target's own temporary directory (created on first use
// in /dev/shm where there is one, else in the system's temporary directory;
// removed at exit). The directory's path holds no '.', so the first '.' of
// such a path is the one of its ending.
std::string scratch_path(const char* name);

// Writes bytes to a file in the scratch directory and returns its path.
std::string hold_input(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
