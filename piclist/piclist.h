// The picture list: the rows of "pictures.lst", the 25 required pictures
// every graphics set holds, and the order in which every program visits them.
//
// "pictures.lst" is DOS text, one picture a line:
//
//   NAME pict DISTANCE CUTTING [TRANSPARENCY]
//   NAME text DISTANCE CUTTING [TRANSPARENCY]
//   NAME mask [TRANSPARENCY]
//   NAME opti
//
// NAME is 1 to 8 characters without '.' or a path separator; keywords match
// without regard to case; DISTANCE is 0 to 999; CUTTING starts with G, S or U;
// TRANSPARENCY is NO, T0, TL, TR, BL or BR (TL when missing). The first line
// without a word ends the list.
#pragma once

#include <cstdint>
#include <cstdio>

enum picture_type : std::int32_t {
    type_pict = 100,
    type_text = 101,
    type_mask = 102,
    type_opti = 103,
};

enum picture_cutting : std::int32_t { cutting_u = 0, cutting_g = 1, cutting_s = 2 };

enum picture_transparency : std::int32_t {
    transparency_no = 10,
    transparency_t0 = 11,  // colour index 0
    transparency_tl = 12,  // colour of the top-left pixel
    transparency_tr = 13,
    transparency_bl = 14,
    transparency_br = 15,
};

constexpr int piclist_capacity = 3010;
constexpr int piclist_line_limit = 3000;  // the 3000th row read is refused
constexpr int visit_limit = 3000;         // 25 + rows must stay below this
constexpr int picture_name_size = 10;

// Five parallel arrays of rows, held in the object itself; every row from
// count on is zero.
struct piclist {
    std::int32_t count;
    char name[piclist_capacity][picture_name_size];
    std::int32_t type[piclist_capacity];
    std::int32_t distance[piclist_capacity];
    std::int32_t cutting[piclist_capacity];
    std::int32_t transparency[piclist_capacity];

    // Reads "pictures.lst" from the current directory (under its exact name,
    // else a name that differs only in case). Every fault ends the program.
    piclist();

    // Reads an already open list; for tests and fuzzing.
    explicit piclist(std::FILE* list);

    // Writes the picture-list block of a package: version 1002, count, the
    // names, types, distances, cuttings and transparencies of the rows.
    // Returns 1 when all seven writes are complete, 0 after a short one.
    int writeblock(std::FILE* file) const;

private:
    void read(std::FILE* list);
};

// The built-in table of the pictures every set holds; they have no rows.
struct required_table {
    std::int32_t count;
    char name[25][28];
};
extern const required_table required_pictures;

// The visiting order: required pictures 0 to 24, then rows 0 to count - 1.
int visit_total(const piclist& list);
const char* visit_name(const piclist& list, int position);
// The row's type; 0 for a required picture.
std::int32_t visit_type(const piclist& list, int position);

// Stops with "Too many pcx files in PICTURES.LST file!" unless the visiting
// order stays below 3000 positions.
void check_visit_total(const piclist& list);
