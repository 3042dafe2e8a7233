// The platform layer: everything the programs need from the console and the
// file system that the C++ library does not give portably. One POSIX side
// (platform_posix.cpp) and one Windows side (platform_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

bool stdout_is_terminal();

// Clears the console and homes the cursor. Off a terminal it does nothing, so
// piped output holds exactly the printed lines.
void clear_screen();

// Waits for one key press without echo. With discard_earlier, keys typed
// before the call are thrown away first and a fresh key is awaited. When
// standard input is no terminal, at most one byte is read and the end of the
// input (or a closed input) ends the wait at once.
void wait_key(bool discard_earlier);

// True when a directory entry of that name exists (any kind of entry).
bool file_exists(const char* name);

// Looks a name up in its directory: the exact name when it exists, else the
// one entry whose name matches without regard to case. Writes the name to
// use into found (at most capacity bytes with the zero) and returns true, or
// returns false when nothing matches.
bool find_name(const char* name, char* found, std::size_t capacity);

// Opens an input file for reading bytes, under its exact name or, failing
// that, under the name that find_name gives. Null when neither opens.
std::FILE* open_input(const char* name);

// Creates a new, empty file in the directory of target, opened for writing
// bytes, and writes its name to temp_name. Null when it cannot be made.
std::FILE* create_temp_beside(const char* target, char* temp_name, std::size_t capacity);

// Puts the complete file from over to, replacing any file named to.
bool replace_file(const char* from, const char* to);

// Ends the process with the given status after flushing the standard
// streams. This is the one place where a program ends.
[[noreturn]] void exit_process(int status);

}  // namespace platform
