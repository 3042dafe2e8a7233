// lgr check, run as a program on the example set with one thing spoilt: the
// line it must print for each fault, a set with many faults at once, and
// the limits that take large sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pcx_fixture.h"
#include "png_fixture.h"
#include "test_support.h"
#include "tga_fixture.h"

namespace {

namespace fs = std::filesystem;
using lgrtest::bytes;
using lgrtest::run_program;
using lgrtest::run_result;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;

// The example set's list, line by line:
//   1 tree1 pict TL, 2 tree2 pict TR, 3 stone1 pict BR, 4 hole mask BL,
//   5 ground text NO, 6 grass text NO, 7 sky text NO, 8 options opti.
const list example_lines = {"tree1    pict 400 G TL", "tree2    pict 420 G TR", "stone1   pict 550 S BR",
                            "hole     mask BL",       "ground   text 800 U NO", "grass    text 750 U NO",
                            "sky      text 999 U NO", "options  opti"};

// Joins the lines into a list file, each followed by CR LF, the last one too, so a list of n lines
// holds n line ends and no empty line behind them.
std::string list_of(const list& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Printed lines, with the carriage returns of a Windows build dropped.
list printed(const std::string& text) {
    // Splits the program's output into lines; the loop below then makes the comparison the same on
    // every platform.
    list found = lgrtest::lines(text);
    for (std::string& line : found) {
        // Only a single trailing CR is dropped. An empty line stays empty, so the blank lines some
        // programs print can still be compared.
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return found;
}

fs::path example_set(const scratch_dir& dir) {
    // Runs "lgr example set" in the scratch folder, which is to write the example set into its
    // "set" subfolder. EXPECT rather than ASSERT lets the calling test go on, and on failure the
    // program's standard error is shown.
    const run_result made = run_program("lgr", dir.path(), {"example", "set"});
    EXPECT_EQ(made.status, 0) << made.err;
    return dir / "set";
}

void write(const fs::path& path, const bytes& content) { lgrtest::write_file(path, content); }
// The text overload copies the characters byte for byte, so list files keep their CR LF and any
// bytes above 127 unchanged.
void write(const fs::path& path, const std::string& content) { write(path, bytes(content.begin(), content.end())); }

// head is taken by value, so the caller's bytes are left untouched and the joined copy is
// returned.
bytes with(bytes head, const bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A 24-bit TGA file of w x h grey pixels, as run-length rows of full packets.
bytes run_length_tga(int w, int h) {
    // The first argument is the TGA image type (the messages below name types 1, 3 and 11). Type
    // 10 is the run-length true-colour form, so every row below is written as packets.
    bytes file = mergertest::tga_header(10, w, h, 24, 0x20);
    for (int y = 0; y < h; ++y) {
        // Each row is split into packets of at most 128 pixels. A row 28673 pixels wide gives 224
        // packets of 128 and one of 1, so 225 packets of 4 bytes, 900 bytes per row. The 1 x 32768
        // picture gets one 4-byte packet per row.
        for (int x = 0; x < w; x += 128) {
            const int count = std::min(128, w - x);
            // By the TGA format, the high bit marks a run-length packet and the low seven bits
            // hold the count minus one, so 128 pixels give 0xFF. The three colour bytes are one
            // grey pixel that the packet repeats.
            file.insert(file.end(), {static_cast<unsigned char>(0x80 | (count - 1)), 90, 90, 90});
        }
    }
    return file;
}

// The last line of lgr check: the errors and warnings counted.
std::string summary(const list& problems) {
    int errors = 0;
    // Every line holding ": error: " counts as an error and every other line as a warning. One
    // error line and two warning lines give "1 error, 2 warnings: the set cannot be built". An
    // empty list gives "0 errors, 0 warnings: the set can be built".
    for (const std::string& line : problems) errors += line.find(": error: ") != std::string::npos;
    const int warnings = static_cast<int>(problems.size()) - errors;
    return std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
           (warnings == 1 ? " warning" : " warnings") +
           (errors ? ": the set cannot be built" : ": the set can be built");
}

// lgr check in the set's folder prints exactly these problems and the
// summary, on standard output; the status says whether an error was among
// them.
void expect_check(const fs::path& set, const list& problems) {
    // Runs with the set's folder as working folder, so file names are printed bare, unlike the
    // in_set names in prints_every_fault_of_a_set_at_once.
    const run_result r = run_program("lgr", set, {"check"});
    list expected = problems;
    expected.push_back(summary(problems));
    EXPECT_EQ(printed(r.out), expected);
    EXPECT_EQ(r.err, "");
    // The status must be 1 exactly when the summary says the set cannot be built, that is when at
    // least one problem is an error. Warnings alone must give 0.
    EXPECT_EQ(r.status, summary(problems).find("cannot") != std::string::npos ? 1 : 0);
}

TEST(check, passes_the_example_set) {
    scratch_dir dir;
    // The freshly made example set must pass with no problems, which every broken_sets case relies
    // on as its baseline.
    expect_check(example_set(dir), {});
}

// One parameter case: what is used as the test's name, spoil makes one change to a freshly made
// example set, and problems are the expected lines without the summary, which expect_check adds.
struct broken_set {
    const char* what;
    std::function<void(const fs::path& set)> spoil;
    list problems;  // what lgr check prints, in order
};

// GoogleTest calls PrintTo to show a parameter in failure messages. Printing only what keeps those
// messages readable, where a default print would dump the struct's bytes.
void PrintTo(const broken_set& c, std::ostream* out) { *out << c.what; }

class check_one_fault : public ::testing::TestWithParam<broken_set> {};

TEST_P(check_one_fault, prints_its_line) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // spoil runs only after the example set is made, so each case differs from a set that passes
    // by this one change.
    GetParam().spoil(set);
    expect_check(set, GetParam().problems);
}

const std::string listed_1 = " (line 1 of pictures.lst lists it)";
const std::string listed_3 = " (line 3 of pictures.lst lists it)";
const std::string required = " (one of the 25 pictures every set holds)";
const std::string true_colour = ": save it as a true-colour TGA file of 24 or 32 bits";
const std::string as_a_mask = " (line 4 of pictures.lst lists it as a mask, whose PCX file is packed as it is)";
const std::string pcx_form =
    ": save it as lgrcut writes PCX files: version 5, run-length, 8 bits per pixel in one plane, a 256-colour "
    "palette at the end";

// The example list with one line changed (numbered from 1), or with lines
// added behind it.
std::function<void(const fs::path&)> list_with(int line, const std::string& text) {
    return [=](const fs::path& set) {
        list lines = example_lines;
        lines[static_cast<std::size_t>(line - 1)] = text;
        write(set / "pictures.lst", list_of(lines));
    };
}
std::function<void(const fs::path&)> list_plus(const std::string& line) {
    return [=](const fs::path& set) { write(set / "pictures.lst", list_of(example_lines) + line + "\r\n"); };
}

std::function<void(const fs::path&)> file(const std::string& name, const bytes& content) {
    return [=](const fs::path& set) { write(set / name, content); };
}

std::function<void(const fs::path&)> removed(const std::string& name) {
    // Removing a file the set holds makes the check report it missing. The expected text shows
    // whether it is a required, listed or mask file.
    return [=](const fs::path& set) { fs::remove(set / name); };
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// The mask's file, 2 x 1 pixels, with a header field changed.
std::function<void(const fs::path&)> mask_with(void (*change)(pcxtest::pcx_header&)) {
    return [=](const fs::path& set) {
        // A valid 2 x 1 mask is built, with pixel bytes 1 and 2 and the test palette. change
        // alters one header field before writing, so only that field can be the fault.
        pcxtest::pcx_header header = pcxtest::header_for(2, 1);
        change(header);
        write(set / "hole.pcx", pcxtest::pcx_file(header, {1, 2}, pcxtest::test_palette()));
    };
}

const bytes png_start = text("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01");

// Each entry spoils one thing and lists the lines the check must print, in order. An empty list
// means the change is harmless. Case names become test names, so each must be unique and hold only
// letters, digits and underscores.
const broken_set broken_sets[] = {
    // ---- the pictures' TGA files ----
    {"png_named_tga", file("tree1.tga", png_start),
     {"tree1.tga:0: error: a PNG file, not a TGA file: rename it to tree1.png, which lgr build converts, or "
      "convert it to a true-colour TGA file" + listed_1}},
    {"png_named_tga_beside_its_png",
     [](const fs::path& set) {
         // With both files present the TGA wins and the PNG is reported as not read. Compare
         // png_named_tga: the error here drops the advice to rename the file to tree1.png, since
         // that name is taken.
         write(set / "tree1.tga", png_start);
         write(set / "tree1.png", png_start);
     },
     {"tree1.png:0: warning: not read, since tree1.tga is there and lgr did not make it: remove tree1.tga to build "
      "from this file" + listed_1,
      "tree1.tga:0: error: a PNG file, not a TGA file: convert it to a true-colour TGA file" + listed_1}},
    {"jpeg_named_tga", file("Q1BODY.tga", text("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0")),
     {"Q1BODY.tga:0: error: a JPEG file, not a TGA file: convert it to a true-colour TGA file" + required}},
    {"gif_named_tga", file("stone1.tga", text("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff!")),
     {"stone1.tga:0: error: a GIF file, not a TGA file: convert it to a true-colour TGA file" + listed_3}},
    {"bmp_named_tga", file("QFLAG.tga", text("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0")),
     {"QFLAG.tga:0: error: a BMP file, not a TGA file: convert it to a true-colour TGA file" + required}},
    {"grey_tga", file("Q1LEG.tga", with(mergertest::tga_header(3, 2, 2, 8, 0x20), {1, 2, 3, 4})),
     {"Q1LEG.tga:0: error: a grey TGA file (image type 3), which lgrjoin refuses" + true_colour + required}},
    {"colour_mapped_tga", file("tree1.tga", with(mergertest::tga_header(1, 1, 1, 8, 0x20), {0})),
     {"tree1.tga:0: error: a colour-mapped TGA file (image type 1), which lgrjoin refuses" + true_colour + listed_1}},
    {"run_length_grey_tga", file("tree1.tga", mergertest::tga_header(11, 1, 1, 8, 0x20)),
     {"tree1.tga:0: error: a run-length grey TGA file (image type 11), which lgrjoin refuses" + true_colour +
      listed_1}},
    {"8_bit_tga", file("tree1.tga", with(mergertest::tga_header(2, 1, 1, 8, 0x20), {7})),
     {"tree1.tga:0: error: a TGA file of 8 bits per pixel, which lgrjoin refuses" + true_colour + listed_1}},
    {"1_bit_tga", file("tree1.tga", with(mergertest::tga_header(2, 8, 1, 1, 0x20), {0xA5})),
     {"tree1.tga:0: error: a TGA file of 1 bit per pixel, which lgrjoin refuses" + true_colour + listed_1}},
    {"text_named_tga", file("tree1.tga", text("hello, this is no picture at all\n")),
     {"tree1.tga:0: error: not a TGA file, nor of a format the check knows" + true_colour + listed_1}},
    {"tga_of_10_bytes", file("tree1.tga", bytes(10, 0)),
     {"tree1.tga:0: error: 10 bytes long, too short for a TGA file, whose header alone is 18 bytes" + true_colour +
      listed_1}},
    {"tga_cut_short", file("tree1.tga", with(mergertest::tga_header(2, 2, 2, 24, 0x20), bytes(11, 0))),
     {"tree1.tga:0: error: the file ends inside its pixels: it is cut short; save it again" + listed_1}},
    {"packet_past_the_row", file("tree1.tga", with(mergertest::tga_header(10, 2, 2, 24, 0x20), {0x82, 1, 2, 3})),
     {"tree1.tga:0: error: a run-length packet runs past the end of a row, which lgrjoin refuses: save the file "
      "again" +
      listed_1}},
    {"picture_of_no_pixels", file("tree1.tga", mergertest::tga_header(2, 0, 5, 24, 0x20)),
     {"tree1.tga:0: error: 0 x 5 pixels: a picture needs at least one pixel; save it again" + listed_1}},
    {"wider_than_lgrjoin_takes", file("tree1.tga", run_length_tga(28673, 1)),
     {"tree1.tga:0: error: 28673 x 1 pixels: lgrjoin takes pictures at most 28672 pixels wide; make it narrower" +
      listed_1}},
    {"higher_than_lgrcut_takes", file("tree1.tga", run_length_tga(1, 32768)),
     {"tree1.tga:0: error: 1 x 32768 pixels: lgrcut cuts pictures at most 32767 pixels high; make it lower" +
      listed_1}},
    {"transparency_in_the_alpha_channel",
     file("stone1.tga", with(mergertest::tga_header(2, 2, 1, 32, 0x20), {0, 0, 0, 0, 9, 9, 9, 255})),
     {"stone1.tga:0: warning: its alpha channel holds transparency (alpha 0 to 255), which the chain ignores: paint "
      "the transparent parts in the colour of its BR corner and save it without alpha" +
      listed_3}},
    {"missing_required_picture", removed("Q2BODY.tga"),
     {"Q2BODY.tga:0: error: missing: put Q2BODY.tga or Q2BODY.png in the folder" + required}},
    {"missing_listed_picture", removed("stone1.tga"),
     {"stone1.tga:0: error: missing: put stone1.tga or stone1.png in the folder or remove the row" + listed_3}},
    {"picture_is_a_directory",
     [](const fs::path& set) {
         // The file is removed first, because create_directory does not replace an existing file,
         // and a directory takes the picture's name.
         fs::remove(set / "tree1.tga");
         fs::create_directory(set / "tree1.tga");
     },
     {"tree1.tga:0: error: a directory, not a file: the picture's TGA file must be a file lgrjoin can read" +
      listed_1}},
    // ---- pictures.lst ----
    {"list_missing", removed("pictures.lst"),
     {"pictures.lst:0: error: missing: the list of the set's pictures; write one (an empty file lists none but the "
      "25 every set holds)"}},
    {"list_is_a_directory",
     [](const fs::path& set) {
         // As for tree1.tga: the list file is removed so a directory can take its name.
         fs::remove(set / "pictures.lst");
         fs::create_directory(set / "pictures.lst");
     },
     {"pictures.lst:0: error: a directory, not a file: the list of the set's pictures must be a file that can be "
      "read"}},
    {"utf8_byte_order_mark",
     [](const fs::path& set) { write(set / "pictures.lst", "\xEF\xBB\xBF" + list_of(example_lines)); },
     {"pictures.lst:1: error: the list starts with a UTF-8 byte-order mark (bytes EF BB BF), which the programs read "
      "as part of the first name: save it without one (as ANSI, or UTF-8 without BOM)"}},
    {"utf16_text", file("pictures.lst", text(std::string("\xFF\xFEt\0r\0e\0e\0""1\0 \0o\0p\0t\0i\0\r\0\n\0", 24))),
     {"pictures.lst:1: error: the list is UTF-16 text, which the programs cannot read: save it as ANSI, ASCII or "
      "UTF-8 without a byte-order mark"}},
    {"empty_line_in_the_middle",
     [](const fs::path& set) {
         list lines = example_lines;
         lines.insert(lines.begin() + 3, " \t");
         write(set / "pictures.lst", list_of(lines));
     },
     {"pictures.lst:4: warning: this empty line ends the list: the 5 rows after it are left out of the package; "
      "remove the line to keep them"}},
    {"empty_lines_at_the_end", list_plus("\r\n"), {}},
    {"pict_row_without_transparency", list_with(2, "tree2 pict 420 G NO"),
     {"pictures.lst:2: error: tree2 is a pict row with transparency NO, which lgrpack refuses: a pict picture must be "
      "transparent; write TL, TR, BL, BR or T0, or make it a text row"}},
    {"name_listed_twice", list_plus("tree1 pict 300 S BL"),
     {"pictures.lst:9: warning: tree1 is listed again (first on line 1): the package holds it twice; remove one of "
      "the rows"}},
    {"required_picture_listed", list_plus("QFLAG text 10 U"),
     {"pictures.lst:9: warning: QFLAG is one of the 25 pictures every package holds first: this row packs it a "
      "second time; remove the row"}},
    {"names_differing_in_case_only", list_plus("TREE1 pict 300 G"),
     {"pictures.lst:9: warning: TREE1 and tree1 (line 1) differ only in case: on Windows they name one file; rename "
      "one"}},
    // ---- the mask's PCX file ----
    {"mask_missing", removed("hole.pcx"), {"hole.pcx:0: error: missing: put hole.pcx in the folder" + as_a_mask}},
    {"mask_is_a_png", file("hole.pcx", png_start),
     {"hole.pcx:0: error: a PNG file, not a PCX file" + pcx_form + as_a_mask}},
    {"mask_of_0_bytes", file("hole.pcx", bytes{}),
     {"hole.pcx:0: error: 0 bytes, which lgrpack refuses" + pcx_form + as_a_mask}},
    {"mask_longer_than_lgrpack_takes", file("hole.pcx", bytes(2000001, 0)),
     {"hole.pcx:0: error: longer than 2000000 bytes, which lgrpack refuses: make the mask smaller or simpler" +
      as_a_mask}},
    {"mask_of_version_3", mask_with([](pcxtest::pcx_header& header) { header.version = 3; }),
     {"hole.pcx:0: error: a PCX file of version 3" + pcx_form + as_a_mask}},
    {"mask_of_3_planes", mask_with([](pcxtest::pcx_header& header) { header.planes = 3; }),
     {"hole.pcx:0: error: a PCX file of 3 planes" + pcx_form + as_a_mask}},
    {"mask_rows_cut_short",
     [](const fs::path& set) {
         const bytes whole = pcxtest::pcx_file(pcxtest::header_for(4, 3), {0xC4, 1}, pcxtest::test_palette());
         // Keeps the first 130 bytes of a valid 4 x 3 mask and appends a lone 0xC4, so the encoded
         // pixel rows stop before all three rows are complete.
         write(set / "hole.pcx", with(bytes(whole.begin(), whole.begin() + 130), {0xC4}));
     },
     {"hole.pcx:0: error: its pixel rows end early" + pcx_form + as_a_mask}},
    {"mask_without_palette",
     [](const fs::path& set) {
         bytes mask = pcxtest::pcx_picture(2, 2, {1, 2, 3, 4}, pcxtest::test_palette());
         // By the PCX format, a 256-colour palette is the last 768 bytes, preceded by one marker
         // byte. That marker is 769 bytes from the end, and zeroing it leaves the file without a
         // recognisable palette.
         mask[mask.size() - 769] = 0;
         write(set / "hole.pcx", mask);
     },
     {"hole.pcx:0: error: no 256-colour palette at its end" + pcx_form + as_a_mask}},
    // ---- the set as a whole ----
    {"temporary_file_of_an_interrupted_run", file("tmp.pcx.tmp-q7ZfA2", text("left")),
     {"tmp.pcx.tmp-q7ZfA2:0: warning: a temporary file that an interrupted run left behind: lgr build removes it, or "
      "delete it"}},
    {"more_pixels_than_the_strip_holds_in_one_picture", file("sky.tga", run_length_tga(28000, 4700)),
     {"sky.tga:0: error: 28000 x 4700 pixels: more than the 131067999 that fit the strip tmp.tga (at most 65535 rows "
      "of 2000); make it smaller (line 7 of pictures.lst lists it)"}},
    {"more_pixels_than_the_strip_holds", file("sky.tga", run_length_tga(28000, 4680)),
     {"pictures.lst:0: error: the pictures hold 131108784 pixels, more than the 131067999 that fit the strip tmp.tga "
      "(at most 65535 rows of 2000, padding behind the pictures included): those from sky (line 7) on do not fit; "
      "leave out pictures or make them smaller"}},
};

// The third argument names each instance after its case's what, so a failure reads as, for
// example, check/check_one_fault.prints_its_line/mask_of_3_planes.
INSTANTIATE_TEST_SUITE_P(check, check_one_fault, ::testing::ValuesIn(broken_sets),
                         [](const auto& info) { return std::string(info.param.what); });

// The limits the check names are the programs' own: lgrjoin refuses the
// strip, lgrcut the picture.
TEST(check, its_size_limits_are_those_of_the_programs) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // 28000 x 4700 = 131,600,000 pixels, above 131067999 in one picture. The broken_sets case of
    // 28000 x 4680 = 131,040,000 fits alone, and only the other pictures push the total to
    // 131108784.
    write(set / "sky.tga", run_length_tga(28000, 4700));
    // lgrjoin runs in the set's folder with no arguments. Its refusal must match the limit the
    // check names, and it exits with status 1.
    const run_result joined = run_program("lgrjoin", set);
    EXPECT_EQ(printed(joined.out),
              (list{"Too many pixels: TMP.TGA would be taller than 65535 rows!", "Press a key!", ""}));
    EXPECT_EQ(joined.status, 1);

    // 32768 rows is one above the 32767 that lgrcut cuts. tmp.pcx, a 2000 x 1 strip, is written so
    // that lgrcut has a strip to read and gets as far as checking the picture.
    write(set / "sky.tga", run_length_tga(1, 32768));
    write(set / "tmp.pcx", pcxtest::pcx_picture(2000, 1, bytes(2000, 1), pcxtest::test_palette()));
    const run_result cut = run_program("lgrcut", set);
    EXPECT_EQ(printed(cut.out), (list{"The picture is wider or taller than 32767 pixels:", "sky.tga", "Press a key!"}));
}

// A set of the required pictures and the given rows of 1 x 1 pictures,
// picture i of colour i.
void one_pixel_set(const fs::path& set, int rows, const std::string& type) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        const std::string name = "P" + std::to_string(i);
        text += name + " " + type + "\r\n";
        // Red takes i modulo 32 and green the next 5 bits, each times 8, so the 256 pictures all
        // differ. For example, i = 255 gives red 248 and green 56. Blue is always 200, stored
        // first in TGA's blue, green, red order.
        const auto r = static_cast<unsigned char>(i % 32 * 8), g = static_cast<unsigned char>(i / 32 % 32 * 8);
        // A 1 x 1 picture's corner is its only pixel, so with a TL row each picture's transparent
        // colour is its own colour.
        write(set / (name + ".tga"), with(mergertest::tga_header(2, 1, 1, 24, 0x20), {200, g, r}));
    }
    // The list replaces the example's, so the set holds these rows alone, written as LF-free CR LF
    // lines.
    write(set / "pictures.lst", text);
}

// lgr reduce gives every transparent colour an entry of its own and needs
// one more for the other colours: 255 keys are the most a set may have.
TEST(check, counts_the_transparent_colours_as_lgr_reduce_does) {
    // 255 distinct keys leave one palette entry for the other colours and must pass. 256 leave
    // none and must fail both in the check and in lgr reduce.
    for (int keys : {255, 256}) {
        SCOPED_TRACE(std::to_string(keys) + " keys");
        scratch_dir dir;
        const fs::path set = example_set(dir);
        one_pixel_set(set, keys, "pict 1 G TL");
        const list problems =
            keys == 255 ? list{}
                        : list{
                              "pictures.lst:0: error: the pictures name 256 different transparent colours (their TL, "
                              "TR, BL or BR corners, black for T0): each takes a palette entry of its own, and the "
                              "other colours need at least one more of the 256; give pictures the same transparent "
                              "colour"};
        expect_check(set, problems);
        // lgrjoin must accept both sets, so the limit at 256 keys comes from lgr reduce alone, and
        // the check's count is compared with that program's verdict.
        ASSERT_EQ(run_program("lgrjoin", set).status, 0);
        const run_result reduced = run_program("lgr", set, {"reduce"});
        EXPECT_EQ(reduced.status, keys == 255 ? 0 : 1) << reduced.err;
    }
}

// With the 25 pictures every set holds, the rows must stay below 3000.
TEST(check, names_the_first_row_too_many) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    // 2975 rows plus the 25 pictures every set holds make 3000, which is not below 3000. The error
    // therefore points at row 2975, the first one too many, and lgrjoin must refuse the same list.
    one_pixel_set(set, 2975, "opti");
    expect_check(set, {"pictures.lst:2975: error: the list holds 2975 rows: with the 25 pictures every set holds they "
                       "must stay below 3000, or the programs stop; leave out rows from here on"});
    EXPECT_EQ(printed(run_program("lgrjoin", set).out)[0], "Too many pcx files in PICTURES.LST file!");

    // The reader itself stops at a 3000th row.
    one_pixel_set(set, 3000, "opti");
    // With 3000 rows both limits are hit. The first error still names row 2975, and the second
    // names row 3000, where reading the list stops.
    expect_check(set, {"pictures.lst:2975: error: the list holds 3000 rows: with the 25 pictures every set holds they "
                       "must stay below 3000, or the programs stop; leave out rows from here on",
                       "pictures.lst:3000: error: the list goes on past 2999 rows, and the programs stop at its "
                       "3000th: leave out rows"});
    EXPECT_EQ(printed(run_program("lgrjoin", set).out)[0], "Too many lines in file:");
}

// The example set with tree1 (a TL row) drawn as a PNG file of 3 x 2
// pixels, its top-left corner transparent, in place of its TGA file.
pngfix::png_picture tree_as_png(const fs::path& set) {
    fs::remove(set / "tree1.tga");
    // An 8-bit RGBA picture of 3 x 2 pixels, its samples given in the loop below.
    pngfix::png_picture tree{pngfix::rgba, 8, false, 3, 2, {}, {}, {}, {}};
    // Six pixels of one opaque colour, four samples each, so samples[3] is the alpha of the
    // top-left pixel.
    for (int i = 0; i < 6; ++i) tree.samples.insert(tree.samples.end(), {200, 100, 50, 255});
    tree.samples[3] = 0;  // the top-left corner, which TL makes the key: transparent
    write(set / "tree1.png", pngfix::png_file(tree));
    return tree;
}

// A picture drawn as NAME.png is converted in memory as lgr build converts
// it: what converting says, and the TGA file it gives, are checked; nothing
// is written.
TEST(check, converts_a_picture_drawn_as_png_in_memory) {
    // The example set with tree1 as a PNG file whose top-left corner is transparent, which the TL
    // row makes the key.
    scratch_dir dir;
    const fs::path set = example_set(dir);
    pngfix::png_picture tree = tree_as_png(set);
    expect_check(set, {});
    // The check converts only in memory. Neither a tree1.tga nor an lgr-made.txt may appear
    // afterwards.
    EXPECT_FALSE(fs::exists(set / "tree1.tga"));
    EXPECT_FALSE(fs::exists(set / "lgr-made.txt"));

    // Alpha 255 makes the top-left corner opaque, so the TL key names a colour that is not
    // transparent in the picture.
    tree.samples[3] = 255;
    write(set / "tree1.png", pngfix::png_file(tree));
    expect_check(set, {"tree1.png:0: error: its top-left corner pixel is not transparent, but TL in pictures.lst "
                       "makes it the key: none of its corners is transparent; give it an alpha below half, or name "
                       "a transparent corner" +
                       listed_1});

    // 28673 x 1 transparent pixels, one above lgrjoin's 28672 limit. The width limit must apply to
    // the converted PNG just as to a TGA file.
    pngfix::png_picture wide{pngfix::rgba, 8, false, 28673, 1, std::vector<std::uint16_t>(4 * 28673, 0), {}, {}, {}};
    write(set / "tree1.png", pngfix::png_file(wide));
    expect_check(set, {"tree1.png:0: error: 28673 x 1 pixels: lgrjoin takes pictures at most 28672 pixels wide; "
                       "make it narrower" +
                       listed_1});
}

// Names a file as lgr check prints it when run in the scratch folder with "set" as its argument,
// rather than in the set's own folder.
std::string in_set(const std::string& name) { return lgrtest::shown_path("set", name); }

// Every fault of a set at once, each on its line: the list's by line, then
// the pictures' files in the order the programs visit them, DIR before
// every file name.
TEST(check, prints_every_fault_of_a_set_at_once) {
    scratch_dir dir;
    const fs::path set = example_set(dir);
    write(set / "pictures.lst", std::string("\xEF\xBB\xBF") +
                                    "tree1 pict 400 G NO\r\n"
                                    "tree2.tga pict 420 G TR\r\n"
                                    "stone/1 pict 550 S BR\r\n"
                                    "hole     mask 500 G\r\n"
                                    "groundwork text 800 U NO\r\n"
                                    "grass\r\n"
                                    "sky textile 999 U NO\r\n"
                                    "options opti\r\n"
                                    "extra pict\r\n"
                                    "extra2 pict many G\r\n"
                                    "extra3 pict 1000 G\r\n"
                                    "extra4 pict 1\r\n"
                                    "extra5 pict 1 F\r\n"
                                    "extra6 pict 1 G TO\r\n"
                                    "tree1 text 5 S\r\n"
                                    "Q2BODY opti\r\n"
                                    "\r\n"
                                    "sky text 999 U NO\r\n");
    // Two required pictures are removed and options.tga is made a PNG file, so picture faults
    // follow the list's faults.
    fs::remove(set / "Q1BODY.tga");
    fs::remove(set / "QFRAME.tga");
    write(set / "options.tga", png_start);
    // Runs from the scratch folder with the set's folder as argument, so every printed name
    // carries the folder, as in_set builds it.
    const run_result r = run_program("lgr", dir.path(), {"check", "set"});
    const list expected = {
        in_set("pictures.lst") +
            ":1: error: the list starts with a UTF-8 byte-order mark (bytes EF BB BF), which the programs "
            "read as part of the first name: save it without one (as ANSI, or UTF-8 without BOM)",
        in_set("pictures.lst") +
            ":1: error: tree1 is a pict row with transparency NO, which lgrpack refuses: a pict picture "
            "must be transparent; write TL, TR, BL, BR or T0, or make it a text row",
        in_set("pictures.lst") +
            ":2: error: the name in \"tree2.tga pict 420 G TR\" holds a '.': write the name without an "
            "ending (SKY, not SKY.tga)",
        in_set("pictures.lst") +
            ":3: error: the name in \"stone/1 pict 550 S BR\" holds '/', '\\' or ':': write the "
            "picture's name alone, no folder",
        in_set("pictures.lst") +
            ":4: error: the transparency in \"hole     mask 500 G\" is none of TL, TR, BL, BR, NO, T0 (T "
            "and zero): write one of them, or none for TL",
        in_set("pictures.lst") +
            ":5: error: the name in \"groundwork text 800 U NO\" is longer than 8 characters: shorten it "
            "(and its files' names)",
        in_set("pictures.lst") + ":6: error: \"grass\" has no type: add pict, text, mask or opti after the name",
        in_set("pictures.lst") +
            ":7: error: \"sky textile 999 U NO\" has no type pict, text, mask or opti after the name: "
            "write one of them",
        in_set("pictures.lst") + ":9: error: \"extra pict\" has no distance: add a number 0 to 999 after the type",
        in_set("pictures.lst") + ":10: error: the distance \"many\" is no number: write a number 0 to 999",
        in_set("pictures.lst") + ":11: error: the distance \"1000\" is outside 0 to 999: write a number 0 to 999",
        in_set("pictures.lst") +
            ":12: error: \"extra4 pict 1\" has no cutting: add G (ground), S (sky) or U (uncut) after "
            "the distance",
        in_set("pictures.lst") +
            ":13: error: the cutting in \"extra5 pict 1 F\" starts with neither G, S nor U: write G "
            "(ground), S (sky) or U (uncut)",
        in_set("pictures.lst") +
            ":14: error: the transparency in \"extra6 pict 1 G TO\" is none of TL, TR, BL, BR, NO, T0 (T "
            "and zero): write one of them, or none for TL",
        in_set("pictures.lst") +
            ":15: warning: tree1 is listed again (first on line 1): the package holds it twice; remove "
            "one of the rows",
        in_set("pictures.lst") +
            ":16: warning: Q2BODY is one of the 25 pictures every package holds first: this row packs it "
            "a second time; remove the row",
        in_set("pictures.lst") +
            ":17: warning: this empty line ends the list: the row after it is left out of the package; "
            "remove the line to keep it",
        in_set("Q1BODY.tga") + ":0: error: missing: put Q1BODY.tga or Q1BODY.png in the folder" + required,
        in_set("QFRAME.tga") + ":0: error: missing: put QFRAME.tga or QFRAME.png in the folder" + required,
        in_set("options.tga") +
            ":0: error: a PNG file, not a TGA file: rename it to options.png, which lgr build converts, or "
            "convert it to a true-colour TGA file (line 8 of pictures.lst lists it)",
        "17 errors, 3 warnings: the set cannot be built"};
    // The whole output must match line for line, so both the order (list by line, then picture
    // files) and the summary's counts are checked.
    EXPECT_EQ(printed(r.out), expected);
    // Any error makes the status 1, whatever the number of warnings.
    EXPECT_EQ(r.status, 1);
}

}  // namespace
