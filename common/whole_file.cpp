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
        got = std::fread(bytes.data() + bytes.size() - read_piece, 1, read_piece, file);
        bytes.resize(bytes.size() - read_piece + got);
    } while (got == read_piece);
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    errno = error;
    return !failed;
}

std::string empty_file_text(const char* format, const char* remedy) {
    std::string text = std::string("an empty file (0 bytes), not ") + format;
    if (*remedy) text += std::string(": ") + remedy;
    return text;
}

write_result write_whole(const char* name, const void* data, std::size_t size) {
    write_result result = write_result::ok;
    int error = 0;
    {
        output_file output;
        if (!output.open(name)) result = write_result::cannot_create;
        else if (!output.write(data, size) || !output.commit()) result = write_result::cannot_write;
        error = output.error();
    }
    errno = error;
    return result;
}
