// Output files that appear under their name only once they are complete.
//
// A program writes into a temporary file beside the target and renames it
// over the target in commit(). A run that stops early (every error ends the
// process through the error routines) leaves the previous file of that name
// as it was and no temporary file behind: the error routines call
// abandon_unfinished_outputs() before the process ends.
#pragma once

#include <cstdio>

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
    std::FILE* file_ = nullptr;
    char target_[4096] = {};
    char temp_[4200] = {};
};

// Removes every output file that was opened and not committed.
void abandon_unfinished_outputs();
