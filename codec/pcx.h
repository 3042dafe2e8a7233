// PCX files of 8-bit pictures, read from a byte_source and written to a
// byte_sink: version 5, run-length encoded, one plane of 8 bits per pixel, a
// 256-colour palette at the end. No routine here opens a file, ends the
// process or takes memory of its own; each says how it went in a status.
//
//   header, 128 bytes (16-bit fields little-endian)
//     0  manufacturer 10          65  planes 1
//     1  version 5                66  bytes per line (written: xsize, also odd)
//     2  encoding 1               68  palette type 1
//     3  bits per pixel 8         70  58 zero bytes
//     4  xmin, 6 ymin, 8 xmax, 10 ymax: signed; width = xmax - xmin + 1,
//        height = ymax - ymin + 1 (written: 0, 0, xsize - 1, ysize - 1)
//     12 horizontal and 14 vertical resolution 10; 16 a 48-byte 16-colour
//        palette, 64 a reserved byte: all zero
//   rows, top row first, each encoded by itself (no run goes on into the
//   next row) as packets:
//     C0..FF  count byte: the low 6 bits (0 to 63) repeat the next byte
//     00..BF  one pixel of that value
//   palette trailer: the byte 0C, then 768 bytes of red, green and blue on
//   the 8-bit scale. Inside the system palettes are on the 6-bit scale:
//   reading divides by 4, writing multiplies by 4.
//
// Reading a row, packets are taken until the column reaches the bytes per
// line (compared as a signed 16-bit number, after each packet, so a row
// takes at least one packet). A run that goes past it is finished and its
// surplus dropped; columns from the width on are dropped too.
//
// The writer's packets: a run of 2 to 63 equal pixels is a count pair; a
// lone pixel below 64 is one byte, a lone pixel from 64 up is C1 and the
// value; longer runs are cut into pieces of 63.
#pragma once

#include <cstdint>
#include <span>

#include "byte_sink.h"
#include "byte_source.h"

constexpr int pcx_header_size = 128;
constexpr int pcx_palette_marker = 12;
constexpr int pcx_palette_size = 768;
constexpr int pcx_trailer_size = 1 + pcx_palette_size;

// What reading a PCX file into a picture came to. The refusals of the
// header name the field that is not of the one form read.
enum class pcx_status : std::uint8_t {
    ok,
    header_cut_short,    // fewer than 128 bytes
    not_pcx,             // manufacturer byte not 10
    other_version,       // version not 5
    not_run_length,      // encoding not 1
    other_depth,         // bits per pixel not 8 (1, 2 and 4 bits among them)
    other_planes,        // planes not 1 (24-bit pictures have 3)
    too_large,           // wider or taller than a picture may be (32767)
    empty,               // width or height below 1
    no_memory,           // no storage for the pixels
    rows_cut_short,      // the pixel rows end before the last row is complete
    palette_cut_short,   // fewer than 769 bytes for the palette trailer
    palette_marker,      // the byte before the palette is not 0C
};

// What lgrcut and lgr reduce print for a status: the message, through
// user_error or internal_error, with the file name as the detail or none.
struct pcx_message {
    const char* text;  // null for ok
    bool user;         // user_error, else internal_error
    bool names_file;
};
pcx_message pcx_status_message(pcx_status status);

struct pcx_header {
    std::uint8_t manufacturer = 0;
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;
    std::uint8_t bits_per_pixel = 0;
    std::uint8_t planes = 0;
    std::int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    std::int16_t bytes_per_line = 0;

    std::int32_t width() const { return std::int32_t{xmax} - xmin + 1; }
    std::int32_t height() const { return std::int32_t{ymax} - ymin + 1; }
};

// Reads the 128 header bytes and refuses any form but the one above,
// testing manufacturer, version, encoding, bits per pixel and planes in that
// order. The size is not tested here.
pcx_status pcx_read_header(byte_source& in, pcx_header& header);

// Decodes the rows of a file whose header was read into rows[0] to
// rows[height - 1], width bytes each. Takes no palette (a file source reads
// ahead in large pieces, though).
pcx_status pcx_read_rows(byte_source& in, const pcx_header& header, unsigned char* const* rows);

// The palette from the last 769 bytes of a file (the whole file or just its
// trailer), on the 6-bit scale, into the first 768 bytes of palette.
pcx_status pcx_read_palette(std::span<const unsigned char> file, unsigned char* palette);

// The size from the window fields of a file's first bytes; false when fewer
// than 12 bytes are given or the manufacturer byte is not 10. Nothing else
// of the header is tested.
bool pcx_size(std::span<const unsigned char> start, std::int32_t& width, std::int32_t& height);

// Writes a PCX file a row at a time, so that a picture need never be held
// whole: the header when it is made, each row as it comes, the palette at
// the end. The sink's failed() tells whether everything was written.
class pcx_encoder {
public:
    pcx_encoder(byte_sink& out, std::int32_t width, std::int32_t height);

    // Encodes the next row: width palette indices.
    void put_row(const unsigned char* row);

    // Writes the palette trailer (768 bytes, 6-bit scale) and flushes the
    // sink.
    void finish(const unsigned char* palette);

private:
    byte_sink& out_;
    std::int32_t width_;
};
