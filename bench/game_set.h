// Generated graphics sets for the end-to-end benchmark and for the codec
// benchmarks: the TGA files of pictures like those of game_strip.h, in every
// form the merger reads, and a "pictures.lst" that names them.
//
// A set of about P pixels holds the 25 required pictures, then listed rows
// until the pictures' pixels reach P:
//
//   pict  a sprite on a key background: magenta for TL, TR, BL and BR (one of
//         the four at random), black for T0
//   text  a texture (flat, gradient or noise), NO transparency; every 16th
//         is a 640 x 480 background
//   opti  a flat picture
//   mask  no TGA file (the merger and the cutter skip it) but a small PCX
//         file, which the packer copies
//
// Pictures are 16 to 415 pixels wide and 16 to 315 high, so every PCX file
// the cutter writes stays far below the packer's 2,000,000 bytes. A set of
// at most 65 million pixels fits the cutter's 32767 strip rows, and holds
// far fewer than the 2975 rows a list may have.
//
// TGA forms (stored pixel words or 8-bit channels, rows top or bottom
// first): 16-bit raw and run-length, 24-bit raw and run-length, 32-bit raw
// and run-length. An 8-bit channel is the 5-bit value v stored as
// v << 3 | v >> 2, so the merger's truncation gives v back.
//
// Everything follows from the seed: the same call writes the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tga.h"

namespace gameset {

using ::tga_file;
using ::tga_form;

struct set_summary {
    int pictures = 0;              // TGA files, the required pictures included
    int rows = 0;                  // rows of "pictures.lst"
    std::int64_t pixels = 0;       // the pictures' pixels: the strip's content
    std::uint64_t tga_bytes = 0;   // all TGA files together
};

// Writes the set into dir (which must exist). Returns false, with what went
// wrong in error, when a file cannot be written.
bool write_set(const std::filesystem::path& dir, std::int64_t pixels, std::uint32_t seed, set_summary& summary,
               std::string& error);

}  // namespace gameset
