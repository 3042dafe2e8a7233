// pic15: the merger's true-colour picture, with its TGA reader and writer.
//
// Pixel word (16 bits):
//
//   bits  0-4   blue, 0-31
//   bits  5-9   green, 0-31
//   bits 10-14  red, 0-31
//   bit  15     attribute: whatever a 16-bit TGA file stored there (0 for
//               pixels converted from 24 or 32 bits); copied, never read
//
// Storage: a row's stride is xsize rounded up to an even number of pixels
// (the extra pixel of an odd width is zero and never touched). Rows are kept
// in blocks of at most 28672 pixels, each holding 28672 / stride whole rows;
// the rows that are left over go into one last, shorter block. Rows of
// different blocks are not adjacent, so a row is reached only through the row
// table: rows[y] points at the first pixel of row y, row 0 being the top row.
//
// TGA file (all numbers little-endian):
//
//   offset  size  field              read                       written
//   0       1     ID length          that many bytes skipped    0
//   1       1     colour-map type    1: its entries skipped     0
//   2       1     image type         2 raw or 10 run-length     2
//   3       2     colour-map first   -                          0
//   5       2     colour-map length  entries to skip            0
//   7       1     colour-map entry   bits per entry to skip     0
//   8       4     x and y origin     -                          0
//   12      2     width              xsize                      xsize
//   14      2     height             ysize                      ysize
//   16      1     depth              15, 16, 24 or 32           16
//   17      1     descriptor         bit 5: top row first       0x20
//                                    bit 4: right to left
//
// Then the image ID, the colour map (if any) and the pixels, row by row.
// Stored pixels: 15/16 bits are a little-endian pixel word as above; 24 bits
// are blue, green, red; 32 bits are blue, green, red, alpha. 8-bit channels
// become 5 bits by dropping their three low bits; alpha is ignored.
// Run-length packets (type 10) start with a byte whose bit 7 marks a run
// (one stored pixel repeated) and whose low 7 bits are the pixel count minus
// one; a raw packet is followed by its pixels. No packet crosses a row end.
//
// Every failure ends the program through internal_error (see fatal.h); the
// program decides which form of the error routines is linked.
#pragma once

#include <cstdint>

// Pixels of the one row buffer that every fill shares; a fill wider than
// this stops the program.
constexpr int Fillboxbuffersize = 4000;

// The widest row that fits into one block.
constexpr int pic15_block_pixels = 28672;

// Stops with "The picture is wider than 28672 pixels:" and the width when
// not even one row of that width fits into a block.
void check_row_fits(std::int32_t width);

class pic15 {
public:
    // A blank picture, every pixel 0.
    pic15(std::int32_t width, std::int32_t height);
    // A picture loaded from a file; the format follows the name's ending:
    // the first '.' whose rest of the name is ".tga" (in any case) picks the
    // TGA reader.
    explicit pic15(const char* name);
    ~pic15();
    pic15(const pic15&) = delete;
    pic15& operator=(const pic15&) = delete;

    std::int32_t xsize() const { return width; }
    std::int32_t ysize() const { return height; }

    // Writes one pixel; a pixel outside the picture is dropped.
    void ppixel(std::int32_t x, std::int32_t y, std::uint16_t value);
    // Reads one pixel; outside the picture it is 0.
    std::uint16_t gpixel(std::int32_t x, std::int32_t y) const;

    // Row y, 0 <= y < ysize, of a picture with storage: its xsize pixel
    // words, for copying whole rows. Unlike the single-pixel access it tests
    // nothing; the caller keeps to the picture.
    std::uint16_t* row(std::int32_t y) { return rows[y]; }
    const std::uint16_t* row(std::int32_t y) const { return rows[y]; }

    // Fills the rectangle between two corners (both included, in either
    // order), clipped to the picture; the second form fills the whole.
    void fillbox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t value);
    void fillbox(std::uint16_t value);

    // Writes the picture to a file chosen by the ending of the name: the
    // rest from its first '.' must be ".tga" (in any case).
    void save(const char* name);

    // Gives a picture without storage its size and zeroed pixels; 1 when the
    // storage is in place (every failure ends the program).
    int alloc(std::int32_t new_width, std::int32_t new_height);

private:
    void tgabeolvas(const char* name);
    void tgasave(const char* name);

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t** rows = nullptr;
    std::uint16_t** blocks = nullptr;
    std::int32_t block_count = 0;
    std::int32_t success = 0;
};
