// The LGR package: one graphics set in one file, the picture list as the
// picture-list block and every picture's PCX file whole under its file name.
// The writer (package_writer.h), the reader (package_reader.h) and the pack
// stage (packer.h) all take the layout from here.
//
// Layout (all numbers 32-bit signed, little-endian, no gaps):
//
//   offset 0         "LGR12"
//   offset 5         N, the number of picture entries, 25 to 2999
//   offset 9         the picture-list block of R rows, 8 + 26 R bytes:
//     +0             block version 1002
//     +4             R, 0 to 2974 (25 + R stays below 3000)
//     +8             R name fields of 10 bytes, each with a zero within it
//     +8 + 10 R      R types: 100 pict, 101 text, 102 mask, 103 opti
//     +8 + 14 R      R distances, 0 to 999
//     +8 + 18 R      R cuttings: 0 U, 1 G, 2 S
//     +8 + 22 R      R transparencies: 10 NO, 11 T0, 12 TL, 13 TR, 14 BL,
//                    15 BR; 0 in opti rows
//   offset 17 + 26 R N entries, one after the other:
//     +0             the file name in 20 bytes, with a zero within them and
//                    zeros behind it: "NAME.pcx"
//     +20            L, the length of the file, 1 to 2,000,000
//     +24            the L bytes of the file
//   end - 4          the end marker E7 05 2E 0B, the last bytes of the file
//
// The entries follow the visiting order: the 25 required pictures, then
// every row of the list that is not opti. So N = 25 + the rows that are not
// opti, known before the first entry is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "piclist.h"

constexpr char package_magic[] = "LGR12";
constexpr std::size_t package_magic_size = sizeof package_magic - 1;
constexpr std::size_t package_count_offset = 5;
constexpr std::size_t package_block_offset = 9;

constexpr std::int32_t block_version = 1002;
constexpr std::size_t block_head_size = 8;                       // the version and R
constexpr std::size_t block_row_size = picture_name_size + 4 * 4;  // 26

constexpr int entry_name_size = 20;
constexpr std::size_t entry_head_size = entry_name_size + 4;  // the name field and L
constexpr std::int32_t entry_file_limit = 2000000;
constexpr char entry_file_ending[] = ".pcx";

constexpr unsigned char package_end_marker[4] = {0xE7, 0x05, 0x2E, 0x0B};

constexpr int package_row_limit = visit_limit - 25 - 1;  // 2974
constexpr int package_entry_limit = visit_limit - 1;     // 2999
constexpr int package_entry_minimum = 25;                // the required pictures

// Where the fields of row r (from 0) stand in a package of rows rows.
enum row_array { array_type, array_distance, array_cutting, array_transparency };

constexpr std::size_t row_name_offset(std::size_t r) {
    return package_block_offset + block_head_size + picture_name_size * r;
}

constexpr std::size_t row_code_offset(std::size_t rows, std::size_t r, row_array array) {
    return row_name_offset(rows) + 4 * rows * static_cast<std::size_t>(array) + 4 * r;
}

// Where the first entry stands in a package of rows rows.
constexpr std::size_t first_entry_offset(std::size_t rows) { return row_name_offset(rows) + 4 * 4 * rows; }
