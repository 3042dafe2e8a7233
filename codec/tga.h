// TGA files of true-colour pictures, read from a byte_source and written to
// a byte_sink. No routine here opens a file, ends the process or takes
// memory of its own; each says how it went in a status.
//
// Pixel word (16 bits), the pixel of the whole toolchain before the colour
// reduction:
//
//   bits  0-4   blue, 0-31
//   bits  5-9   green, 0-31
//   bits 10-14  red, 0-31
//   bit  15     attribute: whatever a 16-bit TGA file stored there (0 for
//               pixels converted from 24 or 32 bits); copied, never read
//
// File (all numbers little-endian):
//
//   offset  size  field              read                       written
//   0       1     ID length          that many bytes skipped    0
//   1       1     colour-map type    1: its entries skipped     0
//   2       1     image type         2 raw or 10 run-length     2 or 10
//   3       2     colour-map first   -                          0
//   5       2     colour-map length  entries to skip            0
//   7       1     colour-map entry   bits per entry to skip     0
//   8       4     x and y origin     -                          0
//   12      2     width              width                      width
//   14      2     height             height                     height
//   16      1     depth              15, 16, 24 or 32           16, 24 or 32
//   17      1     descriptor         bit 5: top row first       0x20 or 0
//                                    bit 4: right to left
//
// Then the image ID, the colour map (if any) and the pixels, row by row.
// Stored pixels: 15/16 bits are a little-endian pixel word as above; 24 bits
// are blue, green, red; 32 bits are blue, green, red, alpha. Reading, 8-bit
// channels become 5 bits by dropping their three low bits and alpha is
// ignored; writing, a 5-bit channel v is stored as v << 3 | v >> 2 (so
// reading gives v back) and alpha is 255.
// Run-length packets (type 10) start with a byte whose bit 7 marks a run
// (one stored pixel repeated) and whose low 7 bits are the pixel count minus
// one; a raw packet is followed by its pixels. No packet crosses a row end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "byte_sink.h"
#include "byte_source.h"

constexpr int tga_header_size = 18;

// The pixel word of a colour of 8-bit channels: each keeps its top 5 bits.
constexpr std::uint16_t pixel_word(unsigned red, unsigned green, unsigned blue) {
    return static_cast<std::uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
}

// What reading a TGA file into a picture came to. The refusals of the
// header name the form the file has, so that a checker can say what it is.
enum class tga_status : std::uint8_t {
    ok,
    header_cut_short,   // fewer than 18 bytes
    no_image,           // image type 0: the file holds no pixels
    colour_mapped,      // image type 1: palette indices
    grey,               // image type 3: grey levels
    rle_colour_mapped,  // image type 9
    rle_grey,           // image type 11
    unknown_type,       // any other image type: no TGA picture at all
    unsupported_depth,  // a true-colour type with a depth other than 15, 16, 24, 32
    empty,              // width or height 0
    too_wide,           // a row does not fit the picture's storage block
    no_memory,          // no storage for the pixels
    words_cut_short,    // 2-byte pixels: a raw row or raw packet ends early
    pixels_cut_short,   // 3- or 4-byte pixels, a run's pixel or a packet header ends early
    packet_past_row,    // a packet runs past the end of its row
    over_limits,        // larger than the limits the reader was given
};

// For a status: the message that lgrjoin and lgr reduce print (see
// pic15.cpp for the detail that goes with it; null for ok), and for a file
// whose image type the reader refuses its form in words for a checker
// ("colour-mapped", "grey", "run-length colour-mapped", "run-length grey",
// "pixel-less"; null for every other status).
struct tga_message {
    const char* text;
    const char* form;
};
tga_message tga_status_message(tga_status status);
const char* tga_status_text(tga_status status);   // tga_status_message(status).text
const char* tga_refused_form(tga_status status);  // tga_status_message(status).form

// The header as the file holds it.
struct tga_header {
    std::uint8_t id_length = 0;
    std::uint8_t colormap_type = 0;
    std::uint8_t image_type = 0;
    std::uint16_t colormap_first = 0;
    std::uint16_t colormap_length = 0;
    std::uint8_t colormap_entry_bits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;
};

// Reads the header, refuses image types other than 2 and 10, passes over the
// image ID and the colour map and refuses depths other than 15, 16, 24 and
// 32, in that order. The source then stands at the first stored pixel.
tga_status tga_read_header(byte_source& in, tga_header& header);

// The alpha bytes of a 32-bit file, which the reader drops: the least and
// the greatest one read. A file whose alpha differs from pixel to pixel
// keeps transparency there.
struct tga_alpha_range {
    std::uint8_t least = 255;
    std::uint8_t greatest = 0;

    bool varies() const { return least < greatest; }
    void add(std::uint8_t alpha) {
        if (alpha < least) least = alpha;
        if (alpha > greatest) greatest = alpha;
    }
};

// Reads the pixels of a file whose header tga_read_header accepted into
// rows[0] to rows[height - 1], each of width pixel words (row 0 is the top
// row, whichever order the file stores; rows may share storage, as for a
// checker that keeps no picture). On a failure the rows hold what was read
// so far. With alpha given, the alpha bytes of a 32-bit file
// are gathered there.
tga_status tga_read_pixels(byte_source& in, const tga_header& header, std::uint16_t* const* rows,
                           tga_alpha_range* alpha = nullptr);

// The width and height from bytes 12 to 15 of a file's first bytes, whatever
// the rest holds; false when fewer than 16 bytes are given.
bool tga_size(std::span<const unsigned char> start, std::int32_t& width, std::int32_t& height);
constexpr int tga_size_bytes = 16;

// The forms of TGA file the writer makes: raw (image type 2) or run-length
// (image type 10), 16, 24 or 32 bits per pixel.
enum class tga_form { raw16, rle16, raw24, rle24, raw32, rle32 };

// Writes a whole TGA file of width x height pixel words, rows[0] the top
// row, in the form given, its rows stored top row first (descriptor 0x20)
// or bottom row first (descriptor 0). Run-length rows are packets of runs of
// two or more equal words and raw stretches between them. Bit 15 of the
// words is kept at 16 bits and dropped at 24 and 32. The sink is flushed at
// the end; its failed() tells whether everything was written.
void tga_write(byte_sink& out, std::int32_t width, std::int32_t height, const std::uint16_t* const* rows,
               tga_form form, bool top_first);

// The bytes of a TGA file of w by h pixel words given top row first, row
// after row: tga_write into memory.
std::vector<unsigned char> tga_file(const std::vector<std::uint16_t>& words, int w, int h, tga_form form,
                                    bool top_first);
