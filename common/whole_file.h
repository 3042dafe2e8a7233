// Whole files in and out of memory, for lgr's commands.
#pragma once

#include <cstddef>
#include <vector>

// Reads the whole file, opened as the programs open their inputs (see
// platform::open_input: only a regular file); false with errno set when it
// cannot be read.
bool read_whole(const char* name, std::vector<unsigned char>& bytes);

enum class write_result { ok, cannot_create, cannot_write };

// Writes size bytes as the file name, which appears only once complete (see
// output_file.h): a file of that name is replaced then, and left as it was
// on a failure. errno tells what failed.
write_result write_whole(const char* name, const void* data, std::size_t size);
