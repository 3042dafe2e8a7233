// The package lgrpack must write for a set, built byte by byte from the
// rows, independently of the package library, and the picture files of
// such sets.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace packtest {

using lgrtest::bytes;

extern const char* const required[25];

// One row of "pictures.lst" as the package block stores it.
struct row {
    std::string name;
    int type, distance, cutting, transparency;
};

// The bytes a picture file holds in these tests: distinct for every name.
bytes picture_bytes(const std::string& name);

// The package of the rows when every picture file holds picture_bytes of
// its name.
bytes expected_package(const std::vector<row>& rows);

// The names of the pictures that get an entry: the required ones, then the
// rows that are not opti.
std::vector<std::string> entry_names(const std::vector<row>& rows);

// The text of a list of count opti rows, I0 to I(count - 1).
std::string opti_rows(int count);

}  // namespace packtest
