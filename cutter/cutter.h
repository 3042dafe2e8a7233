// The cutter, lgrcut: cuts the reduced strip "tmp.pcx" back into one PCX
// file per picture, "NAME.pcx", with the palette of "tmp.pcx" (see
// strip_cut.h for the cut itself and strip_plan.h for where each picture
// lies). Before any file is written it checks that the strip holds every
// pixel the pictures need.
#pragma once

// Runs the cutter; it ends the program on every path, a finished run with
// the report "%d PCX files are written!\n".
[[noreturn]] void cutter();
