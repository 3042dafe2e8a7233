// Working directories for lgrcut: "pictures.lst" and the TGA headers that
// give the size of every picture.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace cuttest {

using lgrtest::bytes;

extern const char* const required[25];

struct picture {
    std::string name;
    int width, height;
};

// The required pictures, each of the given size.
std::vector<picture> required_pictures(int width = 1, int height = 1);

// The required pictures with sizes that differ from one to the next.
std::vector<picture> varied_required();

// A TGA file as far as the cutter reads it: the header with the size.
bytes tga_header(int width, int height);

// Writes "pictures.lst" and a TGA header for every picture to cut.
void write_set(const lgrtest::scratch_dir& dir, const std::string& list_text, const std::vector<picture>& cut);

}  // namespace cuttest
