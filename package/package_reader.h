// Reading an LGR package (package_layout.h) from its bytes in memory.
//
// read_package checks every rule of the layout and never ends the process:
// it works on any bytes, reads none outside them, allocates no more than the
// rows and entries actually present and takes time in proportion to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package_layout.h"
#include "piclist.h"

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

// The length of a name field up to its terminating zero.
std::size_t field_length(const char* field, std::size_t size);

// A name field up to its zero, fit for a terminal and a message: bytes
// outside '!'..'~' and the backslash are written as \xNN.
std::string printable_name(const char* field, std::size_t size);

// The picture size that the PCX header at the start of an entry's file
// gives (pcx_size of pcx.h). False when the file is too short for those
// fields or its manufacturer byte is not 10.
bool pcx_picture_size(const package_entry& entry, int& width, int& height);
