// The subcommands of lgr. Each takes its operands (the arguments after the
// subcommand's name, options already taken out) and returns the exit status
// of a finished run; a failure ends the process through user_error (status 1).
#pragma once

#include <span>
#include <vector>

#include "package_reader.h"

using operands = std::span<const char* const>;

int run_build(operands args);    // [DIR]
int run_reduce(operands args);   // [IN.tga] [OUT.pcx]
int run_info(operands args);     // PACKAGE
int run_extract(operands args);  // PACKAGE DIR
int run_example(operands args);  // DIR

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
