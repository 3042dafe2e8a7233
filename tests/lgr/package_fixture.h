// Packages made by the tests themselves: the rows and entries as plain
// values, any of them broken on purpose, turned into package bytes by the
// package writer; and small PCX files with chosen header fields.
#pragma once

#include <string>
#include <vector>

#include "package_expectation.h"
#include "test_support.h"

namespace lgrfix {

using lgrtest::bytes;

// The 25 required pictures, as the tests name them.
inline constexpr const auto& required_names = packtest::required;

struct row {
    std::string name;  // up to 10 bytes; the field is filled up with zeros
    int type, distance, cutting, transparency;
};

struct entry {
    std::string name;  // up to 20 bytes; the field is filled up with zeros
    bytes file;
};

struct package {
    std::vector<row> rows;
    std::vector<entry> entries;
};

// Distinct bytes for every name; not a PCX.
bytes file_bytes(const std::string& name);

// The package lgrpack makes from these rows: the required pictures, then an
// entry for every row that is not opti, each holding file_bytes of its name.
package packed(const std::vector<row>& rows);

// The bytes of a package; the entry count is the number of entries.
bytes package_bytes(const package& p);

// Where things stand in package_bytes(p).
std::size_t row_name_offset(const package& p, std::size_t r);
std::size_t entry_offset(const package& p, std::size_t e);
std::size_t end_marker_offset(const package& p);

// A PCX file of version 5, 8 bits, one plane, with the given window fields;
// its rows hold pixels of values below 0xC0 (one byte each) and a grey
// palette follows.
bytes pcx_file(int xmin, int ymin, int xmax, int ymax);

}  // namespace lgrfix
