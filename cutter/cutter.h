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

// Runs the cutter; it ends the program on every path, a finished run with
// the report "%d PCX files are written!\n".
[[noreturn]] void cutter();
