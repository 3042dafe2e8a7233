/*
 * Moves whole files between disk and a byte vector. Reading grows the vector one 64 KiB piece at a
 * time until a read comes up short. Writing goes through output_file and succeeds only once commit
 * succeeds.
 */
#include "whole_file.h"

#include <cerrno>
#include <cstdio>

#include "output_file.h"
#include "platform.h"

namespace {

constexpr std::size_t read_piece = 1 << 16;

}  // namespace

bool read_whole(const char* name, std::vector<unsigned char>& bytes) {
    std::FILE* file = platform::open_input(name);
    if (!file) return false;
    bytes.clear();
    std::size_t got = 0;
    do {
        bytes.resize(bytes.size() + read_piece);
        // A short piece ends the loop, whether at end of file or on an error; the resize after it
        // drops the unread tail.
        got = std::fread(bytes.data() + bytes.size() - read_piece, 1, read_piece, file);
        bytes.resize(bytes.size() - read_piece + got);
    } while (got == read_piece);
    const bool failed = std::ferror(file);
    // errno is saved across fclose so that the caller sees the reading error, not one from
    // closing.
    const int error = errno;
    std::fclose(file);
    errno = error;
    return !failed;
}

write_result write_whole(const char* name, const void* data, std::size_t size) {
    output_file output;
    std::FILE* file = output.open(name);
    if (!file) return write_result::cannot_create;
    if (std::fwrite(data, 1, size, file) != size || !output.commit()) return write_result::cannot_write;
    return write_result::ok;
}
