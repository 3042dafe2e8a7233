// "lgr reduce [--dither] [--palette FILE] [IN.tga] [OUT.pcx]": the colour
// reduction between lgrjoin and lgrcut. Reads the merger's strip IN (default
// "tmp.tga"), finds its pictures and their key colours through
// "pictures.lst" of the current directory (none without it; see
// strip_keys.h), reduces the strip to 256 colours (see reduce.h) and writes
// OUT (default "tmp.pcx") as the PCX file the cutter reads: the same width
// and height, every pixel in place, the palette's levels times 4.
//
// The palette is fitted to the pixels the cutter reads (the pictures' part
// of the strip; the whole strip without a list), or taken as given. With
// dithering, each picture is gathered in its own width and dithered where
// that helps (dither_picture); the strip's padding is mapped plainly.
// Standard output sums the result up, on the display scale and as people
// see it:
//
//   OUT: W x H, N colours (K transparent), MSE m, PSNR p dB, largest error e
//   pictures: P, mean MSE m, largest MSE: NAME m, NAME m, NAME m
//   as seen: S% of pixels plainly off, most in NAME s% (95th percentile q)
//   dithered: D of P pictures, blurred error b (u undithered)
//
// The second line, only when a list was read, gives the number of pictures
// with pixels, the mean of their errors, and the (up to) three pictures of
// the largest error, largest first (of equal ones the earlier). The third
// gives the share of pixels plainly off (seen.h) and the picture where that
// share is largest; the last, only with dithering, how many pictures were
// dithered and the mean of their blurred errors, as written and undithered
// (reduce_stage.h).
//
// Every failure ends the program through user_error or internal_error.
#pragma once

#include <cstdio>

struct reduce_settings {
    const char* in = "tmp.tga";
    const char* out = "tmp.pcx";
    bool dither = false;
    // A palette to take instead of searching one: 768 bytes of 6-bit levels,
    // and the name of the file it came from (for messages); null for none.
    const unsigned char* palette = nullptr;
    const char* palette_name = nullptr;
    // Where the summary goes; null for nowhere.
    std::FILE* report = stdout;
};

// Returns 0 when OUT is written.
int reduce_command(const reduce_settings& settings);
