// Reading an LGR package from its bytes in memory.
//
// Package layout (all numbers 32-bit signed, little-endian, no gaps):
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
//     +0             the file name in 20 bytes, with a zero within them
//     +20            L, the length of the file, 1 to 2,000,000
//     +24            the L bytes of the file
//   end - 4          the end marker E7 05 2E 0B, the last bytes of the file
//
// read_package checks every rule above and never ends the process: it works
// on any bytes, reads none outside them, allocates no more than the rows and
// entries actually present and takes time in proportion to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "packer.h"
#include "piclist.h"

constexpr std::size_t package_count_offset = 5;
constexpr int package_row_limit = visit_limit - 25 - 1;  // 2974
constexpr int package_entry_limit = visit_limit - 1;     // 2999
constexpr int package_entry_minimum = 25;                // the required pictures

// One row of the picture-list block, as stored.
using package_row = list_row;

// One picture entry; file points into the package's bytes.
struct package_entry {
    std::size_t offset;  // of the name field
    char name[entry_name_size];
    std::int32_t length;
    const unsigned char* file;
};

struct package_view {
    std::vector<package_row> rows;
    std::vector<package_entry> entries;
};

// What is wrong and where: the byte offset in the package and the rule that
// the bytes there break, e.g. "entry 7 length 3000000 is above 2000000".
// Rows and entries are numbered from 1.
struct package_fault {
    std::size_t offset = 0;
    std::string rule;
};

// "offset 1234: entry 7 length 3000000 is above 2000000"
std::string describe(const package_fault& fault);

#if defined(__MINGW32__)
#define LGR_PRINTF_LIKE(format_index) __attribute__((format(gnu_printf, format_index, format_index + 1)))
#elif defined(__GNUC__)
#define LGR_PRINTF_LIKE(format_index) __attribute__((format(printf, format_index, format_index + 1)))
#else
#define LGR_PRINTF_LIKE(format_index)
#endif

// A fault whose rule is formatted like printf.
package_fault fault_at(std::size_t offset, const char* format, ...) LGR_PRINTF_LIKE(2);

// Fills package and returns true when the bytes are a well-formed package;
// otherwise returns false with the first rule broken in fault.
bool read_package(std::span<const unsigned char> bytes, package_view& package, package_fault& fault);

// Where the fields of row r (from 0) stand in a package of rows rows.
enum row_array { array_type, array_distance, array_cutting, array_transparency };
std::size_t row_name_offset(std::size_t r);
std::size_t row_code_offset(std::size_t rows, std::size_t r, row_array array);

// The length of a name field up to its terminating zero.
std::size_t field_length(const char* field, std::size_t size);

// A name field up to its zero, fit for a terminal and a message: bytes
// outside '!'..'~' and the backslash are written as \xNN.
std::string printable_name(const char* field, std::size_t size);

// The picture size that the PCX header at the start of an entry's file
// gives (pcx_size of pcx.h). False when the file is too short for those
// fields or its manufacturer byte is not 10.
bool pcx_picture_size(const package_entry& entry, int& width, int& height);
