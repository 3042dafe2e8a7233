// Checking a set before it is built: lgr check, and lgr build before its
// first step. The check reads "pictures.lst" and every file the chain will
// read, goes on past every fault, and says what it found as problems, one a
// line:
//
//   FILE:LINE: error: what is wrong and what to do
//   FILE:LINE: warning: what is wrong and what to do
//
// FILE is the file's path as shown to the user: DIR/NAME, or NAME alone
// when DIR is the current directory. LINE is the line of "pictures.lst" (as
// the programs number its lines) for a problem in the list, and 0 for a
// problem of another file or of the set as a whole (reported on
// "pictures.lst"). A message about a picture's file says which line of the
// list names the picture.
//
// An error is what stops a step of lgr build: a file missing or unreadable,
// a source that is no TGA file or of a form lgrjoin refuses, a size over the
// limits, a fault of the list, a byte-order mark, a pict row with
// transparency NO, a mask's PCX file that lgrpack or the game cannot take.
// A warning is what builds but is likely not what the maker meant.
//
// A picture of the strip is read from NAME.tga, else from the NAME.png that
// lgr build converts (png_source.h): the check converts it in memory, says
// what the conversion says, and checks the TGA file it gives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "piclist.h"

struct set_problem {
    std::string file;  // the path as shown
    int line = 0;      // in pictures.lst; 0 for another file or the whole set
    bool error = true;  // else a warning
    std::string text;  // what is wrong and what to do
};

struct set_check {
    // In the order they are shown: the list's by line, then the pictures'
    // files in visiting order, then the set's as a whole.
    std::vector<set_problem> problems;
    // The rows read (faulty lines left out); no rows when there is no list.
    std::unique_ptr<piclist> list;
    // Temporary files that interrupted runs of the steps left in DIR.
    std::vector<std::filesystem::path> leftovers;
    // The size tmp.tga will have; 0 when a picture's size is not known.
    std::uintmax_t strip_bytes = 0;

    int errors() const;
    int warnings() const;
};

// Checks the set in dir; never ends the process but for a lack of memory.
set_check check_set(const std::filesystem::path& dir);

// "FILE:LINE: error: TEXT" or "FILE:LINE: warning: TEXT".
std::string problem_line(const set_problem& problem);

// "N errors, M warnings: the set can be built" (or "cannot").
std::string check_summary(int errors, int warnings);

// Every file the steps write: the strip, the reduced strip, the package, the
// PCX file of every picture that is not a mask, and the TGA files lgr build
// makes of PNG files with their record.
std::vector<std::string> outputs_of_the_steps(const piclist& list);

// A file of the set opened for reading, looked up as the programs look it up
// (the exact name, else one that differs only in case). Which file a
// picture of the strip is read from, a TGA file or a PNG file that lgr
// build converts, is examine_source's to say (png_source.h).
struct set_file {
    std::FILE* file = nullptr;  // null when it cannot be opened
    std::string shown;          // the path as shown, under the name found
    int error = 0;              // errno when it cannot be opened

    set_file() = default;
    set_file(const set_file&) = delete;
    set_file& operator=(const set_file&) = delete;
    ~set_file();
};
void open_set_file(const std::filesystem::path& dir, const std::string& name, set_file& opened);

// What the chain writes in dir, the path as shown.
std::string shown_path(const std::filesystem::path& dir, const std::string& name);
