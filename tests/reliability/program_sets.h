// Working sets that each program finishes, for tests that spoil one thing in
// them: "pictures.lst" (empty) and the files of the 25 required pictures.
#pragma once

#include "test_support.h"

namespace reltest {

// The strip lgrcut reads, "tmp.pcx": 2000 pixels wide.
constexpr int strip_width = 2000;

// lgrjoin: the 25 TGA files, the first of them 2000 by 100 pixels (more
// storage than the heap has to spare at the start), the others small.
void join_set(const lgrtest::scratch_dir& dir);

// lgrcut: the same TGA files and a strip that holds all their pixels.
void cut_set(const lgrtest::scratch_dir& dir);

// lgrpack: a file of a few bytes for each required picture.
void pack_set(const lgrtest::scratch_dir& dir);

// lgr info and lgr extract: the lgrpack set and the package "NONAME.LGR"
// that lgrpack makes of it.
void package_set(const lgrtest::scratch_dir& dir);

// The package that lgrpack makes of the set in the directory.
void package_set_from_files(const lgrtest::scratch_dir& dir);

// lgr reduce: the 25 TGA files, the first of them 2000 by 30 pixels, the
// others small, and the strip "tmp.tga" that lgrjoin makes of them.
void strip_set(const lgrtest::scratch_dir& dir);

// Large sets, whose outputs take a while to write: for tests that interrupt
// a program in the middle of one. The first required picture 2000 x 2500
// pixels, four more 1000 x 500 (a strip of 14 MB), the others 1 x 1; the
// pixels repeat every 64 KiB or so.
void large_join_set(const lgrtest::scratch_dir& dir);

// lgr build: the large set with every row of a large picture one colour, so
// that each PCX file stays within what lgrpack packs.
void large_build_set(const lgrtest::scratch_dir& dir);

// lgr reduce: the large set and its strip "tmp.tga".
void large_strip_set(const lgrtest::scratch_dir& dir);

// lgrcut: the large set and a strip "tmp.pcx" that holds its pixels.
void large_cut_set(const lgrtest::scratch_dir& dir);

// lgrpack: a file of 1,900,000 bytes for each required picture (one file
// under 25 names).
void large_pack_set(const lgrtest::scratch_dir& dir);

// lgr extract: the large lgrpack set and its package "NONAME.LGR".
void large_package_set(const lgrtest::scratch_dir& dir);

}  // namespace reltest
