// tgasize: the width and height of a TGA file from its header (bytes 12 and
// 14, unsigned 16-bit little-endian; see tga_size in tga.h). Nothing else of
// the file is read or checked. The strip plan (strip_plan.h) sizes every
// picture with it, for the merger, the cutter and the key finder.
#pragma once

#include <cstdint>

enum class tga_size_status : std::uint8_t {
    ok,
    cannot_open,  // no file of that name
    cut_short,    // fewer than 16 bytes
};

// The message the programs print for a status, with the file name as the
// detail. Null for ok.
const char* tgasize_text(tga_size_status status);

// The file is found under its exact name or, failing that, under a name
// that differs only in case. width and height are set only when it is ok.
tga_size_status tgasize(const char* name, std::int32_t* width, std::int32_t* height);
