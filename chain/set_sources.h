// Reading a set: "pictures.lst" and every file the chain reads, each read
// and decoded once, the pictures kept in memory for the stages (chain.h).
// The reading goes on past every fault and says what it found as problems,
// one a line:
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
// An error is what stops a build: a file missing or unreadable, a source
// that is no TGA file or of a form the chain refuses, a size over the
// limits, a fault of the list, a byte-order mark, a pict row with
// transparency NO, a mask's PCX file that lgrpack or the game cannot take.
// A warning is what builds but is likely not what the maker meant.
//
// A picture of the strip is read from NAME.tga, else from NAME.png,
// converted in memory (png_source.h). A NAME.tga that an earlier lgr made
// from NAME.png and nobody changed since is left for the build to remove;
// NAME.png is read instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pic15.h"
#include "picture_limits.h"
#include "piclist.h"
#include "png_source.h"

struct set_problem {
    std::string file;  // the path as shown
    int line = 0;      // in pictures.lst; 0 for another file or the whole set
    bool error = true;  // else a warning
    std::string text;  // what is wrong and what to do
};

// "FILE:LINE: error: TEXT" or "FILE:LINE: warning: TEXT".
std::string problem_line(const set_problem& problem);

// "N errors, M warnings: the set can be built" (or "cannot").
std::string check_summary(int errors, int warnings);

// What the chain writes in dir, the path as shown.
std::string shown_path(const std::filesystem::path& dir, const std::string& name);

// "line 12 of pictures.lst lists it", or for line 0 "one of the 25
// pictures every set holds".
std::string named_by(int line);

// The largest picture the chain takes: a row of a 15-bit picture (the
// join), a side of an 8-bit picture (the cut), and the pixels the strip
// holds. The readers refuse a header that claims more before they take any
// storage.
extern const picture_limits chain_limits;

// A picture of the strip: the rows that name it, the file it is read from
// and its pixels.
struct set_picture {
    strip_source source;            // its name, rule and visiting positions
    int line = 0;                   // of its first row; 0 for a required picture
    std::filesystem::path file;     // the TGA or PNG file read; empty when missing
    std::string shown;              // that file as shown (or NAME.tga when missing)
    std::unique_ptr<pic15> pixels;  // null when it could not be read
    std::int32_t width = 0;         // from its header, when sized
    std::int32_t height = 0;
    bool sized = false;             // the header gave a size within the limits
};

// A mask: its PCX file, packed as it is.
struct set_mask {
    int line = 0;  // of its first row
    std::string shown;
    std::vector<unsigned char> bytes;  // the file, when it can be packed
    bool usable = false;
};

// What the chain is doing, for a progress display: the step ("reading",
// "reducing", "encoding", "writing") and how far it has got, done of total
// (pictures, or bytes while writing).
struct chain_progress {
    const char* step;
    std::uint64_t done;
    std::uint64_t total;
};
using progress_function = std::function<void(const chain_progress&)>;

struct set_sources {
    std::filesystem::path dir;
    // In the order they are shown: the list's by line, then the pictures'
    // files in visiting order, then the set's as a whole.
    std::vector<set_problem> problems;
    // The rows read (faulty lines left out); no rows when there is no list.
    std::unique_ptr<piclist> list;
    std::vector<int> lines;  // the line of each row of list
    std::string list_shown;  // pictures.lst as shown
    std::vector<set_picture> pictures;
    std::vector<int> picture_at;  // per visiting position: its picture, -1 for a mask
    std::vector<set_mask> masks;
    std::vector<int> mask_at;     // per visiting position: its mask, -1 for a picture
    // TGA files an earlier lgr made from PNG files: the record; the files
    // to remove once a build has written its package (their PNG files are
    // read instead); the files of the record that are the user's now (changed
    // since, or their PNG gone), whose lines go.
    made_record record;
    std::vector<std::filesystem::path> made_to_remove;
    std::vector<std::string> made_kept;
    bool changed_record = false;
    // Temporary files that interrupted runs of the programs left in dir.
    std::vector<std::filesystem::path> leftovers;

    int errors() const;
    int warnings() const;
    // The picture at a position of the visiting order that is no mask.
    std::size_t picture_index(int position) const { return static_cast<std::size_t>(picture_at[static_cast<std::size_t>(position)]); }
    void add(const std::string& file, int line, bool error, const std::string& text);
    // The line of the list that names the picture at a position of the
    // visiting order; 0 for a required picture.
    int line_of(int position) const;
};

// Reads the set in dir; never ends the process. With keep_pixels false the
// pictures are checked but not kept (nothing after the reading needs them);
// they are not kept either once their sizes come to more than the strip
// holds, so that such a set takes no more memory than the largest one that
// builds.
set_sources read_set(const std::filesystem::path& dir, bool keep_pixels = true,
                     const progress_function& progress = nullptr);

// Every file the chain's programs write, whose temporary files interrupted
// runs may have left: the strip, the reduced strip, the package, the PCX
// file of every picture that is not a mask, and the TGA files earlier
// versions of lgr made of PNG files with their record.
std::vector<std::string> outputs_of_the_steps(const piclist& list);
