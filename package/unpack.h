// Turning a package back into the files lgrpack builds it from: one file per
// entry under the entry's name, and a "pictures.lst" that gives the same
// picture-list block and the same entry sequence.
//
// "pictures.lst" as written here, one row a line, lines ended by CR LF:
//
//   NAME pict DISTANCE CUTTING TRANSPARENCY
//   NAME text DISTANCE CUTTING TRANSPARENCY
//   NAME mask TRANSPARENCY
//   NAME opti
#pragma once

#include <string>

#include "package_reader.h"

// Fails when an entry's name would put its file outside the target
// directory: an empty or absolute name, a path separator ('/', '\\', ':'),
// or a name of dots alone ("..").
bool check_entry_names(const package_view& package, package_fault& fault);

// Fails when no "pictures.lst" can make lgrpack rebuild exactly this
// package: an empty row name or a name field with bytes other than zero
// behind its terminating zero; a row whose line (list_line) the list reader
// does not read back to the same row: a name it refuses or cuts short, a
// mask or opti row with a distance or a cutting other than 0; a pict row
// with transparency NO (lgrpack refuses it); entries other than the
// required pictures followed by the rows that are not opti, in order, each
// named NAME.pcx; two entries for one file name (letter case aside) with
// different bytes.
bool check_reproducible(const package_view& package, package_fault& fault);

// The text of "pictures.lst" for the package's rows.
std::string list_text(const package_view& package);
