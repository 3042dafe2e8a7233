// The packer: writes the package "NONAME.LGR" (package_layout.h) from
// "pictures.lst" and the PCX file of every picture.
#pragma once

#include <cstdint>
#include <cstdio>

#include "package_layout.h"

// Runs the packer; it ends the program on every path.
[[noreturn]] void packer();

// Writes the entry count over the placeholder at offset 5 of the package,
// the last write of a package. A move or a write that fails stops with
// "Could not write to file: " and the package name: a package whose count
// did not land where it belongs is never reported as written.
void write_entry_count(std::FILE* package, std::int32_t entries, const char* package_name);
