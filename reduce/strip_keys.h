// The key colours of a strip: the colours that its pictures show as
// transparent, found by walking the strip the way the cutter does.
//
// Walk: the pictures of the strip plan (strip_plan.h) lie end to end in a
// stream, each row by row, top row first; position k of the stream is strip
// pixel (k mod width, k / width).
//
// Keys:
//   TL, TR, BL, BR  the colour of that corner of the picture (bit 15 dropped).
//   T0              the picture's transparent colour is palette entry 0. When
//                   any picture is T0, black (pixel word 0) is the first key,
//                   so entry 0 holds exactly black and no other colour: in a
//                   T0 picture the pixels that are exactly black (8-bit
//                   channels 0 to 7) turn transparent, and every other pixel,
//                   however dark, stays opaque. Set makers paint the
//                   transparent parts of T0 pictures black and use no black
//                   where a T0 picture must stay opaque.
//   NO, required pictures (they have no row): opaque, no key.
// A corner that falls outside the strip gives no key. The keys come in
// visiting order, black first; repeats are left in.
//
// The walk also gives every picture it visits, in visiting order, with the
// part of the stream it takes: picture i starts where picture i - 1 ends,
// picture 0 at position 0. Its span may run past the strip's end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pic15.h"
#include "piclist.h"
#include "strip_plan.h"

struct strip_picture {
    std::string name;            // as listed (or of the required table)
    std::int64_t start = 0;      // stream position of its first pixel
    std::int32_t width = 0;      // from its TGA header
    std::int32_t height = 0;
    std::int32_t transparency = transparency_no;  // required pictures: NO
    std::int32_t key = -1;       // its key colour: black for T0, the corner's
                                 // colour, or -1 (NO, or a corner beyond the strip)

    std::int64_t pixels() const { return static_cast<std::int64_t>(width) * height; }
};

struct strip_keys {
    std::vector<std::uint16_t> colours;
    // The stream positions the pictures take (the rest of the strip is
    // padding the cutter never reads); -1 when no list was read.
    std::int64_t picture_pixels = -1;
    // Every picture the walk visits; empty when no list was read.
    std::vector<strip_picture> pictures;
};

// The pictures the walk found; without a list (no walk), the whole strip of
// width x height pixels as one picture called name.
std::vector<strip_picture> pictures_or_whole(const strip_keys& keys, std::int32_t width, std::int32_t height,
                                             const char* name);

// The pixel word at stream position k, 0 <= k < the strip's pixels.
using stream_word = std::function<std::uint16_t(std::int64_t k)>;

// Walks the pictures of the plan over a strip of strip_pixels pixel words:
// the key colours stage, which never ends the process (a picture whose size
// the plan does not know takes no positions and gives no key).
strip_keys find_keys(const strip_plan& plan, const stream_word& word_at, std::int64_t strip_pixels);

// The same for the plan of a list, made from the TGA headers in the current
// directory (a header that cannot be read ends the program with its
// message).
strip_keys find_keys(const piclist& list, const stream_word& word_at, std::int64_t strip_pixels);

// The same for "pictures.lst" of the current directory; without that file
// there are no keys and no known picture area.
strip_keys find_keys_here(const stream_word& word_at, std::int64_t strip_pixels);

// Both for a strip held as width x height words, rows end to end.
strip_keys find_keys(const piclist& list, const std::uint16_t* words, std::int32_t width, std::int32_t height);
strip_keys find_keys_here(const std::uint16_t* words, std::int32_t width, std::int32_t height);

// The same for a strip read as a picture.
strip_keys find_keys_here(const pic15& strip);
