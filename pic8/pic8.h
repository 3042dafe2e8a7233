// The 8-bit picture: xsize by ysize palette indices, one byte per pixel. The
// palette travels beside the picture (768 bytes, 256 entries of red, green
// and blue, each 0 to 63) and is handed to save().
//
// Storage: row_blocks (see row_blocks.h) of bytes, a row's stride rounded up
// to a multiple of 4, blocks of 65280 bytes. A picture is 1 to 32767 pixels
// wide and high.
//
// Two ways in:
//   - read_pcx: a PCX file from bytes in memory or any byte_source into a
//     picture without storage; it returns a status and never ends the
//     process.
//   - the constructors, alloc, save and the pixel access: every failure ends
//     the program through internal_error or user_error, with the messages of
//     pcx_status_message and the picture's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "byte_source.h"
#include "pcx.h"
#include "row_blocks.h"

constexpr std::int32_t pic8_size_limit = 32767;
constexpr std::int32_t pic8_block_bytes = 65280;
using pic8_rows = row_blocks<unsigned char, pic8_block_bytes, 4>;

class pic8 {
public:
    // A picture without storage, for read_pcx.
    pic8() = default;
    // A blank picture: every pixel 0.
    pic8(std::int32_t width, std::int32_t height);
    // A picture read from a file already open at its start; the reader is
    // chosen by the ending after the last '.' of name (".pcx", any case).
    // The file stays open.
    pic8(const char* name, std::FILE* file);
    pic8(const pic8&) = delete;
    pic8& operator=(const pic8&) = delete;

    // Gives the picture its storage; 1 when it is in place.
    std::int32_t alloc(std::int32_t width, std::int32_t height);
    // The same without ending the program: ok, empty or no_memory (the
    // picture then stays without storage).
    pcx_status allocate(std::int32_t width, std::int32_t height) { return lay_out(width, height); }

    std::int32_t xsize() const { return xsize_; }
    std::int32_t ysize() const { return ysize_; }
    std::int32_t block_count() const { return pixels_.block_count(); }

    // A write outside the picture is dropped; a read outside gives 0.
    void ppixel(std::int32_t x, std::int32_t y, unsigned char index);
    unsigned char gpixel(std::int32_t x, std::int32_t y) const;

    // Row y, 0 <= y < ysize, of a picture with storage: its xsize pixels,
    // for whole rows at a time. Unlike the single-pixel access it tests
    // nothing; the caller keeps to the picture.
    unsigned char* row(std::int32_t y) { return pixels_.row(y); }
    const unsigned char* row(std::int32_t y) const { return pixels_.row(y); }
    unsigned char* const* rows() const { return pixels_.rows(); }

    // Writes the picture in the format chosen by the ending after the first
    // '.' of name (".pcx", any case), with the given 6-bit palette. Returns 1.
    std::int32_t save(const char* name, const unsigned char* palette) const;

private:
    friend pcx_status read_pcx(byte_source& in, pic8& picture);

    // Takes the size and the storage for it: ok, empty or no_memory (the
    // picture then stays without storage).
    pcx_status lay_out(std::int32_t width, std::int32_t height);

    std::int32_t xsize_ = 0;
    std::int32_t ysize_ = 0;
    pic8_rows pixels_;
};

// Reads a PCX file into a picture without storage: the header, the size
// (too_large above 32767), the storage, then the rows, in that order,
// stopping at the first failure. The palette is not read (pcx_read_palette
// does). Once the size is known the picture has it, and on a later failure
// it may keep its storage with the rows read so far.
pcx_status read_pcx(byte_source& in, pic8& picture);
pcx_status read_pcx(std::span<const unsigned char> file, pic8& picture);

// Stops with a user error naming the file when a width or height read from
// it does not fit a picture (above 32767).
void check_picture_size(std::int32_t width, std::int32_t height, const char* name);
