/*
 * Reads at most tga_size_bytes from the start of a TGA file, then hands them to tga_size. An open
 * failure and a short header become statuses, and tgasize_text turns those into messages.
 */
#include "tgasize.h"

#include <cstdio>

#include "platform.h"
#include "tga.h"

const char* tgasize_text(tga_size_status status) {
    switch (status) {
        case tga_size_status::ok: return nullptr;
        case tga_size_status::cannot_open: return "Cannot open TGA file!";
        case tga_size_status::cut_short: return "Could not read from TGA file!";
    }
    return nullptr;
}

tga_size_status tgasize(const char* name, std::int32_t* width, std::int32_t* height) {
    std::FILE* file = platform::open_input(name);
    if (!file) return tga_size_status::cannot_open;
    unsigned char start[tga_size_bytes];
    const std::size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    // The file is closed before decoding. The count actually read goes to tga_size, and a false
    // result is reported as cut_short.
    return tga_size({start, got}, *width, *height) ? tga_size_status::ok : tga_size_status::cut_short;
}
