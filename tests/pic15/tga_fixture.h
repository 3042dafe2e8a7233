// Fixtures for the merger's tests: pictures of known pixel words, TGA files
// of every form made from them, sets of pictures in a scratch directory and
// the strip that lgrjoin must write for them. Written apart from the
// merger's own code, so the two cannot share a mistake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace mergertest {

using lgrtest::bytes;
using lgrtest::scratch_dir;

// Pixel words row by row, top row first.
struct picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> words;

    std::uint16_t at(int x, int y) const { return words[static_cast<std::size_t>(y) * width + x]; }
};

// Words that change from pixel to pixel, with flat stretches in between so
// that run-length files hold run packets as well as raw ones. Bit 15 is set
// on some pixels only when attribute_bits is true.
picture pattern(int width, int height, unsigned seed, bool attribute_bits = false);

// How a TGA file stores a picture.
struct tga_form {
    int type = 2;                // 2 raw, 10 run-length
    int depth = 16;              // 15, 16, 24 or 32
    bool top_first = true;       // descriptor bit 5
    bool right_to_left = false;  // descriptor bit 4
    int id_length = 0;           // bytes of image ID
    int colormap_entries = 0;    // > 0: colour-map type 1 with that many entries
    int colormap_bits = 24;      // bits of a colour-map entry
};

// The whole file. At 24 and 32 bits a 5-bit channel v is stored as v << 3
// with low bits that a reader must drop; bit 15 of the words must then be 0.
bytes encode_tga(const picture& pic, const tga_form& form = {});

// An 18-byte header alone.
bytes tga_header(int type, int width, int height, int depth, int descriptor);

std::string form_name(const tga_form& form);

extern const char* const required_names[25];

// Writes NAME.tga for all 25 required pictures: the given pictures first (in
// the given form), then small filler pictures of distinct words. Returns the
// 25 pictures in visiting order.
std::vector<picture> write_required(const scratch_dir& dir, const std::vector<picture>& first = {},
                                    const tga_form& form = {});

// The file lgrjoin must write for these entries, laid end to end.
bytes expected_strip(const std::vector<picture>& entries);

// The strip held in a file lgrjoin wrote (type 2, 16 bits, top row first),
// or an empty picture when the header is not of that form.
picture read_strip(const bytes& file);

// The expected message lines of an lgrjoin report, prompt included.
std::vector<std::string> report(const std::vector<std::string>& message_lines);

}  // namespace mergertest
