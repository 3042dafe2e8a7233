// What a build writes from a chain run without errors (chain.h): the
// package, and for those who want them the files the four programs would
// have written, byte for byte. Each file appears only once complete
// (output_file.h); nothing here prints or ends the process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "chain.h"
#include "packer.h"

// Packs the run's list with its PCX files and the masks' files into out.
bool pack_run(const chain_run& run, byte_sink& out, pack_fault& fault);

// A file that could not be written, and why (errno's words).
struct output_fault {
    std::string file;
    std::string why;
};

// Writes the package to target; false with the fault when it cannot.
bool write_package(const chain_run& run, const std::filesystem::path& target, output_fault& fault);

// Writes what the steps write in the set's folder besides the package:
// tmp.tga (lgrjoin), tmp.pcx (lgr reduce) and the NAME.pcx of every
// picture (lgrcut). The run must have kept its pictures and indices
// (chain_options::steps).
bool write_steps(const chain_run& run, output_fault& fault);

// After a build: the TGA files an earlier lgr made of PNG files that the
// build read instead, removed, and the record of them kept up to date
// (gone with its last line). Returns how many files went; a file that
// cannot be removed is named in the faults and stays.
int tidy_made_files(const chain_run& run, std::vector<output_fault>& faults);

// Removes the temporary files of interrupted runs that the reading found;
// returns how many went.
int remove_leftovers(const chain_run& run, std::vector<output_fault>& faults);
