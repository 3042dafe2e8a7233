#include "piclist.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "fatal.h"
#include "platform.h"
#include "text.h"

const required_table required_pictures = {
    25,
    {"Q1BODY",  "Q2BODY",   "Q1THIGH",  "Q2THIGH",  "Q1LEG",   "Q2LEG",   "Q1FORARM",
     "Q2FORARM", "Q1BIKE",  "Q2BIKE",   "Q1SUSP1",  "Q2SUSP1", "Q1HEAD",  "Q2HEAD",
     "Q1UP_ARM", "Q2UP_ARM", "Q1SUSP2", "Q2SUSP2",  "Q1WHEEL", "Q2WHEEL", "QFLAG",
     "QEXIT",    "QKILLER",  "QCOLORS", "QFRAME"},
};

namespace {

constexpr const char* list_name = "pictures.lst";
constexpr int line_capacity = 205;  // one read takes at most 204 characters
constexpr int ctrl_z = 0x1A;
constexpr int max_name_length = 8;

// The reader's line and word buffers, reused for every line.
char line[line_capacity];
char word[line_capacity];
char label[64];
const char* cursor;

// Reads one line of DOS text: a carriage return is dropped and the byte after
// it taken as it is; a Ctrl-Z ends the read like an end of file, and the next
// read goes on behind it. Returns false when nothing was read.
bool read_text_line(std::FILE* list) {
    int length = 0;
    while (length < line_capacity - 1) {
        int c = std::getc(list);
        if (c == '\r') c = std::getc(list);
        if (c == EOF || c == ctrl_z) break;
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}

// Takes the next word of the line into the word buffer; false when none is left.
bool take_word() {
    while (*cursor == ' ') ++cursor;
    if (*cursor == '\0') return false;
    int length = 0;
    while (*cursor != ' ' && *cursor != '\0') word[length++] = *cursor++;
    word[length] = '\0';
    return true;
}

[[noreturn]] void bad_line(const char* message) { user_error(message, line, label); }

[[noreturn]] void bad_distance(const char* message) { user_error(message, word, label); }

// Reads a decimal integer the way "%d" does: white space, a sign, digits.
bool read_decimal(const char* text, long long* value) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (*text < '0' || *text > '9') return false;
    long long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (number < 1000000000000LL) number = number * 10 + (*text - '0');
    }
    *value = negative ? -number : number;
    return true;
}

std::int32_t type_code(const char* keyword) {
    static const struct {
        const char* keyword;
        std::int32_t code;
    } types[] = {{"mask", type_mask}, {"pict", type_pict}, {"text", type_text}, {"opti", type_opti}};
    for (const auto& t : types) {
        if (same_nocase(keyword, t.keyword)) return t.code;
    }
    return 0;
}

std::int32_t transparency_code(const char* keyword) {
    static const struct {
        const char* keyword;
        std::int32_t code;
    } codes[] = {{"NO", transparency_no}, {"T0", transparency_t0}, {"TL", transparency_tl},
                 {"TR", transparency_tr}, {"BL", transparency_bl}, {"BR", transparency_br}};
    for (const auto& t : codes) {
        if (same_nocase(keyword, t.keyword)) return t.code;
    }
    return 0;
}

std::int32_t cutting_code(char first) {
    switch (first) {
        case 'G': case 'g': return cutting_g;
        case 'S': case 's': return cutting_s;
        case 'U': case 'u': return cutting_u;
        default: return -1;
    }
}

}  // namespace

piclist::piclist() {
    std::FILE* list = platform::open_input(list_name);
    if (!list) user_error("Could not open file:", list_name);
    read(list);
    std::fclose(list);
}

piclist::piclist(std::FILE* list) { read(list); }

void piclist::read(std::FILE* list) {
    count = 0;
    std::memset(name, 0, sizeof name);
    std::memset(type, 0, sizeof type);
    std::memset(distance, 0, sizeof distance);
    std::memset(cutting, 0, sizeof cutting);
    std::memset(transparency, 0, sizeof transparency);
    for (;;) {
        if (count >= piclist_line_limit) user_error("Too many lines in file:", list_name);
        const int row = count;
        std::snprintf(label, sizeof label, "File: PICTURES.LST, Line: %d", row + 1);
        if (!read_text_line(list)) return;
        if (char* end = std::strchr(line, '\n')) *end = '\0';
        for (char* c = line; *c; ++c) {
            if (*c == '\t') *c = ' ';
        }
        cursor = line;

        if (!take_word()) return;
        if (std::strchr(word, '.')) bad_line("There is an extension in the picture name:");
        if (std::strpbrk(word, "/\\:")) bad_line("There is a path separator in the picture name:");
        if (std::strlen(word) > max_name_length) bad_line("The picture name is longer than 8 characters:");
        std::memcpy(name[row], word, std::strlen(word));

        if (!take_word()) bad_line("There is no type information in line:");
        type[row] = type_code(word);
        if (type[row] == 0) bad_line("Incorrect type in line:");

        if (type[row] != type_opti) {
            if (type[row] != type_mask) {
                if (!take_word()) bad_line("There is no picture distance in line:");
                long long number;
                if (!read_decimal(word, &number)) bad_distance("Could not read picture distance from line:");
                if (number < 0 || number > 999)
                    bad_distance("Picture distance is out of range (0-999) in line:");
                distance[row] = static_cast<std::int32_t>(number);

                if (!take_word()) bad_line("There is no picture cutting information (F,B,U) in line:");
                cutting[row] = cutting_code(word[0]);
                if (cutting[row] < 0)
                    bad_line("The picture cutting information should be G, S, or U in line:");
            }
            transparency[row] = transparency_tl;
            if (take_word()) {
                transparency[row] = transparency_code(word);
                if (transparency[row] == 0)
                    bad_line("The transparency color information is invalid (TL, TR, BR, BL, NO, T0):");
            }
        }
        ++count;
    }
}

int piclist::writeblock(std::FILE* file) const {
    unsigned char head[8];
    put_le32(head, 1002);
    put_le32(head + 4, static_cast<std::uint32_t>(count));
    const std::size_t rows = static_cast<std::size_t>(count);
    // The arrays are written as they stand in memory: little-endian numbers.
    static_assert(std::endian::native == std::endian::little);
    return std::fwrite(head, 1, 4, file) == 4 && std::fwrite(head + 4, 1, 4, file) == 4 &&
           std::fwrite(name, picture_name_size, rows, file) == rows &&
           std::fwrite(type, 4, rows, file) == rows && std::fwrite(distance, 4, rows, file) == rows &&
           std::fwrite(cutting, 4, rows, file) == rows &&
           std::fwrite(transparency, 4, rows, file) == rows;
}

int visit_total(const piclist& list) { return required_pictures.count + list.count; }

const char* visit_name(const piclist& list, int position) {
    if (position < required_pictures.count) return required_pictures.name[position];
    return list.name[position - required_pictures.count];
}

std::int32_t visit_type(const piclist& list, int position) {
    if (position < required_pictures.count) return 0;
    return list.type[position - required_pictures.count];
}

void check_visit_total(const piclist& list) {
    if (visit_total(list) >= visit_limit) user_error("Too many pcx files in PICTURES.LST file!");
}
