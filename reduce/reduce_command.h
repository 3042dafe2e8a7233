// "lgr reduce [IN.tga] [OUT.pcx]": the colour reduction between lgrjoin and
// lgrcut. Reads the merger's strip IN (default "tmp.tga"), finds the key
// colours of its pictures through "pictures.lst" of the current directory
// (none without it; see strip_keys.h), reduces the strip to 256 colours
// (see reduce.h) and writes OUT (default "tmp.pcx") as the PCX file the
// cutter reads: the same width and height, every pixel in place, the palette
// on the 6-bit scale times 4.
//
// The palette is fitted to the pixels the cutter reads (the pictures' part
// of the strip; the whole strip without a list). One line on standard output
// sums the result up:
//
//   OUT: W x H, N colours (K transparent), MSE m, PSNR p dB, largest error e
//
// Every failure ends the program through user_error or internal_error.
#pragma once

// argv[0] is "reduce". Returns 0 when OUT is written.
int reduce_command(int argc, char** argv);
