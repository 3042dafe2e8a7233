// The subcommands of lgr. Each takes its operands (the arguments after the
// subcommand's name, options already taken out) and returns the exit status
// of a finished run; a failure ends the process through user_error (status 1).
// They take the options given (-q and -v, and their own).
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "package_reader.h"

using operands = std::span<const char* const>;

struct options {
    bool dither = false;            // --dither: dither each picture where that brings it nearer as the eye sees it
    const char* palette = nullptr;  // --palette FILE: take the palette of FILE
    bool png = false;               // --png: also write every picture as NAME.png
    bool force = false;             // --force: replace files that are there already, keeping each as NAME~
    const char* output = nullptr;   // -o FILE: write the package there
    bool steps = false;             // --steps: also write the files of the four steps
    bool watch = false;             // --watch: build again whenever the set changes
    bool quiet = false;             // -q: print nothing but errors
    bool verbose = false;           // -v: also name every file as it is written
};

// Where a command's report lines go: standard output, or standard error
// when the command writes its output (named output) to standard output
// itself; null with -q, when nothing but errors is printed.
std::FILE* report_stream(const options& given, const char* output = nullptr);

// Prints one report line (printf's form) to report_stream; nothing with -q.
void report(const options& given, const char* output, const char* format, ...) LGR_PRINTF_LIKE(3);

int run_build(operands args, const options& given);    // [DIR...]
int run_check(operands args, const options& given);    // [DIR...]
int run_reduce(operands args, const options& given);   // [IN.tga] [OUT.pcx]
int run_info(operands args, const options& given);     // PACKAGE
int run_extract(operands args, const options& given);  // PACKAGE DIR
int run_show(operands args, const options& given);     // PACKAGE [OUT.html]
int run_example(operands args, const options& given);  // DIR

// The folders of sets: the DIR operands, or the current directory without
// one. A DIR that is no directory is said on standard error and given as an
// empty path, so that the caller counts it as failed and goes on.
std::vector<std::filesystem::path> set_directories(operands args);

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

// The palette of --palette FILE read into palette (768 bytes), or null
// without the option.
const unsigned char* given_palette(const options& given, unsigned char* palette);
