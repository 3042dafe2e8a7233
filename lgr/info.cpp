// lgr info PACKAGE: checks the package and lists its picture list and its
// entries; with -q it only checks, the exit status telling how it went.
#include <cstdio>
#include <string>

#include "commands.h"

namespace {

// Prints the rows in their order in the list, numbered from 1, each name read through
// printable_name within the size of its field, and the type, cutting and transparency shown by
// their keyword or letter.
void print_rows(const package_view& package) {
    std::printf("list rows: %zu\n", package.rows.size());
    std::printf("  row  name      type  distance  cutting  transparency\n");
    for (std::size_t r = 0; r < package.rows.size(); ++r) {
        const package_row& row = package.rows[r];
        std::printf("%5zu  %-8s  %-4s  %8d  %-7c  %s\n", r + 1, printable_name(row.name, sizeof row.name).c_str(),
                    type_keyword(row.type), row.distance, cutting_letter(row.cutting),
                    transparency_keyword(row.transparency));
    }
}

// Entries are numbered from 1 as well; the size column shows width x height only where
// pcx_picture_size reads one, and "not a PCX" otherwise, so an entry of another kind is listed
// rather than refused.
void print_entries(const package_view& package) {
    std::printf("entries: %zu\n", package.entries.size());
    std::printf("entry  file name      length  picture\n");
    for (std::size_t e = 0; e < package.entries.size(); ++e) {
        const package_entry& entry = package.entries[e];
        int width = 0, height = 0;
        std::string picture = "not a PCX";
        if (pcx_picture_size(entry, width, height)) picture = std::to_string(width) + " x " + std::to_string(height);
        std::printf("%5zu  %-12s  %7d  %s\n", e + 1, printable_name(entry.name, sizeof entry.name).c_str(),
                    entry.length, picture.c_str());
    }
}

}  // namespace

// The result of load_package is not checked: it returns only for a package it accepts, so by the
// next line the check is done and -q can end with status 0 at once, before anything is printed.
int run_info(operands args, const options& given) {
    loaded_package package;
    load_package(args[0], package);
    if (given.quiet) return 0;
    std::printf("package %s: %zu bytes\n", args[0], package.bytes.size());
    print_rows(package.view);
    print_entries(package.view);
    return 0;
}
