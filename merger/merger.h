// The merger: lays the pixels of every picture of a set end to end into one
// strip 2000 pixels wide and writes it as "tmp.tga".
//
// The entries are the pictures in visiting order (the required pictures,
// then the rows of "pictures.lst"), "mask" rows left out; each is read from
// NAME.tga. Their pixels form one stream, every picture row by row, top row
// first, each row left to right; position k of the stream is strip pixel
// (k % 2000, k / 2000), so a picture may start anywhere in a strip row and
// run on over several rows. With T the sum of width times height over the
// entries, the strip is T / 2000 + 2 rows high and every position from T on
// is 0. The cutter walks the same stream to cut the pictures back out.
#pragma once

#include "pic15.h"
#include "strip_stream.h"

constexpr int strip_width = 2000;

// Lays the picture's pixels into the strip at the next positions of the
// stream and moves at past them; pixels beyond the strip's last row are
// dropped.
void lay_picture(const pic15& picture, pic15& strip, stream_position& at);

// The whole run: reads "pictures.lst" and every entry's TGA file (the
// headers first, to size the strip), writes "tmp.tga" and prints
// "TMP.TGA is written!". Every failure ends the program.
void merger();
