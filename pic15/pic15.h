// pic15: the true-colour picture of the merger and of lgr reduce, a
// rectangle of pixel words (see tga.h for the word), with its TGA reader and
// writer.
//
// Storage: row_blocks (see row_blocks.h) of 16-bit words, a row's stride
// rounded up to an even number of pixels, blocks of 28672 pixels. A picture
// is 1 to 28672 pixels wide (one row must fit a block) and 1 or more high.
//
// Two ways in:
//   - read_tga: a TGA file from bytes in memory or any byte_source into a
//     picture without storage; it returns a status and never ends the
//     process.
//   - the constructors, alloc, save and the pixel access: every failure ends
//     the program through internal_error (see fatal.h) with the messages of
//     tga_status_text and the picture's own; the program decides which form
//     of the error routines is linked.
#pragma once

#include <cstdint>
#include <span>

#include "byte_source.h"
#include "picture_limits.h"
#include "row_blocks.h"
#include "tga.h"

// The widest fill: a fill of more pixels per row stops the program.
constexpr int Fillboxbuffersize = 4000;

// The widest row that fits into one block.
constexpr int pic15_block_pixels = 28672;
using pic15_rows = row_blocks<std::uint16_t, pic15_block_pixels, 2>;

// Stops with "The picture is wider than 28672 pixels:" and the width when
// not even one row of that width fits into a block.
void check_row_fits(std::int32_t width);

class pic15 {
public:
    // A picture without storage, for read_tga.
    pic15() = default;
    // A blank picture, every pixel 0.
    pic15(std::int32_t width, std::int32_t height);
    // A picture loaded from a file; the format follows the name's ending:
    // the first '.' whose rest of the name is ".tga" (in any case) picks the
    // TGA reader. The file is found under its exact name or a name that
    // differs only in case.
    explicit pic15(const char* name);
    pic15(const pic15&) = delete;
    pic15& operator=(const pic15&) = delete;

    std::int32_t xsize() const { return width_; }
    std::int32_t ysize() const { return height_; }

    // Writes one pixel; a pixel outside the picture is dropped.
    void ppixel(std::int32_t x, std::int32_t y, std::uint16_t value);
    // Reads one pixel; outside the picture it is 0.
    std::uint16_t gpixel(std::int32_t x, std::int32_t y) const;

    // Row y, 0 <= y < ysize, of a picture with storage: its xsize pixel
    // words, for copying whole rows. Unlike the single-pixel access it tests
    // nothing; the caller keeps to the picture.
    std::uint16_t* row(std::int32_t y) { return pixels_.row(y); }
    const std::uint16_t* row(std::int32_t y) const { return pixels_.row(y); }
    std::uint16_t* const* rows() const { return pixels_.rows(); }

    // Fills the rectangle between two corners (both included, in either
    // order), clipped to the picture; the second form fills the whole.
    void fillbox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t value);
    void fillbox(std::uint16_t value);

    // Writes the picture to a file chosen by the ending of the name: the
    // rest from its first '.' must be ".tga" (in any case). The file is a raw
    // 16-bit TGA file, top row first, and appears under its name only once
    // it is complete.
    void save(const char* name) const;

    // Gives a picture without storage its size and zeroed pixels; 1 when the
    // storage is in place (every failure ends the program).
    int alloc(std::int32_t new_width, std::int32_t new_height);
    // The same without ending the program: ok, empty, too_wide or no_memory
    // (the picture then stays without storage).
    tga_status allocate(std::int32_t new_width, std::int32_t new_height) { return lay_out(new_width, new_height); }

private:
    friend tga_status read_tga(byte_source& in, pic15& picture, const picture_limits* limits);

    // Takes the size and the storage for it: ok, empty, too_wide or
    // no_memory (the picture then stays without storage).
    tga_status lay_out(std::int32_t new_width, std::int32_t new_height);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    pic15_rows pixels_;
};

// Reads a TGA file into a picture without storage: the header, the storage
// of its size, then the pixels, in that order, stopping at the first
// failure. Once the header is read the picture has its size, and on a later
// failure it may keep its storage with the pixels read so far.
// With limits, a header that claims a picture over them is refused
// (over_limits) before any storage is taken.
tga_status read_tga(byte_source& in, pic15& picture, const picture_limits* limits = nullptr);
tga_status read_tga(std::span<const unsigned char> file, pic15& picture, const picture_limits* limits = nullptr);
