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

    // Starts the file; null when no file can be created beside target.
    std::FILE* open(const char* target);

    // Flushes, closes and renames the file over its target. False when any
    // of that fails; the temporary file is then removed.
    bool commit();

    // Closes and removes the temporary file, if one is open.
    void abandon();

    std::FILE* file() const { return file_; }

private:
    friend class unfinished_outputs;

    std::FILE* file_ = nullptr;
    output_file* next_ = nullptr;  // the next unfinished output
    char target_[4096] = {};
    char temp_[4200] = {};
};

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
