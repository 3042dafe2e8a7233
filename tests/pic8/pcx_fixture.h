// PCX files for tests, built and taken apart independently of the code under
// test.
#pragma once

#include <string>

#include "test_support.h"

namespace pcxtest {

using lgrtest::bytes;

// Header fields of a file to build; the defaults make a valid 8-bit file.
struct pcx_header {
    int manufacturer = 10;
    int version = 5;
    int encoding = 1;
    int bits_per_pixel = 8;
    int planes = 1;
    int xmin = 0;
    int ymin = 0;
    int xmax = 0;
    int ymax = 0;
    int bytes_per_line = 1;
};

// The header for a picture of width by height.
pcx_header header_for(int width, int height);

// Header, the given encoded rows, the marker 0C and the palette (768 bytes
// on the 8-bit scale).
bytes pcx_file(const pcx_header& header, const bytes& rows, const bytes& palette);

// Encodes every pixel as a count pair of one (C1 and the value): valid PCX
// that no writer under test produces.
bytes encode_pairs(const bytes& pixels);

// A file of width by height with the given pixels, row by row.
bytes pcx_picture(int width, int height, const bytes& pixels, const bytes& palette);

struct decoded_pcx {
    int width = 0;
    int height = 0;
    bytes pixels;   // row by row
    bytes palette;  // 768 bytes as stored
};

// Decodes a version 5, 8-bit, one-plane file; throws on anything else.
decoded_pcx decode_pcx(const bytes& file);

// A palette on the 8-bit scale whose entries differ from one another and
// use every bit of a component.
bytes test_palette();

}  // namespace pcxtest
