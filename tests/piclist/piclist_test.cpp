// The reader of "pictures.lst" and the visiting order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "piclist.h"
#include "test_support.h"

namespace {

using lgrtest::lines;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;

// Reads a list given as text, in this process.
std::unique_ptr<piclist> read_list(const std::string& text) {
    // The stream reads straight from the string's own bytes, so `text` must outlive it; "rb" keeps
    // any carriage returns in the text for the reader to see.
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    // For an empty text the list is read from a fresh temporary file instead, which holds no
    // bytes.
    if (text.empty()) file = std::tmpfile();
    // The piclist reads the whole stream in its constructor, which is why the file can be closed
    // right after and the rows still examined.
    auto result = std::make_unique<piclist>(file);
    std::fclose(file);
    return result;
}

// Reads a list given as text in a child and returns what it printed.
lgrtest::run_result read_failing(const std::string& text) {
    // Faults make the reader print its message and end the process with status 1, so such lines
    // are read in a child process whose output is captured.
    scratch_dir dir;
    dir.write("pictures.lst", text);
    // A default-constructed piclist finds the list by name in its working directory, here the
    // scratch directory holding the text.
    return lgrtest::run_in_child(dir.path(), [] { piclist list; });
}

// One accepted line and the row it must give; in the table, type reads 100 for pict, 101 for text,
// 102 for mask and 103 for opti.
struct row_case {
    const char* line;
    const char* name;
    // Cutting reads 0 for U, 1 for G and 2 for S; transparency 10 for NO, 11 for T0, 12 for TL, 13
    // for TR, 14 for BL, 15 for BR, and 0 on opti rows.
    int type, distance, cutting, transparency;
};

// Names a failing case by its line text in the test output.
void PrintTo(const row_case& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class good_line : public ::testing::TestWithParam<row_case> {};

TEST_P(good_line, is_read_into_one_row) {
    const row_case& c = GetParam();
    // Each line is read alone, with a line end behind it, so exactly one row must come out.
    auto read = read_list(std::string(c.line) + "\n");
    ASSERT_EQ(read->count, 1);
    EXPECT_STREQ(read->name[0], c.name);
    EXPECT_EQ(read->type[0], c.type);
    EXPECT_EQ(read->distance[0], c.distance);
    EXPECT_EQ(read->cutting[0], c.cutting);
    EXPECT_EQ(read->transparency[0], c.transparency);
}

// The cases show that keywords ignore case, that only the first letter of the cutting word counts
// ("Sxyz" is S), and that a distance keeps its leading digits ("12abc" is 12). pict and mask rows
// default to TL (12) without a transparency word. opti ignores every word after the type, and
// leading blanks and tabs are skipped.
INSTANTIATE_TEST_SUITE_P(
    lines, good_line,
    ::testing::Values(row_case{"SKY1 pict 500 G TL", "SKY1", 100, 500, 1, 12},
                      row_case{"SKY1 PICT 10 s tr", "SKY1", 100, 10, 2, 13},
                      row_case{"SKY1 pict 10 Sxyz", "SKY1", 100, 10, 2, 12},
                      row_case{"SKY1 pict 12abc G", "SKY1", 100, 12, 1, 12},
                      row_case{"SKY1 pict 0 g", "SKY1", 100, 0, 1, 12},
                      row_case{"SKY1 pict +999 u", "SKY1", 100, 999, 0, 12},
                      row_case{"SKY1 pict 10 G T0", "SKY1", 100, 10, 1, 11},
                      row_case{"sky1 Text 7 U bl", "sky1", 101, 7, 0, 14},
                      row_case{"a text 7 U Br extra words", "a", 101, 7, 0, 15},
                      row_case{"HOLE1 mask", "HOLE1", 102, 0, 0, 12},
                      row_case{"HOLE1 MASK BR", "HOLE1", 102, 0, 0, 15},
                      row_case{"HOLE1 mask no", "HOLE1", 102, 0, 0, 10},
                      row_case{"INFO1 opti", "INFO1", 103, 0, 0, 0},
                      row_case{"INFO1 opti 5 X ZZ", "INFO1", 103, 0, 0, 0},
                      row_case{"ABCDEFGH opti", "ABCDEFGH", 103, 0, 0, 0},
                      row_case{"Q1BODY pict 1 G", "Q1BODY", 100, 1, 1, 12},
                      row_case{"  \t SKY1\tpict \t 5  u  NO", "SKY1", 100, 5, 0, 10}));

// One refused line and the lines printed for it.
struct bad_case {
    const char* text;
    // The detail is the whole line for most faults, but only the distance word for distance
    // faults.
    list shown;  // message, detail 1, detail 2
};

void PrintTo(const bad_case& c, std::ostream* out) { *out << c.shown[0]; }

class bad_line : public ::testing::TestWithParam<bad_case> {};

// After the three given lines the reader asks for a key and ends with status 1.
TEST_P(bad_line, stops_with_message_and_details) {
    const bad_case& c = GetParam();
    auto result = read_failing(c.text);
    list expected = c.shown;
    expected.push_back("Press a key!");
    EXPECT_EQ(lines(result.out), expected);
    EXPECT_EQ(result.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    lines, bad_line,
    ::testing::Values(
        bad_case{"A opti\nB opti\nGRASS.PCX text 500 G\n",
                 {"There is an extension in the picture name:", "GRASS.PCX text 500 G", "File: PICTURES.LST, Line: 3"}},
        bad_case{"SKYLINE99.TGA pict 10 G\n",
                 {"There is an extension in the picture name:", "SKYLINE99.TGA pict 10 G", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKYLINE99 pict 10 G\n",
                 {"The picture name is longer than 8 characters:", "SKYLINE99 pict 10 G", "File: PICTURES.LST, Line: 1"}},
        bad_case{"..\\x pict 10 G\n",
                 {"There is an extension in the picture name:", "..\\x pict 10 G", "File: PICTURES.LST, Line: 1"}},
        bad_case{"a/b pict 10 G\n",
                 {"There is a path separator in the picture name:", "a/b pict 10 G", "File: PICTURES.LST, Line: 1"}},
        bad_case{"a\\b pict 10 G\n",
                 {"There is a path separator in the picture name:", "a\\b pict 10 G", "File: PICTURES.LST, Line: 1"}},
        bad_case{"C:b opti\n", {"There is a path separator in the picture name:", "C:b opti", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1\n", {"There is no type information in line:", "SKY1", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 picture 10 G\n", {"Incorrect type in line:", "SKY1 picture 10 G", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict\n", {"There is no picture distance in line:", "SKY1 pict", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict abc G\n",
                 {"Could not read picture distance from line:", "abc", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict 1000 G\n",
                 {"Picture distance is out of range (0-999) in line:", "1000", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict -1 G\n",
                 {"Picture distance is out of range (0-999) in line:", "-1", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict 99999999999999999999 G\n",
                 {"Picture distance is out of range (0-999) in line:", "99999999999999999999",
                  "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict 10\n",
                 {"There is no picture cutting information (F,B,U) in line:", "SKY1 pict 10", "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict 10 F\n",
                 {"The picture cutting information should be G, S, or U in line:", "SKY1 pict 10 F",
                  "File: PICTURES.LST, Line: 1"}},
        bad_case{"SKY1 pict 10 G TO\n",
                 {"The transparency color information is invalid (TL, TR, BR, BL, NO, T0):", "SKY1 pict 10 G TO",
                  "File: PICTURES.LST, Line: 1"}},
        bad_case{"HOLE1 mask 500 G\n",
                 {"The transparency color information is invalid (TL, TR, BR, BL, NO, T0):", "HOLE1 mask 500 G",
                  "File: PICTURES.LST, Line: 1"}},
        // Tabs become spaces in the line that is shown.
        bad_case{"SKY1\tpict\t10\tF\r\n",
                 {"The picture cutting information should be G, S, or U in line:", "SKY1 pict 10 F",
                  "File: PICTURES.LST, Line: 1"}},
        // Of two carriage returns only the first is dropped: the second
        // stays in the last word.
        bad_case{"HOLE mask\r\r\n", {"Incorrect type in line:", "HOLE mask\r", "File: PICTURES.LST, Line: 1"}}));

TEST(picture_list, file_structure) {
    // An empty file gives an empty list, not a fault.
    EXPECT_EQ(read_list("")->count, 0);
    EXPECT_EQ(read_list("A opti")->count, 1) << "the last line needs no line end";
    EXPECT_EQ(read_list("A opti\r\nB opti\r\n")->count, 2);
    EXPECT_EQ(read_list("A opti\n\nB nonsense\n")->count, 1) << "an empty line ends the list";
    EXPECT_EQ(read_list("A opti\n \t \nB nonsense\n")->count, 1) << "a blank line ends the list";
    // The Ctrl-Z byte (0x1a) at the start of a line is taken like an empty line.
    EXPECT_EQ(read_list("A opti\n\x1a" "B nonsense\n")->count, 1) << "Ctrl-Z at a line start ends the list";
    // Here Ctrl-Z ends "A opti" and "B opti" is read as the next line, so the rows are A, B and C.
    auto split = read_list("A opti\x1a" "B opti\nC opti\n");
    EXPECT_EQ(split->count, 3) << "Ctrl-Z inside a line ends that line only";
    EXPECT_STREQ(split->name[1], "B");
}

TEST(picture_list, rows_behind_count_and_name_tails_are_zero) {
    auto read = read_list("SKY opti\n");
    // "SKY" fills indices 0 to 2; every byte from the terminator to the end of the name array must
    // be zero.
    for (int i = 3; i < picture_name_size; ++i) EXPECT_EQ(read->name[0][i], 0);
    // Every row from count up to the capacity stays all zero, name and numbers alike.
    for (int row = 1; row < piclist_capacity; ++row) {
        ASSERT_EQ(read->name[row][0], 0);
        ASSERT_EQ(read->type[row] | read->distance[row] | read->cutting[row] | read->transparency[row], 0);
    }
}

TEST(picture_list, reads_at_most_204_characters_at_a_time) {
    // "A opti" plus 198 blanks is exactly 204 characters, the most one read takes.
    const std::string filler(198, ' ');
    // 204 characters, then the line end alone is read as an empty line.
    EXPECT_EQ(read_list("A opti" + filler + "\nB opti\n")->count, 1);
    // 205 characters: the last one is a line of its own.
    auto two = read_list("A opti" + filler + "B opti\nC opti\n");
    // The 204-character read ends the first row, "B opti" is read next as a line of its own, then
    // "C opti".
    ASSERT_EQ(two->count, 3);
    EXPECT_STREQ(two->name[1], "B");
    auto result = read_failing("A opti" + filler + "B.x opti\n");
    EXPECT_EQ(lines(result.out), (list{"There is an extension in the picture name:", "B.x opti",
                                       "File: PICTURES.LST, Line: 2", "Press a key!"}));
}

// Builds count lines named R0, R1, … with type opti, each ended by a line end.
std::string rows(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "R" + std::to_string(i) + " opti\n";
    return text;
}

// 2999 rows fit; the 3000th line is refused as a whole, naming the file but no line.
TEST(picture_list, holds_at_most_2999_rows) {
    EXPECT_EQ(read_list(rows(2999))->count, 2999);
    auto result = read_failing(rows(3000));
    EXPECT_EQ(lines(result.out), (list{"Too many lines in file:", "pictures.lst", "Press a key!"}));
    EXPECT_EQ(result.status, 1);
}

TEST(picture_list, opens_the_list_by_name_without_regard_to_case) {
    scratch_dir dir;
    // Without any list file the reader reports the name it looked for and exits with status 1.
    auto missing = lgrtest::run_in_child(dir.path(), [] { piclist list; });
    EXPECT_EQ(lines(missing.out), (list{"Could not open file:", "pictures.lst", "Press a key!"}));
    EXPECT_EQ(missing.status, 1);
    // The file is written in upper case and still found: the fault on its content proves it was
    // opened.
    dir.write("PICTURES.LST", "A nonsense\n");
    auto found = lgrtest::run_in_child(dir.path(), [] { piclist list; });
    EXPECT_EQ(lines(found.out)[0], "Incorrect type in line:");
}

// Reads text with list_reader: every row's name or every fault as
// "line: status detail".
std::vector<std::string> read_lines(const std::string& text) {
    // byte_source reads from a span over the string's bytes, so nothing is written to disk.
    byte_source in({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    list_reader reader(in);
    std::vector<std::string> found;
    list_row row;
    list_fault fault;
    // next fills either row or fault and returns row, a fault status, or end; the loop stops only
    // at end.
    for (list_status status; (status = reader.next(row, fault)) != list_status::end;) {
        if (status == list_status::row) found.push_back(row.name);
        else found.push_back(std::to_string(fault.line) + ": " + list_status_text(status) + " " + fault.detail);
    }
    return found;
}

// A checker reads on behind a fault and names every faulty line.
TEST(list_reader, names_every_faulty_line_and_reads_on) {
    EXPECT_EQ(read_lines("A pict 1 G\nB.x opti\nC pict 1000 G\r\nD\tmask TR\nE\nF opti\n\nG nonsense\n"),
              (list{"A", "2: There is an extension in the picture name: B.x opti",
                    "3: Picture distance is out of range (0-999) in line: 1000", "D",
                    "5: There is no type information in line: E", "F"}));
    // 3005 lines give 3000 names, R0 to R2999, then a single fault; the last five lines are never
    // read.
    const std::vector<std::string> many = read_lines(rows(3005));
    ASSERT_EQ(many.size(), 3001u);
    EXPECT_EQ(many[2999], "R2999");
    // The too-many fault has an empty detail, so the text ends in a blank after the colon.
    EXPECT_EQ(many[3000], "3000: Too many lines in file: ") << "once, and nothing is read behind it";
}

// The line without a word that ended the list is named, and a checker can
// read on behind it to count what the programs leave out; the lines keep
// their numbers.
TEST(list_reader, names_the_line_that_ended_the_list_and_reads_on_behind_it) {
    const std::string text = "A opti\n \t\r\nB opti\nC.x opti\n\nD opti";
    byte_source in({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    list_reader reader(in);
    list_row row;
    list_fault fault;
    std::vector<std::string> found;
    for (;;) {
        const list_status status = reader.next(row, fault);
        if (status == list_status::row) found.push_back(row.name);
        else if (status != list_status::end) found.push_back(std::to_string(fault.line) + ": fault");
        else if (reader.ending_line() == 0) break;
        else {
            // Otherwise it is the number of the blank line that ended the list, and read_on
            // resumes right behind it.
            found.push_back(std::to_string(reader.ending_line()) + ": end");
            reader.read_on();
        }
    }
    EXPECT_EQ(found, (list{"A", "2: end", "B", "4: fault", "5: end", "D"}));
    // Once the text has run out, read_on cannot bring back more rows.
    EXPECT_EQ(reader.next(row, fault), list_status::end) << "the text's end ends it for good";
    reader.read_on();
    EXPECT_EQ(reader.next(row, fault), list_status::end);
}

TEST(byte_order_mark, utf8_and_utf16_at_the_start_only) {
    using bytes = std::vector<unsigned char>;
    // Only a full mark at the very first byte counts; a cut-short mark, a mark after other bytes,
    // and empty input all give none.
    const std::pair<bytes, text_mark> cases[] = {
        {{0xEF, 0xBB, 0xBF, 'A'}, text_mark::utf8},   {{0xFF, 0xFE, 'A', 0}, text_mark::utf16_le},
        {{0xFE, 0xFF, 0, 'A'}, text_mark::utf16_be},  {{0xEF, 0xBB}, text_mark::none},
        {{'A', 0xEF, 0xBB, 0xBF}, text_mark::none},   {{}, text_mark::none}};
    for (const auto& [text, mark] : cases) EXPECT_EQ(byte_order_mark(text), mark);
    // The mark's size is its byte count: three for UTF-8, two for either UTF-16 order.
    EXPECT_EQ(byte_order_mark_size(text_mark::utf8), 3u);
    EXPECT_EQ(byte_order_mark_size(text_mark::utf16_be), 2u);
}

// parse_list gives the first fault as a status, in this process.
TEST(parse_list, stops_at_the_first_fault) {
    const std::string text = "A opti\nB pict abc G\nC.x opti\n";
    // piclist::empty builds a list without opening any file, for parse_list to fill.
    piclist list(piclist::empty);
    list_fault fault;
    EXPECT_EQ(parse_list({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, list, fault),
              list_status::distance_unreadable);
    EXPECT_EQ(fault.line, 2);
    EXPECT_STREQ(fault.detail, "abc");
    EXPECT_EQ(list.count, 1);
}

// The line that list_line writes for a row reads back as the row.
TEST(list_line, reads_back_as_its_row) {
    // One row of each type; the opti row has transparency 0, as the reader gives opti rows.
    const list_row rows[] = {{"SKY1", type_pict, 500, cutting_g, transparency_tl},
                             {"w", type_text, 0, cutting_s, transparency_no},
                             {"HOLE", type_mask, 0, cutting_u, transparency_t0},
                             {"INFO", type_opti, 0, cutting_u, 0}};
    for (const list_row& row : rows) {
        char line[64];
        // list_line writes the row's text into the buffer and returns its length, which bounds the
        // bytes read back.
        const int length = list_line(row, line, sizeof line);
        byte_source in({reinterpret_cast<const unsigned char*>(line), static_cast<std::size_t>(length)});
        list_reader reader(in);
        list_row read;
        list_fault fault;
        ASSERT_EQ(reader.next(read, fault), list_status::row) << line;
        // The whole name array is compared, so the padding behind the name must match too.
        EXPECT_EQ(std::memcmp(read.name, row.name, sizeof row.name), 0) << line;
        EXPECT_EQ(read.type, row.type) << line;
        EXPECT_EQ(read.distance, row.distance) << line;
        EXPECT_EQ(read.cutting, row.cutting) << line;
        EXPECT_EQ(read.transparency, row.transparency) << line;
    }
}

TEST(visiting_order, required_pictures_then_rows) {
    auto read = read_list("X mask\nY opti\n");
    // 25 required pictures come first, from Q1BODY to QFRAME.
    ASSERT_EQ(required_pictures.count, 25);
    EXPECT_STREQ(required_pictures.name[0], "Q1BODY");
    EXPECT_STREQ(required_pictures.name[14], "Q1UP_ARM");
    EXPECT_STREQ(required_pictures.name[24], "QFRAME");
    // 25 required positions plus the list's 2 rows make 27.
    EXPECT_EQ(visit_total(*read), 27);
    EXPECT_STREQ(visit_name(*read, 0), "Q1BODY");
    // Position 24 is the last required picture, and required positions report type 0.
    EXPECT_EQ(visit_type(*read, 24), 0);
    // Position 25 is the list's first row, X.
    EXPECT_STREQ(visit_name(*read, 25), "X");
    EXPECT_EQ(visit_type(*read, 26), type_opti);
}

TEST(visiting_order, stays_below_3000_positions) {
    scratch_dir dir;
    auto list_of = [](int count) {
        return [count] {
            // The list is read from an empty temporary file, then its count is set directly so no
            // rows need to be written.
            piclist* read = new piclist(std::tmpfile());
            read->count = count;
            // 2974 rows plus the 25 required pictures are 2999 positions and pass; 2975 reach 3000
            // and are refused with status 1.
            check_visit_total(*read);
            std::printf("accepted\n");
        };
    };
    EXPECT_EQ(lgrtest::run_in_child(dir.path(), list_of(2974)).out, "accepted\n");
    auto refused = lgrtest::run_in_child(dir.path(), list_of(2975));
    EXPECT_EQ(refused.out, "Too many pcx files in PICTURES.LST file!\nPress a key!\n");
    EXPECT_EQ(refused.status, 1);
}

// ---- lines that read otherwise than they look ----------------------------

struct oddity_case {
    // The reader's view of the line, which the oddity checker is given.
    const char* line;  // as the reader gives it (tabs as spaces, a line end
                       // and a carriage return read away)
    std::vector<std::string> warnings;
};

void PrintTo(const oddity_case& c, std::ostream* out) { *out << c.line; }

class list_oddities : public ::testing::TestWithParam<oddity_case> {};

// Every line of the table is one the reader takes as a row: the oddities
// are warnings, the row is read as it always was.
TEST_P(list_oddities, are_found_in_a_row_the_programs_read_their_own_way) {
    const oddity_case& c = GetParam();
    piclist list(piclist::empty);
    list_fault fault;
    const std::string text = std::string(c.line) + "\n";
    // Each table line is read through list_reader, so line_text holds the line exactly as the
    // reader keeps it.
    byte_source in(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    list_reader reader(in);
    list_row row;
    // Every table line must still be read as a row; a failure shows the fault's detail.
    ASSERT_EQ(reader.next(row, fault), list_status::row) << fault.detail;
    std::vector<std::string> found;
    // describe turns each oddity into the sentence shown to whoever writes the list.
    for (const list_oddity& oddity : list_line_oddities(reader.line_text())) found.push_back(describe(oddity));
    EXPECT_EQ(found, c.warnings);
}

// Shared end of every distance warning: after the leading digits, the rest of the word is dropped.
const std::string read_as = ": only the digits at its start count; write the number alone";
// Warning for words behind the last field that the reader ignores.
std::string unread(const std::string& words) {
    return "the words \"" + words + "\" behind the row are never read: remove them, or give them a line of their own";
}

// "-0x1" reads as 0 and "1e2" as 1, while "+7" and "007" read as written and draw no warning.
// Lower-case and long cutting and transparency words ("ground", "tl") are accepted silently. Extra
// words after a full row are warned about, as are those after a mask's transparency and after
// opti.
INSTANTIATE_TEST_SUITE_P(
    piclist, list_oddities,
    ::testing::Values(oddity_case{"SKY pict 33 G TL", {}},
                      oddity_case{"SKY pict 33O G TL", {"the distance 33O is read as 33" + read_as}},
                      oddity_case{"SKY pict 1e2 G", {"the distance 1e2 is read as 1" + read_as}},
                      oddity_case{"SKY pict 0x10 S BR", {"the distance 0x10 is read as 0" + read_as}},
                      oddity_case{"SKY pict -0x1 S BR", {"the distance -0x1 is read as 0" + read_as}},
                      oddity_case{"SKY text 12.5 U NO", {"the distance 12.5 is read as 12" + read_as}},
                      oddity_case{"SKY pict +7 G TL", {}},
                      oddity_case{"SKY pict 007 G TL", {}},
                      oddity_case{"SKY PICT 5 ground tl", {}},
                      oddity_case{"SKY pict 5 G TL   tree  ", {unread("tree")}},
                      oddity_case{"SKY pict 5x G TL old row", {"the distance 5x is read as 5" + read_as, unread("old row")}},
                      oddity_case{"HOLE mask", {}},
                      oddity_case{"HOLE mask BL", {}},
                      oddity_case{"HOLE mask BL 20 G", {unread("20 G")}},
                      oddity_case{"INFO opti", {}},
                      oddity_case{"INFO opti 5 X ZZ", {unread("5 X ZZ")}}),
    [](const auto& info) { return "line_" + std::to_string(info.index); });

}  // namespace
