// The packer: writes the package "NONAME.LGR" from "pictures.lst" and the
// PCX file of every picture.
//
// Package layout (all numbers 32-bit little-endian):
//
//   offset 0   "LGR12"
//   offset 5   N, the number of picture entries
//   offset 9   the picture-list block: 1002, R, R names of 10 bytes, then R
//              types, distances, cuttings and transparencies (8 + 26 R bytes)
//   then       N entries: a 20-byte file name "NAME.pcx" ended by a zero,
//              the file's length L (1 to 2,000,000), the L bytes of the file
//   end - 4    the end marker E7 05 2E 0B
//
// Entries follow the visiting order: the 25 required pictures, then every
// row that is not "opti".
#pragma once

#include <cstdint>
#include <cstdio>

constexpr char package_magic[] = "LGR12";
constexpr std::int32_t block_version = 1002;
constexpr unsigned char package_end_marker[4] = {0xE7, 0x05, 0x2E, 0x0B};
constexpr int entry_name_size = 20;
constexpr std::int32_t entry_file_limit = 2000000;

// Runs the packer; it ends the program on every path.
[[noreturn]] void packer();

// Writes the entry count over the placeholder at offset 5 of the package,
// the last write of a package. A move or a write that fails stops with
// "Could not write to file: " and the package name: a package whose count
// did not land where it belongs is never reported as written.
void write_entry_count(std::FILE* package, std::int32_t entries, const char* package_name);
