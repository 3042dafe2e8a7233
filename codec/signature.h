// The picture formats a file's first bytes show: what a file given as a TGA
// or PCX picture really is, for a checker to name when it is something else.
//
//   PNG   89 'P' 'N' 'G' 0D 0A 1A 0A
//   JPEG  FF D8 FF
//   GIF   "GIF87a" or "GIF89a"
//   BMP   "BM"
//   PCX   0A 05 01 (manufacturer, version 5, run-length)
//
// None of these can start a TGA file of a form the TGA reader takes: its
// second byte, the colour-map type, is 0 or 1.
#pragma once

#include <span>

// The number of first bytes that tell every format above.
constexpr int picture_signature_bytes = 8;

// "PNG", "JPEG", "GIF", "BMP" or "PCX"; null when the bytes show none of them.
const char* picture_format_of(std::span<const unsigned char> start);
