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
// Lines: a carriage return is dropped and the byte after it taken as it is;
// a Ctrl-Z ends a line like the end of the text, and the next line starts
// behind it; a line is read at most 204 characters at a time, and each
// further piece is a line of its own. Everything from a line feed on is cut
// off and tabs become spaces; words are separated by spaces. The first line
// without a word ends the list, and at most 2999 rows are read.
//
// Words: NAME is 1 to 8 characters without '.' or a path separator ('/',
// '\', ':'); keywords match without regard to case; DISTANCE is read the way
// "%d" reads it (a sign, digits, the rest of the word ignored) and is 0 to
// 999; CUTTING starts with G, S or U; TRANSPARENCY is NO, T0, TL, TR, BL or
// BR (TL when missing). Words behind those are ignored (list_line_oddities
// finds them, and the distances that read otherwise than they look).
//
// The reader works on text from any byte_source (a file, or bytes in
// memory) and says what it found in a status; only piclist's constructors
// end the program, through user_error, with the messages of
// list_status_text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.h"
#include "byte_source.h"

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
constexpr int list_line_capacity = 205;   // one read takes at most 204 characters

// The keywords of a row's codes, as "pictures.lst" writes them (codes in
// range): "pict" ... "opti"; 'U', 'G', 'S'; "NO" ... "BR", and "-" for the
// transparency 0 of opti rows.
const char* type_keyword(std::int32_t type);
char cutting_letter(std::int32_t cutting);
const char* transparency_keyword(std::int32_t transparency);

// The pixel whose colour a corner code names in a picture of width x height:
// TL (0, 0), TR (width - 1, 0), BL (0, height - 1), BR (width - 1,
// height - 1). False for every other code (NO, T0, opti's 0).
bool corner_pixel(std::int32_t transparency, std::int32_t width, std::int32_t height, std::int32_t& x,
                  std::int32_t& y);
// The corner codes in their order.
constexpr std::int32_t corner_codes[] = {transparency_tl, transparency_tr, transparency_bl, transparency_br};
// "top-left", "top-right", "bottom-left", "bottom-right"; null for another code.
const char* corner_words(std::int32_t transparency);

// One row of the list.
struct list_row {
    char name[picture_name_size];  // zero-filled behind the name
    std::int32_t type;
    std::int32_t distance;        // 0 in mask and opti rows
    std::int32_t cutting;         // 0 in mask and opti rows
    std::int32_t transparency;    // 0 in opti rows
};

// The line of "pictures.lst" that reads back as the row (codes in range):
// "NAME type DISTANCE CUTTING TRANSPARENCY", "NAME mask TRANSPARENCY" or
// "NAME opti", without a line end. Returns its length (below 64).
int list_line(const list_row& row, char* line, std::size_t capacity);

enum class list_status : std::uint8_t {
    row,                    // a row was read
    end,                    // the list has ended
    extension_in_name,      // the name holds a '.'
    separator_in_name,      // the name holds '/', '\' or ':'
    long_name,              // the name is longer than 8 characters
    no_type,
    bad_type,
    no_distance,
    distance_unreadable,    // the distance word does not start with a number
    distance_out_of_range,  // below 0 or above 999
    no_cutting,
    bad_cutting,
    bad_transparency,
    too_many_lines,         // a 3000th row would be read
};

// For a fault: the message the programs print, exactly, and what a checker
// says of it, with {} where the fault's detail goes in quotes ("{} has no
// type: add pict, text, mask or opti after the name"). Null for row and end.
struct list_message {
    const char* text;
    const char* advice;
};
list_message list_status_message(list_status status);
const char* list_status_text(list_status status);  // list_status_message(status).text

// A fault and where it is: the line, counted from 1, and the detail the
// message shows (the line with its tabs as spaces, cut at its line feed, or
// for the two distance faults the distance word; empty for too_many_lines).
struct list_fault {
    list_status status = list_status::end;
    int line = 0;
    char detail[list_line_capacity] = {};
};

// Reads the list a line at a time. After a fault the next call reads on
// with the next line, so that a checker can name every faulty line; the
// programs stop at the first.
class list_reader {
public:
    explicit list_reader(byte_source& text) : text_(text) {}
    list_reader(const list_reader&) = delete;
    list_reader& operator=(const list_reader&) = delete;

    // row: the line's row is in row. end: the list has ended (and stays
    // ended). Otherwise a fault, described in fault.
    list_status next(list_row& row, list_fault& fault);

    // The number of the line that next() read last (counted from 1, as the
    // fault messages count; a line of more than 204 characters counts as
    // two or more).
    int line() const { return lines_; }

    // Once next() has said end: the number of the line without a word that
    // ended the list, or 0 when the text ended it (or a Ctrl-Z at the start
    // of a line).
    int ending_line() const { return ending_line_; }

    // The text of the line next() read last, as the reader reads its words:
    // tabs as spaces, cut at its line feed.
    const char* line_text() const { return line_; }

    // Reads on behind a line without a word that ended the list, as if the
    // list went on there; the programs never do, a checker counts what they
    // leave out. Lines keep their numbers.
    void read_on();

private:
    bool read_line();
    bool take_word();
    list_status parse(list_row& row, const char*& detail);

    byte_source& text_;
    int lines_ = 0;  // lines read that hold a word, and a line without one that ended the list
    int ending_line_ = 0;
    bool ended_ = false;
    const char* cursor_ = nullptr;
    char line_[list_line_capacity] = {};
    char word_[list_line_capacity] = {};
};

// What a row's line says that the programs read otherwise than it looks:
// the programs keep reading it their way; a checker warns of it.
enum class list_oddity_kind : std::uint8_t {
    number_with_tail,  // DISTANCE has more than digits: "33O" is read as 33, "1e2" as 1, "0x10" as 0
    extra_words,       // words behind the row's last word, which are never read
};

struct list_oddity {
    list_oddity_kind kind;
    std::string words;  // the distance word, or the words left unread
    long long read_as;  // number_with_tail: the distance the programs read
};

// The oddities of a line that reads as a row, given as list_reader holds it
// (see list_reader::line_text): none for a line that means what it shows.
std::vector<list_oddity> list_line_oddities(std::string_view line);

// What an oddity means and what to do, for a warning: "the distance 33O is
// read as 33: write the number alone".
std::string describe(const list_oddity& oddity);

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

    // Reads an already open list; every fault ends the program.
    explicit piclist(std::FILE* list);

    // A list of no rows, for parse_list: piclist list(piclist::empty).
    static constexpr struct empty_t {
    } empty{};
    explicit piclist(empty_t) { clear(); }

    void clear();
    list_row row(int r) const;
    void add(const list_row& row);

    // Writes the picture-list block of a package into a sink (whose failed()
    // tells how it went): version 1002, count, the names, types, distances,
    // cuttings and transparencies of the rows.
    void writeblock(byte_sink& out) const;
};

// The byte-order mark a text starts with, if any. The programs read its
// bytes as characters of the first line: a UTF-8 mark becomes part of the
// first name, and UTF-16 text (a zero byte behind every ASCII character)
// reads as no list at all.
enum class text_mark : std::uint8_t { none, utf8, utf16_le, utf16_be };
text_mark byte_order_mark(std::span<const unsigned char> text);
// The bytes of the mark: 3 for UTF-8, 2 for UTF-16, 0 for none.
std::size_t byte_order_mark_size(text_mark mark);

// Reads the whole list into list (emptied first): rows up to the end of the
// list, or the first fault. Returns end when the list is read, else the
// fault's status (fault describes it).
list_status parse_list(byte_source& text, piclist& list, list_fault& fault);
list_status parse_list(std::span<const unsigned char> text, piclist& list, list_fault& fault);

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
// The row's transparency; required pictures are opaque (NO).
std::int32_t visit_transparency(const piclist& list, int position);

// Stops with "Too many pcx files in PICTURES.LST file!" unless the visiting
// order stays below 3000 positions.
void check_visit_total(const piclist& list);
