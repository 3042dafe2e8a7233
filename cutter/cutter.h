// The cutter: cuts the reduced strip "tmp.pcx" back into one PCX file per
// picture, "NAME.pcx", with the palette of "tmp.pcx".
//
// The pictures and their places in the strip's pixel stream come from the
// strip plan (strip_plan.h), the same the merger laid them out by: stream
// position k is strip pixel (k modulo W, k / W), where W is the width of
// "tmp.pcx".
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
