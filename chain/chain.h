// The chain in one process: a set read once (set_sources.h), then its
// stages in memory, each the call the programs make: the strip plan, the
// join's and the cut's checks (strip_join.h, strip_cut.h), the key colours
// and the reduction (reduce_stage.h), every picture mapped and encoded as
// the PCX file lgrcut would cut from the reduced strip, and the packer's
// rules (packer.h). Nothing is written here: lgr build writes the package
// from what a run gives (chain_output.h), lgr check shows its problems.
//
// A run goes as far as the set lets it: the stages run only when reading
// the set found no error, and each stops at its own fault. A set whose run
// ends without an error builds: every rule that can stop a step, the
// packer's 2,000,000 bytes a file included, has been tried on the files the
// build writes.
//
// The pictures are never laid into a strip: each stays in its own storage,
// and the stages walk them in the order of the strip's pixel stream, so
// that the palette, the indices and the PCX files are those of the four
// programs run one after the other. A picture's storage is given back once
// it is encoded, unless the strip is to be written (steps).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "pic8.h"
#include "reduce_stage.h"
#include "set_sources.h"
#include "strip_plan.h"

struct chain_options {
    bool dither = false;
    const unsigned char* palette = nullptr;  // given: 768 bytes of 6-bit levels; null: search one
    const char* palette_name = nullptr;      // the file it came from, for messages
    bool keep_files = true;                  // keep every PCX file made (a check only measures them)
    bool steps = false;                      // keep the pictures and their indices, for the steps' files
    progress_function progress;
};

struct chain_run {
    set_sources set;
    bool reduced = false;  // the stages ran to the end without a fault
    strip_plan plan;
    strip_keys keys;
    std::unique_ptr<reduction> result;
    std::vector<std::vector<unsigned char>> pcx;  // per picture of the set: its PCX file
    std::vector<std::unique_ptr<pic8>> indices;   // per picture, with steps: its palette indices
    reduce_figures figures;

    int errors() const { return set.errors(); }
    int warnings() const { return set.warnings(); }
};

chain_run run_chain(const std::filesystem::path& dir, const chain_options& options);
