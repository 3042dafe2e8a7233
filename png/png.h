// PNG files, decoded from bytes in memory and encoded to a byte_sink. No
// routine here opens a file or ends the process; the decoder says how it
// went in a status.
//
// Decoding reads every form a PNG file may take: grey, grey with alpha,
// RGB, RGB with alpha and palette colours, 1 to 16 bits per sample,
// interlaced or not, with a tRNS chunk (alpha for palette entries, or the
// one transparent grey level or RGB colour). The picture comes out as RGBA
// with 8 bits a channel, top row first: 16-bit samples keep their high byte,
// grey is copied to red, green and blue, samples of 1, 2 or 4 bits are
// scaled to 0..255, and alpha is 255 where the file has none. The chunks of
// colour management (gAMA, cHRM, sRGB, iCCP) are not applied; checksums
// are not tested.
//
// Encoding writes 8-bit RGBA (colour type 6) or palette colours (colour type
// 3, 8 bits an index, with a PLTE chunk and, when an entry is not opaque, a
// tRNS chunk), not interlaced.
//
// The decoder and the compressor are stb_image and stb_image_write, compiled
// into this library alone (png.cpp); nothing else sees their names.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "byte_sink.h"
#include "picture_limits.h"

enum class png_status : std::uint8_t {
    ok,
    not_png,    // the bytes do not start with the PNG signature
    too_large,  // wider or taller than 65535 pixels, or more pixels than allowed
    no_memory,  // no storage for the pixels
    damaged,    // a PNG file that breaks a rule of the format, or ends early
                // (also inside a chunk: every chunk must fit the file)
};

// What the status means, for a message after the file's name ("not a PNG
// file"). Null for ok.
const char* png_status_text(png_status status);

// The largest side of a picture the decoder takes (a TGA file stores its
// sides in 16 bits).
constexpr std::int32_t png_side_limit = 65535;

// A decoded picture: width x height pixels of red, green, blue and alpha, a
// byte each, rows top first and end to end.
struct png_rgba {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<unsigned char[], decltype(&std::free)> pixels{nullptr, &std::free};

    const unsigned char* pixel(std::int32_t x, std::int32_t y) const {
        return pixels.get() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
    }
};

// Decodes a PNG file. A picture of more than pixel_limit pixels is refused
// (too_large) before its pixels are decoded. On a failure that is not ok,
// reason (when given) points at a short text of the decoder's that says what
// it met ("bad zlib header", "outofmem"); the picture is left empty.
png_status png_decode(std::span<const unsigned char> file, png_rgba& picture, std::int64_t pixel_limit,
                      const char** reason = nullptr);
// The same with limits on the sides as well (each at most 65535).
png_status png_decode(std::span<const unsigned char> file, png_rgba& picture, const picture_limits& limits,
                      const char** reason = nullptr);

// The size a PNG file's header gives, without decoding its pixels; false when
// the bytes are no PNG file with a readable header.
bool png_size(std::span<const unsigned char> file, std::int32_t& width, std::int32_t& height);

// Writes width x height RGBA pixels (4 bytes each, rows top first and end to
// end) as a PNG file. Each row takes the filter that leaves the smallest
// sum of differences. The memory for the compression comes from the heap's
// throwing form (a program without exceptions stops with its out-of-memory
// message). The sink is flushed; its failed() tells whether all was written.
// False, with nothing written, for a picture without pixels or one whose
// rows (a filter byte and the row's bytes each) come to more than 2^31 - 1
// bytes.
bool png_encode_rgba(byte_sink& out, std::int32_t width, std::int32_t height, const unsigned char* rgba);

// Palette colours of an indexed picture: count entries (1 to 256) of red,
// green and blue on the 8-bit scale, and each entry's alpha (255 opaque).
struct png_palette {
    int count = 256;
    unsigned char rgb[3 * 256] = {};
    unsigned char alpha[256] = {};
};

// Writes width x height palette indices (a byte each, rows top first and end
// to end, every index below palette.count) as a PNG file of palette colours.
// Memory, the sink and the largest picture as for png_encode_rgba.
bool png_encode_indexed(byte_sink& out, std::int32_t width, std::int32_t height, const unsigned char* indices,
                        const png_palette& palette);
