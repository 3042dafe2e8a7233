// Writing a package (package_layout.h) to a byte sink, front to back in one
// pass: the head, every entry, the end marker. The entry count is part of
// the head, so nothing is ever written twice and a package goes to a pipe or
// standard output as well as to a file. The sink's failed() tells how the
// writes went.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "byte_sink.h"
#include "package_layout.h"
#include "piclist.h"

// The number of entries a package of the list holds: one for every visiting
// position that is not an opti row.
std::int32_t package_entry_count(const piclist& list);

// The file name of the entry at a visiting position, "NAME.pcx", into name
// (zero-filled).
void entry_file_name(const piclist& list, int position, char (&name)[entry_name_size + 1]);

// The magic, the entry count and the picture-list block of the list.
void write_package_head(byte_sink& out, const piclist& list, std::int32_t entries);

// One entry: the name in its 20-byte field (zeros behind it; bytes past the
// 20th are left out), the file's length and its bytes.
void write_package_entry(byte_sink& out, std::string_view name, std::span<const unsigned char> file);

// The end marker.
void write_package_end(byte_sink& out);
