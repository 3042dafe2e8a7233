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
// that, under the name that find_name gives. Only a regular file is opened:
// a directory, a FIFO or a device is refused at once, never waited on. Null
// when nothing opens, errno telling why: ENOENT when no entry has the name,
// EISDIR for a directory, EINVAL for another entry that is no regular file,
// else the system's reason. The name "-" is standard input, whatever it is
// (a pipe, a file, a terminal): a stream of its own over it, so that
// closing the stream leaves standard input open for the next reader.
std::FILE* open_input(const char* name);

// True for the name "-", which stands for standard input where a command
// reads a file and for standard output where it writes one.
bool is_standard_stream_name(const char* name);

// Creates a new, empty file opened for writing bytes. name ends in six 'X's,
// which are replaced by letters and digits chosen at random until the name
// is one no entry has yet; name then holds the file's name. Null when no
// file can be made. The file can be removed while it is open.
std::FILE* create_unique(char* name);

// Puts the complete file from over to, replacing any file named to.
bool replace_file(const char* from, const char* to);

// Where the bytes written to an output name go. Only a regular file, or no
// entry at all, is ever replaced, by renaming a complete file over it: the
// name itself, or, when the name is a symbolic link (or a chain of them),
// the file the link finally leads to, so that the link stays and the file
// it points at gets the bytes. A FIFO or a character device (a terminal,
// /dev/null, a console, NUL) is written as a stream: it is opened as it is
// and the bytes go into it; it is never replaced. Anything else (a
// directory, a socket, a block device, a loop of links) is refused.
enum class output_kind { file, stream, refused };

// Examines name as an output. file: path (capacity bytes with the zero)
// holds the name to replace. stream: *stream is the opened stream. refused:
// errno tells why (EISDIR for a directory, ELOOP for a loop of links, EINVAL
// for another kind of entry, or the reason the stream could not be opened).
output_kind open_output(const char* name, char* path, std::size_t capacity, std::FILE** stream);

// A new temporary file without a name (or one that goes when it is closed),
// opened for writing and reading back bytes, in the system's folder for
// temporary files. Null when none can be made, errno telling why.
std::FILE* create_spool();

// True when name, opened as an output, is the very stream that standard
// output already is (a FIFO or a terminal reached by /dev/stdout, say), so
// that a program's report lines would land in the middle of its output.
bool is_standard_output(const char* name);

// The cause of a failure, for a message: "no space left on the device" for
// a full disk, otherwise the system's text for the error number.
const char* error_text(int error);

// Removes a file, also one that is still open. Safe in an interrupt
// cleanup.
void remove_file(const char* name);

// Interrupts: Ctrl-C, a closed terminal or console window, a request to
// end the program (POSIX: SIGINT, SIGTERM, SIGHUP; Windows: the console's
// Ctrl-C, Ctrl-Break, close, logoff and shutdown events).
//
// An interrupt runs every cleanup added with on_interrupt, the one added
// last first, and then ends the process as an interrupted program ends: on
// POSIX by the same signal with its default action, so the parent sees the
// signal; on Windows with the status STATUS_CONTROL_C_EXIT. Without a
// cleanup an interrupt has its default effect, and a signal that was
// ignored when the first cleanup was added stays ignored.
//
// A cleanup may run at any moment of the program (on Windows on a thread of
// its own), so it does only what is safe in a signal handler: it reads
// lock-free atomics and plain data written while interrupts were held (see
// interrupts_held), and calls only async-signal-safe functions.
struct interrupt_cleanup {
    void (*run)();
    interrupt_cleanup* next = nullptr;  // the list of added cleanups
    bool added = false;
};

// Adds a cleanup, once; it must live until the process ends.
void on_interrupt(interrupt_cleanup& cleanup);

// Ends the process the way an interrupt by signal_number does (on Windows
// the number plays no part): runs the cleanups, then ends as described
// above. For a program whose child an interrupt ended.
[[noreturn]] void end_interrupted(int signal_number);

// While an object of this class lives, an interrupt waits (and runs when the
// last one goes), so a cleanup never sees the data it reads half changed.
// Held only for a few quick steps (a file created, closed or renamed, a
// list changed); holds may nest.
class interrupts_held {
public:
    interrupts_held();
    ~interrupts_held();
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;
};

// True when the program runs in a console window that was opened for it
// alone and that a key can be pressed in: a Windows console program started
// from Explorer (a double-click, a folder dropped on its icon). Such a window
// closes as soon as the program ends. Never true on POSIX.
bool console_opened_for_this_program();

// Ends the process with the given status after flushing the standard
// streams. This is the one place where a program ends.
[[noreturn]] void exit_process(int status);

}  // namespace platform
