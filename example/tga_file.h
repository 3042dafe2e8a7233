// Writing TGA files of 15-bit pixel words in the forms that drawing programs
// write: 16, 24 or 32 bits per pixel, raw (image type 2) or run-length
// (image type 10), rows top row first or bottom row first. A 5-bit channel v
// is stored in 24 and 32 bits as v << 3 | v >> 2, so reading it back and
// dropping three bits gives v again; 32-bit pixels carry alpha 255.
#pragma once

#include <cstdint>
#include <vector>

enum class tga_form { raw16, rle16, raw24, rle24, raw32, rle32 };

// The bytes of a TGA file holding w by h pixel words (bits 0-14 used), given
// top row first; the file stores them in the form given, its rows top row
// first or bottom row first.
std::vector<unsigned char> tga_file(const std::vector<std::uint16_t>& words, int w, int h, tga_form form,
                                    bool top_first);
