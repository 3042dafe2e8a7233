// The cutter: cuts the reduced strip "tmp.pcx" back into one PCX file per
// picture, "NAME.pcx", with the palette of "tmp.pcx".
//
// The strip holds the pictures end to end in the visiting order (the 25
// required pictures, then every row of "pictures.lst" that is not "mask"),
// each row by row, top row first, left to right, with no gap. Stream
// position k is strip pixel (k modulo W, k / W), where W is the width of
// "tmp.pcx". The width and height of each picture come from the header of
// "NAME.tga"; the cut position runs on from one picture to the next.
//
// Before any file is written the cutter checks that the strip holds every
// pixel the pictures need.
#pragma once

#include <cstdint>

#include "pic8.h"
#include "strip_stream.h"

// Cuts the next width x height positions of the stream out of the strip into
// a new picture (its owner deletes it) and moves at past them; pixels beyond
// the strip stay 0.
pic8* cut_picture(const pic8& strip, std::int32_t width, std::int32_t height, stream_position& at);

// Runs the cutter; it ends the program on every path, a finished run with
// the report "%d PCX files are written!\n".
[[noreturn]] void cutter();
