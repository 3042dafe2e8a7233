/*
 * Reads and writes the picture list: one row per line, each a name, a type keyword and, depending
 * on the type, a distance, a cutting letter and a transparency keyword. list_reader cuts lines
 * into words and parse checks them in order, stopping at the first fault and recording its line
 * and detail. parse_list fills a piclist until the end or a fault, and the piclist constructors
 * turn any fault into user_error. The same keyword tables serve list_line for writing rows back,
 * and writeblock writes the arrays as a binary block. The visit_ functions number the 25 required
 * pictures ahead of the list's rows.
 */
#include "piclist.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bytes.h"
#include "fatal.h"
#include "platform.h"
#include "text.h"

// The count, 25, must match the names listed. The visit_ functions use it to place these names
// ahead of the list's rows.
const required_table required_pictures = {
    25,
    {"Q1BODY",  "Q2BODY",   "Q1THIGH",  "Q2THIGH",  "Q1LEG",   "Q2LEG",   "Q1FORARM",
     "Q2FORARM", "Q1BIKE",  "Q2BIKE",   "Q1SUSP1",  "Q2SUSP1", "Q1HEAD",  "Q2HEAD",
     "Q1UP_ARM", "Q2UP_ARM", "Q1SUSP2", "Q2SUSP2",  "Q1WHEEL", "Q2WHEEL", "QFLAG",
     "QEXIT",    "QKILLER",  "QCOLORS", "QFRAME"},
};

namespace {

constexpr const char* list_name = "pictures.lst";
// read_line treats this byte like the end of the text.
constexpr int ctrl_z = 0x1A;
// A name longer than this is refused as long_name.
constexpr int max_name_length = 8;

// The keywords of the codes, for reading and writing alike.
struct keyword {
    const char* word;
    std::int32_t code;
};
// code_of gives 0 for a word that is not in a table, and parse takes that 0 as bad_type or
// bad_transparency.
constexpr keyword type_keywords[] = {
    {"pict", type_pict}, {"text", type_text}, {"mask", type_mask}, {"opti", type_opti}};
constexpr keyword transparency_keywords[] = {
    {"NO", transparency_no}, {"T0", transparency_t0}, {"TL", transparency_tl},
    {"TR", transparency_tr}, {"BL", transparency_bl}, {"BR", transparency_br}};
// The letters are indexed by cutting code, so each letter must sit at the index of its code.
constexpr char cutting_letters[] = "UGS";  // in the order of the codes

template <std::size_t n>
std::int32_t code_of(const keyword (&keywords)[n], const char* word) {
    for (const keyword& k : keywords) {
        // Case is ignored, so PICT and pict both match, and the first matching entry wins.
        if (same_nocase(word, k.word)) return k.code;
    }
    return 0;
}

template <std::size_t n>
const char* word_of(const keyword (&keywords)[n], std::int32_t code) {
    for (const keyword& k : keywords) {
        if (k.code == code) return k.word;
    }
    // A code without a keyword is written as '-'.
    return "-";
}

// Only the first character of the cutting word counts.
std::int32_t cutting_code(char first) {
    for (std::int32_t code = cutting_u; code <= cutting_s; ++code) {
        // For example, ground and g both give the code of G.
        if (ascii_lower(first) == ascii_lower(cutting_letters[code])) return code;
    }
    // parse takes this -1 as bad_cutting.
    return -1;
}

// Reads a decimal integer the way "%d" does: white space, a sign, digits.
bool read_decimal(const char* text, long long* value) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    // The sign is noted and then skipped. A sign followed by no digit, such as "- 5", gives false.
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (*text < '0' || *text > '9') return false;
    long long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Digits past about 10^12 are still consumed but no longer added, so the number stays
        // below 10^13 instead of overflowing. Any such number is still above 999 and fails the
        // range test.
        if (number < 1000000000000LL) number = number * 10 + (*text - '0');
    }
    *value = negative ? -number : number;
    // Characters behind the digits are ignored, so 12abc reads as 12; list_line_oddities reports
    // that case.
    return true;
}

// Too many lines is reported with the list's name alone. Every other fault carries its detail and
// a label with the line number.
[[noreturn]] void stop(const list_fault& fault) {
    const char* message = list_status_text(fault.status);
    if (fault.status == list_status::too_many_lines) user_error(message, list_name);
    char label[64];
    std::snprintf(label, sizeof label, "File: PICTURES.LST, Line: %d", fault.line);
    user_error(message, fault.detail, label);
}

void read_or_stop(std::FILE* file, piclist& list) {
    file_source text(file);
    list_fault fault;
    // fault is filled only on a fault; any status other than end stops the program.
    if (parse_list(text, list, fault) != list_status::end) stop(fault);
}

}  // namespace

const char* type_keyword(std::int32_t type) { return word_of(type_keywords, type); }
// cutting indexes the letters directly, so it must be a code that cutting_code can return.
char cutting_letter(std::int32_t cutting) { return cutting_letters[cutting]; }
const char* transparency_keyword(std::int32_t transparency) { return word_of(transparency_keywords, transparency); }

// TR and BR take the right column and BL and BR the bottom row. For example, BR on a 10 by 4
// picture gives (9, 3). Any code outside the range from transparency_tl to transparency_br gives
// false and leaves x and y untouched.
bool corner_pixel(std::int32_t transparency, std::int32_t width, std::int32_t height, std::int32_t& x,
                  std::int32_t& y) {
    if (transparency < transparency_tl || transparency > transparency_br) return false;
    x = transparency == transparency_tr || transparency == transparency_br ? width - 1 : 0;
    y = transparency == transparency_bl || transparency == transparency_br ? height - 1 : 0;
    return true;
}

const char* corner_words(std::int32_t transparency) {
    switch (transparency) {
        case transparency_tl: return "top-left";
        case transparency_tr: return "top-right";
        case transparency_bl: return "bottom-left";
        case transparency_br: return "bottom-right";
        default: return nullptr;
    }
}

// pict and text write all five fields, mask writes the name, mask and the transparency, and any
// other type is written as opti. The result is snprintf's, which is the full length even when the
// line was cut to capacity.
int list_line(const list_row& row, char* line, std::size_t capacity) {
    switch (row.type) {
        case type_pict:
        case type_text:
            return std::snprintf(line, capacity, "%s %s %d %c %s", row.name, type_keyword(row.type), row.distance,
                                 cutting_letter(row.cutting), transparency_keyword(row.transparency));
        case type_mask: return std::snprintf(line, capacity, "%s mask %s", row.name, transparency_keyword(row.transparency));
        default: return std::snprintf(line, capacity, "%s opti", row.name);
    }
}

// row and end carry no message. Each fault has a short text and a longer hint holding a {}
// placeholder.
list_message list_status_message(list_status status) {
    switch (status) {
        case list_status::row:
        case list_status::end: return {nullptr, nullptr};
        case list_status::extension_in_name:
            return {"There is an extension in the picture name:",
                    "the name in {} holds a '.': write the name without an ending (SKY, not SKY.tga)"};
        case list_status::separator_in_name:
            return {"There is a path separator in the picture name:",
                    "the name in {} holds '/', '\\' or ':': write the picture's name alone, no folder"};
        case list_status::long_name:
            return {"The picture name is longer than 8 characters:",
                    "the name in {} is longer than 8 characters: shorten it (and its files' names)"};
        case list_status::no_type:
            return {"There is no type information in line:",
                    "{} has no type: add pict, text, mask or opti after the name"};
        case list_status::bad_type:
            return {"Incorrect type in line:", "{} has no type pict, text, mask or opti after the name: write one of them"};
        case list_status::no_distance:
            return {"There is no picture distance in line:", "{} has no distance: add a number 0 to 999 after the type"};
        case list_status::distance_unreadable:
            return {"Could not read picture distance from line:", "the distance {} is no number: write a number 0 to 999"};
        case list_status::distance_out_of_range:
            return {"Picture distance is out of range (0-999) in line:",
                    "the distance {} is outside 0 to 999: write a number 0 to 999"};
        case list_status::no_cutting:
            return {"There is no picture cutting information (F,B,U) in line:",
                    "{} has no cutting: add G (ground), S (sky) or U (uncut) after the distance"};
        case list_status::bad_cutting:
            return {"The picture cutting information should be G, S, or U in line:",
                    "the cutting in {} starts with neither G, S nor U: write G (ground), S (sky) or U (uncut)"};
        case list_status::bad_transparency:
            return {"The transparency color information is invalid (TL, TR, BR, BL, NO, T0):",
                    "the transparency in {} is none of TL, TR, BL, BR, NO, T0 (T and zero): write one of them, or "
                    "none for TL"};
        case list_status::too_many_lines:
            return {"Too many lines in file:",
                    "the list goes on past 2999 rows, and the programs stop at its 3000th: leave out rows"};
    }
    return {nullptr, nullptr};
}

const char* list_status_text(list_status status) { return list_status_message(status).text; }

// Reads one line of DOS text: a carriage return is dropped and the byte after
// it taken as it is; a Ctrl-Z ends the read like the end of the text, and the
// next read goes on behind it. False when nothing was read.
bool list_reader::read_line() {
    int length = 0;
    // One byte is kept for the terminator. A longer line is cut, and its remainder comes back as
    // the next line.
    while (length < list_line_capacity - 1) {
        int c = text_.get();
        // Only one carriage return is dropped; a second '\r' right after it is stored as an
        // ordinary byte.
        if (c == '\r') c = text_.get();
        if (c < 0 || c == ctrl_z) break;
        line_[length++] = static_cast<char>(c);
        // The newline stays in the buffer; next cuts it off.
        if (c == '\n') break;
    }
    line_[length] = '\0';
    // An empty read, at the end of the text or at a Ctrl-Z with nothing before it, tells next that
    // the list has ended.
    return length > 0;
}

// Takes the next word of the line into the word buffer; false when none is left.
bool list_reader::take_word() {
    while (*cursor_ == ' ') ++cursor_;
    // Only spaces separate words here, because next has already turned tabs into spaces.
    if (*cursor_ == '\0') return false;
    int length = 0;
    while (*cursor_ != ' ' && *cursor_ != '\0') word_[length++] = *cursor_++;
    word_[length] = '\0';
    return true;
}

list_status list_reader::next(list_row& row, list_fault& fault) {
    // Once ended, the reader keeps returning end until read_on reopens it.
    if (ended_) return list_status::end;
    // The limit is tested before reading. The fault therefore comes on the call after the last
    // allowed line, numbered with the lines counted so far.
    if (lines_ >= piclist_line_limit) {
        ended_ = true;
        fault = list_fault{list_status::too_many_lines, lines_, {}};
        return fault.status;
    }
    if (!read_line()) {
        ended_ = true;
        return list_status::end;
    }
    if (char* end = std::strchr(line_, '\n')) *end = '\0';
    for (char* c = line_; *c; ++c) {
        // Tabs become spaces so that take_word needs to split on spaces alone.
        if (*c == '\t') *c = ' ';
    }
    cursor_ = line_;
    // A blank line, or one of spaces only, ends the list and counts as a line. Its number is kept
    // so read_on can go on behind it.
    if (!take_word()) {
        ended_ = true;
        ending_line_ = ++lines_;
        return list_status::end;
    }
    ++lines_;
    const char* detail = line_;
    const list_status status = parse(row, detail);
    // detail points into line_ or word_, and both are overwritten by the next read, so it is
    // copied into fault at once. snprintf cuts a detail that is too long.
    if (status != list_status::row) {
        fault.status = status;
        fault.line = lines_;
        std::snprintf(fault.detail, sizeof fault.detail, "%s", detail);
    }
    return status;
}

// Only an end at a blank line can be passed. After the end of the text or too many lines
// ending_line_ is 0, and the reader stays ended.
void list_reader::read_on() {
    if (ending_line_ == 0) return;
    ended_ = false;
    ending_line_ = 0;
}

// The words of a line whose first word, the name, is in the word buffer.
// The detail of a fault is the line, or the word for the distance faults.
list_status list_reader::parse(list_row& row, const char*& detail) {
    // The row is reset first, so fields a type does not read keep the values list_row{} gives
    // them.
    row = list_row{};
    // The tests run in this order, so a name with a '.' that is also too long is reported as an
    // extension.
    if (std::strchr(word_, '.')) return list_status::extension_in_name;
    if (std::strpbrk(word_, "/\\:")) return list_status::separator_in_name;
    if (std::strlen(word_) > max_name_length) return list_status::long_name;
    // No terminator is copied; the bytes after the name are those left by the reset row.
    std::memcpy(row.name, word_, std::strlen(word_));

    if (!take_word()) return list_status::no_type;
    row.type = code_of(type_keywords, word_);
    if (row.type == 0) return list_status::bad_type;
    // An opti row ends at its type, and any words behind it are not read.
    if (row.type == type_opti) return list_status::row;

    if (row.type != type_mask) {
        if (!take_word()) return list_status::no_distance;
        long long number;
        // detail points at the distance word only for the two distance faults, and goes back to
        // the line right after them.
        detail = word_;
        if (!read_decimal(word_, &number)) return list_status::distance_unreadable;
        // For example, 1200 reads but is out of range, while -0 reads as 0 and passes.
        if (number < 0 || number > 999) return list_status::distance_out_of_range;
        detail = line_;
        row.distance = static_cast<std::int32_t>(number);

        if (!take_word()) return list_status::no_cutting;
        row.cutting = cutting_code(word_[0]);
        if (row.cutting < 0) return list_status::bad_cutting;
    }
    // A missing transparency means TL, while an unknown word is a fault.
    row.transparency = transparency_tl;
    // Words after the transparency are never read; list_line_oddities reports them.
    if (take_word()) {
        row.transparency = code_of(transparency_keywords, word_);
        if (row.transparency == 0) return list_status::bad_transparency;
    }
    return list_status::row;
}

// Checks a raw line against what parse reads, splitting on spaces only, so tabs are not separators
// here. It reports a distance with characters behind its digits, and words behind the last field
// the type reads. A line of fewer than two words gives no findings.
std::vector<list_oddity> list_line_oddities(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    std::vector<list_oddity> found;
    if (words.size() < 2) return found;
    const std::string type(words[1]);
    const std::int32_t code = code_of(type_keywords, type.c_str());
    // The word counts are 2 for opti and unknown types, 3 for mask and 5 for pict and text: name,
    // type, distance, cutting, transparency.
    std::size_t read = 2;  // the words the programs read
    if (code == type_pict || code == type_text) {
        read = 5;
        if (words.size() > 2) {
            const std::string distance(words[2]);
            const char* text = distance.c_str();
            if (*text == '-' || *text == '+') ++text;
            long long number = 0;
            const bool digits_only = std::all_of(text, text + std::strlen(text), [](char c) { return c >= '0' && c <= '9'; });
            // Only a word that read_decimal accepts but that holds other characters is reported.
            // For example, 12m is read as 12 and reported, -5 is not reported, and abc is left to
            // parse's own fault.
            if (!digits_only && read_decimal(distance.c_str(), &number))
                found.push_back({list_oddity_kind::number_with_tail, distance, number});
        }
    } else if (code == type_mask) {
        read = 3;
    }
    if (words.size() > read) {
        // The rest is cut from the line itself from the first unread word on, so the spacing
        // between extra words is kept and only trailing spaces are dropped.
        const std::size_t start = static_cast<std::size_t>(words[read].data() - line.data());
        std::string_view rest = line.substr(start);
        rest = rest.substr(0, rest.find_last_not_of(' ') + 1);
        found.push_back({list_oddity_kind::extra_words, std::string(rest), 0});
    }
    return found;
}

std::string describe(const list_oddity& oddity) {
    switch (oddity.kind) {
        case list_oddity_kind::number_with_tail:
            return "the distance " + oddity.words + " is read as " + std::to_string(oddity.read_as) +
                   ": only the digits at its start count; write the number alone";
        case list_oddity_kind::extra_words:
            return "the words \"" + oddity.words +
                   "\" behind the row are never read: remove them, or give them a line of their own";
    }
    return "";
}

// A text shorter than a mark never matches that mark, and one without any of the three marks gives
// none.
text_mark byte_order_mark(std::span<const unsigned char> text) {
    auto starts = [text](std::initializer_list<unsigned char> mark) {
        return text.size() >= mark.size() && std::equal(mark.begin(), mark.end(), text.begin());
    };
    if (starts({0xEF, 0xBB, 0xBF})) return text_mark::utf8;
    if (starts({0xFF, 0xFE})) return text_mark::utf16_le;
    if (starts({0xFE, 0xFF})) return text_mark::utf16_be;
    return text_mark::none;
}

std::size_t byte_order_mark_size(text_mark mark) {
    switch (mark) {
        case text_mark::none: return 0;
        case text_mark::utf8: return 3;
        case text_mark::utf16_le:
        case text_mark::utf16_be: return 2;
    }
    return 0;
}

list_status parse_list(byte_source& text, piclist& list, list_fault& fault) {
    // The list is cleared first, so after a fault it holds the rows read before the faulty line.
    list.clear();
    list_reader reader(text);
    list_row row;
    for (;;) {
        const list_status status = reader.next(row, fault);
        if (status != list_status::row) return status;
        // Each row added is one line the reader counted, so the reader's line limit bounds the
        // rows.
        list.add(row);
    }
}

list_status parse_list(std::span<const unsigned char> text, piclist& list, list_fault& fault) {
    byte_source in(text);
    return parse_list(in, list, fault);
}

piclist::piclist() {
    std::FILE* list = platform::open_input(list_name);
    if (!list) user_error("Could not open file:", list_name);
    read_or_stop(list, *this);
    std::fclose(list);
}

// The caller keeps the file and closes it.
piclist::piclist(std::FILE* list) { read_or_stop(list, *this); }

// Every array is zeroed, not just count, so unused name bytes are zero when add and row copy whole
// names.
void piclist::clear() {
    count = 0;
    std::memset(name, 0, sizeof name);
    std::memset(type, 0, sizeof type);
    std::memset(distance, 0, sizeof distance);
    std::memset(cutting, 0, sizeof cutting);
    std::memset(transparency, 0, sizeof transparency);
}

list_row piclist::row(int r) const {
    list_row row;
    std::memcpy(row.name, name[r], picture_name_size);
    row.type = type[r];
    row.distance = distance[r];
    row.cutting = cutting[r];
    row.transparency = transparency[r];
    return row;
}

void piclist::add(const list_row& row) {
    std::memcpy(name[count], row.name, picture_name_size);
    type[count] = row.type;
    distance[count] = row.distance;
    cutting[count] = row.cutting;
    transparency[count] = row.transparency;
    ++count;
}

// The block is the number 1002, the row count, then the first count entries of each array in turn:
// picture_name_size bytes per name and four bytes per number.
void piclist::writeblock(byte_sink& out) const {
    unsigned char head[8];
    put_le32(head, 1002);
    put_le32(head + 4, static_cast<std::uint32_t>(count));
    const std::size_t rows = static_cast<std::size_t>(count);
    // The arrays are written as they stand in memory: little-endian numbers.
    static_assert(std::endian::native == std::endian::little);
    out.put(head, sizeof head);
    out.put(name, picture_name_size * rows);
    out.put(type, 4 * rows);
    out.put(distance, 4 * rows);
    out.put(cutting, 4 * rows);
    out.put(transparency, 4 * rows);
}

// Positions 0 to 24 are the required pictures, and the list's rows follow from position 25.
int visit_total(const piclist& list) { return required_pictures.count + list.count; }

const char* visit_name(const piclist& list, int position) {
    if (position < required_pictures.count) return required_pictures.name[position];
    return list.name[position - required_pictures.count];
}

std::int32_t visit_type(const piclist& list, int position) {
    // The required pictures report type 0 here and transparency NO below.
    if (position < required_pictures.count) return 0;
    return list.type[position - required_pictures.count];
}

std::int32_t visit_transparency(const piclist& list, int position) {
    if (position < required_pictures.count) return transparency_no;
    return list.transparency[position - required_pictures.count];
}

void check_visit_total(const piclist& list) {
    // The test is >=, so the total must stay strictly below visit_limit.
    if (visit_total(list) >= visit_limit) user_error("Too many pcx files in PICTURES.LST file!");
}
