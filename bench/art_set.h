// A graphics set drawn like real art, for the colour benchmark: the set on
// which a shared palette is hardest to get right.
//
//   backgrounds  ten painted landscapes of 960 x 640: skies in smooth
//                gradients with a glowing sun, clouds of soft noise, layered
//                hills shaded from near to far, a fine grain over all ("text"
//                rows, NO)
//   textures     four 256 x 256 tiles of ground, rock, wood and grass, noise
//                of several scales with grain ("text", NO)
//   sprites      44 small pictures of 12 to 48 pixels, each in a saturated
//                hue of its own (around the whole hue wheel, violet
//                included), shaded, with a highlight and a dark outline, on a
//                key colour: magenta for TL, TR, BL and BR (a few on green or
//                cyan), black for T0 ("pict")
//   glyphs       20 letters and digits of 10 to 18 by 14 to 24 pixels in
//                yellow to orange with an anti-aliased dark outline on black
//                (T0, "pict")
//   required     the 25 pictures of the rider and the bike, 16 to 64 pixels,
//                in the colours of a suit, a helmet, a frame, tyres and
//                chrome, on magenta (opaque: they have no row)
//
// About 6.6 million pixels in 103 pictures. The TGA files are 24-bit, rows
// top first; an 8-bit channel is the 5-bit value v stored as v << 3 | v >> 2.
// Everything follows from the seed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "game_set.h"

namespace artset {

// Writes the set into dir (which must exist). Returns false, with what went
// wrong in error, when a file cannot be written.
bool write_set(const std::filesystem::path& dir, std::uint32_t seed, gameset::set_summary& summary,
               std::string& error);

}  // namespace artset
