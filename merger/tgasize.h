// Reads the width and height of a TGA file from its header (bytes 12 and 14,
// unsigned 16-bit little-endian). Nothing else of the file is read or checked.
// Used by the merger to plan the strip and by the cutter to cut it apart.
#pragma once

#include <cstdint>

// Stops with "Cannot open TGA file!" or "Could not read from TGA file!" and
// the name. The file is found under its exact name or, failing that, under a
// name that differs only in case.
void tgasize(const char* name, std::int32_t* width, std::int32_t* height);
