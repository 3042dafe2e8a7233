/*
 * Opens a TGA file, seeks to byte 12 and reads the width and then the height as two 16-bit
 * little-endian numbers, 0 to 65535 each; failing to open or read stops with a user error.
 */
#include "tgasize.h"

#include <cstdio>

#include "bytes.h"
#include "fatal.h"
#include "platform.h"

namespace {

constexpr long size_offset = 12;

std::int32_t read_size(std::FILE* file, const char* name) {
    unsigned char field[2];
    if (std::fread(field, 1, 2, file) != 2) user_error("Could not read from TGA file!", name);
    return get_le16(field);
}

}  // namespace

void tgasize(const char* name, std::int32_t* width, std::int32_t* height) {
    std::FILE* file = platform::open_input(name);
    if (!file) user_error("Cannot open TGA file!", name);
    std::fseek(file, size_offset, SEEK_SET);
    *width = read_size(file, name);
    *height = read_size(file, name);
    std::fclose(file);
}
