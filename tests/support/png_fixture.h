// PNG files of the tests' own making, in every form the format has: grey,
// grey with alpha, RGB, RGBA and palette colours, 1 to 16 bits a sample,
// interlaced (Adam7) or not, with tRNS. Written without any PNG library:
// the rows take the five filters in turn and the zlib stream is made of
// stored blocks, so the files test a decoder and depend on nothing.
//
// Also compiled into fuzz_make_seeds, which writes the PNG seeds with it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pngfix {

using bytes = std::vector<unsigned char>;

enum colour_type : int { grey = 0, rgb = 2, indexed = 3, grey_alpha = 4, rgba = 6 };

// Samples a pixel of the colour type has.
int channels(colour_type type);

struct png_picture {
    colour_type type = rgba;
    int depth = 8;  // bits a sample: 1, 2, 4, 8 or 16, as the type allows
    bool interlaced = false;
    int width = 0;
    int height = 0;
    // width x height pixels, rows top first, each the channels(type)
    // samples of its pixel (the palette index for indexed), below 2^depth.
    std::vector<std::uint16_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette;  // indexed: PLTE
    std::vector<std::uint8_t> palette_alpha;           // indexed: tRNS, may be shorter
    std::vector<std::uint16_t> transparent;            // grey, rgb: the tRNS colour, or empty
};

// The bytes of the PNG file.
bytes png_file(const png_picture& picture);

// What a decoder must make of the picture: RGBA with 8 bits a channel, rows
// top first (16-bit samples keep their high byte, samples of fewer bits are
// scaled to 0..255, alpha 0 on the tRNS colour and 255 where the file has no
// alpha).
bytes expected_rgba(const png_picture& picture);

// The picture of the given size and form whose pixels are RGBA8 colours,
// for forms that can hold them: grey types take the red channel, forms
// without alpha drop it, 16-bit samples are v * 257, and for indexed the
// palette is made of the distinct colours in order of first use, with tRNS
// where an alpha is not 255. The picture must be representable: its RGBA
// colours are what expected_rgba gives back (forms without alpha: opaque
// pixels; grey forms: grey pixels; below 8 bits: the levels of that depth).
png_picture from_rgba(colour_type type, int depth, bool interlaced, int width, int height, const bytes& colours);

}  // namespace pngfix
