// The bundled example graphics set, drawn procedurally: the 25 pictures every
// set holds, a few listed pictures, textures and an options picture with
// different transparencies, and a mask whose PCX file is supplied. The same
// call always writes the same bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Writes the set's TGA files, its mask PCX file and "pictures.lst" into dir
// (created when missing), each as an output file (output_file.h). Returns an
// empty string, or what went wrong; the paths of the files written so far
// are added to written, when given.
std::string write_example_set(const std::filesystem::path& dir, std::vector<std::string>* written = nullptr);
