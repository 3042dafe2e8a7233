// The subcommands of lgr. Each takes its operands (the arguments after the
// subcommand's name, options already taken out) and returns the exit status
// of a finished run; a failure ends the process through user_error (status 1).
// build, reduce and extract also take the options given.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "package_reader.h"

using operands = std::span<const char* const>;

struct options {
    bool dither = false;            // --dither: dither each picture where that brings it nearer as the eye sees it
    const char* palette = nullptr;  // --palette FILE: take the palette of FILE
    bool png = false;               // --png: also write every picture as NAME.png
    bool force = false;             // --force: replace files that are there already
    const char* output = nullptr;   // -o FILE: write the package there
    bool steps = false;             // --steps: also write the files of the four steps
};

int run_build(operands args, const options& given);    // [DIR]
int run_check(operands args);                          // [DIR]
int run_reduce(operands args, const options& given);   // [IN.tga] [OUT.pcx]
int run_info(operands args);                           // PACKAGE
int run_extract(operands args, const options& given);  // PACKAGE DIR
int run_show(operands args);                           // PACKAGE [OUT.html]
int run_example(operands args);                        // DIR

// The folder of a set: the DIR operand, or the current directory without
// one. A DIR that is no directory ends the process.
std::filesystem::path set_directory(operands args);

// A package file read whole and checked: the bytes and the view into them.
struct loaded_package {
    std::vector<unsigned char> bytes;
    package_view view;
};

// Reads and checks the package file; a file that cannot be read or breaks a
// rule of the layout ends the process with a message naming it.
void load_package(const char* name, loaded_package& package);

// Ends the process with "lgr: NAME: offset N: rule".
[[noreturn]] void package_error(const char* name, const package_fault& fault);

// The palette the game would show from a PCX file (its 256-colour trailer)
// or an LGR package (the trailer of its first entry, which every entry
// shares): 768 bytes of 6-bit levels, each byte shifted right by 2 as the
// cutter keeps it. A file without one ends the process naming it.
void load_palette(const char* name, unsigned char* palette);
