// PCX files of 8-bit pictures: version 5, run-length encoded, one plane of 8
// bits per pixel, a 256-colour palette at the end.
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
// The writer's packets: a run of 2 to 63 equal pixels is a count pair; a
// lone pixel below 64 is one byte, a lone pixel from 64 up is C1 and the
// value; longer runs are cut into pieces of 63.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "output_file.h"
#include "pic8.h"

constexpr int pcx_header_size = 128;
constexpr int pcx_palette_marker = 12;
constexpr int pcx_palette_size = 768;

// Reads the header and the pixel rows from a file open at its start into a
// picture without storage (the file constructor of pic8 runs it). Takes no
// palette (though the file is read ahead in large pieces) and leaves the file
// open. name is used in messages only.
void pcxload(pic8& picture, const char* name, std::FILE* file);

// Writes the picture with a 6-bit palette of 768 bytes; the file appears
// under name only once it is complete. Returns 1.
std::int32_t pcxsave(const pic8& picture, const char* name, const unsigned char* palette);

// Writes a PCX file a row at a time, for pictures that are never held whole
// (pcxsave writes through it): the header when it is made, each row as it
// comes, the palette at the end; the file appears under name only once it
// is finished. Its failures stop the program with the messages of pcxsave.
class pcx_writer {
public:
    // Creates the file for width x height pixels and writes the header.
    pcx_writer(const char* name, std::int32_t width, std::int32_t height);
    pcx_writer(const pcx_writer&) = delete;
    pcx_writer& operator=(const pcx_writer&) = delete;

    // Encodes the next row: width palette indices.
    void put_row(const unsigned char* row);

    // Writes the palette trailer (768 bytes, 6-bit scale) and the file.
    void finish(const unsigned char* palette);

private:
    void flush();

    static constexpr std::size_t capacity = 1 << 16;

    output_file output_;
    std::FILE* file_ = nullptr;
    const char* name_;
    std::int32_t width_;
    std::size_t used_ = 0;
    unsigned char buffer_[capacity];
};

// Reads the palette trailer of a PCX file into the first 768 bytes of
// buffer, on the 6-bit scale.
void pcxpalette(const char* name, unsigned char* buffer);
