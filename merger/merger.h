// The merger: lays the pixels of every picture of a set end to end into one
// strip 2000 pixels wide and writes it as "tmp.tga".
//
// The pictures and their places in the strip's pixel stream come from the
// strip plan (strip_plan.h); each is read from NAME.tga. With T the pixels
// of all pictures, the strip is T / 2000 + 2 rows high and every position
// from T on is 0. The cutter walks the same stream to cut the pictures back
// out.
#pragma once

#include "pic15.h"
#include "strip_plan.h"
#include "strip_stream.h"

// Lays the picture's pixels into the strip at the next positions of the
// stream and moves at past them; pixels beyond the strip's last row are
// dropped.
void lay_picture(const pic15& picture, pic15& strip, stream_position& at);

// The whole run: reads "pictures.lst" and plans the strip from the TGA
// headers, then reads every picture's TGA file into it, writes "tmp.tga"
// and prints "TMP.TGA is written!". Every failure ends the program.
void merger();
