// Output files that appear under their name only once they are complete.
//
// A program writes into a temporary file beside the target and renames it
// over the target in commit(). A run that stops early leaves the previous
// file of that name as it was and no temporary file behind: the error
// routines call abandon_unfinished_outputs() before the process ends, and an
// interrupt (Ctrl-C, a closed window) removes every unfinished temporary file
// before the process ends. The interrupt handling is set up by the first
// open(); no program needs code of its own for it.
//
// Where the bytes go follows platform::open_output: a regular file, or a
// name not there yet, is replaced as above; a symbolic link is written
// through (the temporary file stands beside the file the link leads to and
// is renamed onto it, and the link stays); a FIFO or a character device,
// and "-" for standard output, is written as a stream. A stream gets its
// bytes in commit(), from a temporary file without a name that holds them
// until then, so that a stream too sees only complete outputs (nothing at
// all from a run that stops) and a program may seek in what it writes.
//
// A temporary file is named after its target: the target's name, the marker
// ".tmp-" and six letters or digits chosen at random ("tmp.pcx.tmp-q7ZfA2").
// A file of such a name that outlives its run (the power went, the process
// was killed outright) is a leftover; leftover_temporaries finds them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { abandon(); }

    // Starts the output; null when no file can be created beside target.
    // Opening a FIFO waits for a reader. A target that may not be replaced
    // (a directory, a socket) fails in commit(), as a rename that fails.
    std::FILE* open(const char* target);

    // Writes bytes; false when they could not all be written.
    bool write(const void* bytes, std::size_t count);

    // Flushes, closes and renames the file over its target (or copies it
    // into the stream). False when any of that fails; the temporary file is
    // then removed.
    bool commit();

    // Closes and removes the temporary file, if one is open; a stream gets
    // nothing.
    void abandon();

    std::FILE* file() const { return file_; }

    // Why the output failed: the error number (errno) of the first step of
    // open, write or commit that failed, 0 when none did. A sink that writes
    // into file() keeps its own (byte_sink::error).
    int error() const { return error_; }

private:
    friend class unfinished_outputs;

    bool fail();  // keeps errno as the cause, unless one is kept already
    bool copy_into_stream();
    void close_stream();

    std::FILE* file_ = nullptr;
    std::FILE* stream_ = nullptr;  // the stream a spooled output goes to
    output_file* next_ = nullptr;  // the next unfinished output
    int error_ = 0;
    int refused_ = 0;  // why the target may not be replaced, 0 when it may
    char target_[4096] = {};
    char temp_[4200] = {};  // empty for a spool, which has no name
};

// True when the output named name goes to standard output ("-", or the
// stream standard output is), where a program's own report lines would mix
// with the output's bytes.
bool output_is_standard_output(const char* name);

// Removes every output file that was opened and not committed.
void abandon_unfinished_outputs();

// The marker between a temporary file's target name and its random suffix,
// and the suffix's length.
constexpr std::string_view temp_marker = ".tmp-";
constexpr std::size_t temp_suffix_length = 6;

// True when file_name is a temporary file of an output named output_name:
// output_name, the marker and six letters or digits, nothing else.
bool is_temporary_of(std::string_view file_name, std::string_view output_name);

// The leftover temporary files in dir of outputs under any of the given
// names (file names without a directory): the regular files whose names
// is_temporary_of accepts, as paths in dir, sorted. None when dir cannot be
// read.
std::vector<std::filesystem::path> leftover_temporaries(const std::filesystem::path& dir,
                                                        const std::vector<std::string>& outputs);
