// The 8-bit picture: xsize by ysize palette indices, one byte per pixel. The
// palette travels beside the picture (768 bytes, 256 entries of red, green
// and blue, each 0 to 63) and is handed to save().
//
// Pixel storage:
//
//   stride          = xsize rounded up to a multiple of 4; the 1 to 3 extra
//                     bytes of a row are zero and never read or written
//   rows per block  = 65280 / stride
//   blocks          = ysize / rows-per-block full blocks, then one shorter
//                     block for the remaining rows, if any
//   row table       = ysize pointers; entry y points at the first pixel of
//                     row y (row 0 is the top row), rows of one block lie one
//                     stride apart, rows of different blocks are not adjacent
//
// The row table, the block table and every block come from the global
// operator new (the tracked allocator in lgrcut) and go back in the
// destructor. A picture is 1 to 32767 pixels wide and high.
//
// Every failure ends the program through internal_error or user_error; no
// routine hands an error back.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr std::int32_t pic8_size_limit = 32767;
constexpr std::int32_t pic8_block_bytes = 65280;

class pic8 {
public:
    // A blank picture: every pixel 0.
    pic8(std::int32_t width, std::int32_t height);
    // A picture read from a file already open at its start; the reader is
    // chosen by the ending after the last '.' of name (".pcx", any case).
    // The file stays open.
    pic8(const char* name, std::FILE* file);
    ~pic8();
    pic8(const pic8&) = delete;
    pic8& operator=(const pic8&) = delete;

    // Gives the picture its storage; 1 when it is in place.
    std::int32_t alloc(std::int32_t width, std::int32_t height);

    std::int32_t xsize() const { return xsize_; }
    std::int32_t ysize() const { return ysize_; }
    std::int32_t block_count() const { return block_count_; }

    // A write outside the picture is dropped; a read outside gives 0.
    void ppixel(std::int32_t x, std::int32_t y, unsigned char index);
    unsigned char gpixel(std::int32_t x, std::int32_t y) const;

    // Row y, 0 <= y < ysize, of a picture with storage: its xsize pixels,
    // for whole rows at a time. Unlike the single-pixel access it tests
    // nothing; the caller keeps to the picture.
    unsigned char* row(std::int32_t y) { return rows_[y]; }
    const unsigned char* row(std::int32_t y) const { return rows_[y]; }

    // Writes the picture in the format chosen by the ending after the first
    // '.' of name (".pcx", any case), with the given 6-bit palette. Returns 1.
    std::int32_t save(const char* name, const unsigned char* palette) const;

private:
    friend void pcxload(pic8& picture, const char* name, std::FILE* file);

    std::int32_t xsize_ = 0;
    std::int32_t ysize_ = 0;
    unsigned char** rows_ = nullptr;
    unsigned char** blocks_ = nullptr;
    std::int32_t block_count_ = 0;
    std::int32_t success_ = 0;
};

// Stops with a user error naming the file when a width or height read from
// it does not fit a picture (above 32767).
void check_picture_size(std::int32_t width, std::int32_t height, const char* name);
