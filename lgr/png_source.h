// Pictures drawn as PNG files. The chain reads NAME.tga; a picture that has
// no NAME.tga but a NAME.png (names matched as for TGA files: the exact
// name, else one that differs only in case) is converted by lgr build,
// before its first step, into a NAME.tga beside it.
//
// Converting: the PNG's pixels (every form, see png.h) become TGA pixel
// words. A pixel is transparent when its alpha is below half (below 128 of
// 255). What the transparent pixels become depends on the rows that name
// the picture (all of them, the picture every set holds included):
//
//   TL, TR, BL, BR  keyed: the named corners must be transparent; every
//                   transparent pixel gets the key colour, the first colour
//                   of 5 bits a channel that no opaque pixel of the picture
//                   has, counting down from magenta (31, 0, 31 = word
//                   0x7C1F) and over from 0 to 0x7FFF. So every picture
//                   that does not itself use magenta has the key magenta,
//                   and the keys of the set share one palette entry.
//   T0              the key is the T0 black (word 0); an opaque pixel of
//                   that black (8-bit channels 0 to 7) becomes blue 1 (word
//                   1, 8-bit 0, 0, 8), the nearest colour that stays opaque.
//                   With corners as well, they must be transparent too.
//   NO, opti, the pictures every set holds: opaque. Each pixel is laid over
//                   black (each channel times alpha / 255); transparent
//                   pixels are counted for a warning.
//
// Opaque pixels of keyed and T0 pictures keep their colour whatever their
// alpha. The NAME.tga written is a 24-bit run-length TGA file, bottom row
// first, of the words (each 5-bit channel v stored as v << 3 | v >> 2).
//
// The record: lgr never replaces or removes a NAME.tga it did not make. It
// keeps "lgr-made.txt" in the set's folder, one line a file it made:
//
//   NAME.tga NAME.png SOURCE:TGA [SOURCE:TGA]
//
// SOURCE is the fingerprint of what it was made from (the PNG's bytes, the
// rule above, the converter's version), TGA that of the file's bytes (64-bit
// FNV-1a, 16 hex digits each). A NAME.tga whose bytes match a TGA of its
// line is lgr's; it is remade when its pair's SOURCE is not that of the PNG
// and the rule now. A NAME.tga without a line, or whose bytes match none of
// its line's (the user has edited it), is the user's: it is read as it is,
// never touched, and its NAME.png is not read. While a file is being
// remade its line holds the old pair and the new one, so that an
// interrupted build leaves no file of lgr's that it takes for the user's.
// A made NAME.tga whose PNG has gone stays where it is and is read like
// any TGA file.
//
// Masks never pass through the strip: lgrpack packs their NAME.pcx as it
// is. Their NAME.png is not read; a mask that has one and no NAME.pcx is
// named in a warning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "piclist.h"
#include "png.h"

// What a picture's PNG must give: the corners its keyed rows name, whether a
// row is T0. Neither: the picture is opaque.
struct png_rule {
    unsigned corners = 0;  // bit (transparency - TL): TL 1, TR 2, BL 4, BR 8
    bool t0 = false;

    bool keyed() const { return corners != 0 || t0; }
    void add(std::int32_t transparency);
    // "T0", "TL", "TL BR", "T0 TR" or "NO", in that order.
    std::string text() const;
};

// A picture that passes through the strip, with the rule of every row that
// names it (names that differ only in case are one picture).
struct strip_source {
    std::string name;  // as first met in the visiting order
    png_rule rule;
    std::string role;  // for messages: "NO in pictures.lst", "an opti row",
                       // "a picture every set holds"; empty when keyed
};

// The pictures of the list that pass through the strip (masks left out),
// in visiting order.
std::vector<strip_source> strip_sources(const piclist& list);

enum class conversion_status : std::uint8_t {
    ok,
    unreadable,     // the PNG decoder refused the file (png_status says why)
    corner_opaque,  // a corner that a keyed row names is not transparent
    no_key_colour,  // the opaque pixels use all 32768 colours
    empty,          // the file has no bytes
};

// What converting a PNG file gives.
struct png_conversion {
    conversion_status status = conversion_status::ok;
    png_status png = png_status::ok;  // unreadable: the decoder's status
    const char* reason = nullptr;     // unreadable: the decoder's words
    std::int32_t corner = 0;          // corner_opaque: its transparency code

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint16_t> words;  // rows top first
    std::int32_t key = -1;             // keyed: the word of the transparent pixels
    std::int64_t transparent = 0;      // pixels with alpha below half
    std::int64_t moved_black = 0;      // T0: opaque pixels of the T0 black moved
};

// The largest picture a PNG may hold: what the strip can take, 2000 x 65533
// pixels.
constexpr std::int64_t png_source_pixel_limit = std::int64_t{2000} * (65535 - 2);

// Converts the pixels of a PNG file by the rule.
png_conversion convert_png(std::span<const unsigned char> file, const png_rule& rule);

// The message for a conversion that failed, naming the file:
// "SKY.png: its top-left corner (TL) is not transparent: ...".
std::string conversion_problem(const png_conversion& conversion, const std::string& png_name);

// The warnings of a conversion that went through (none, one or two lines,
// without the "lgr: warning: " before them).
std::vector<std::string> conversion_warnings(const png_conversion& conversion, const strip_source& picture,
                                             const std::string& png_name);

// The record's name in the set's folder.
constexpr const char* made_record_name = "lgr-made.txt";

// One line of the record.
struct made_file {
    std::string file;    // NAME.tga as written
    std::string source;  // NAME.png as found
    struct pair {
        std::uint64_t source;
        std::uint64_t made;
    };
    std::vector<pair> pairs;
};

struct made_record {
    std::vector<made_file> files;

    // The line of a file name (compared without regard to case); null when
    // there is none.
    made_file* find(const std::string& file);
    const made_file* find(const std::string& file) const;
    void drop(const std::string& file);
};

// Reads the record of dir; an empty record when there is none. Lines that
// are not of the form above are left out (their files count as the user's).
made_record read_made_record(const std::filesystem::path& dir);

// Writes it (an empty record removes the file). False when it cannot.
bool write_made_record(const std::filesystem::path& dir, const made_record& record);

// 64-bit FNV-1a of bytes, the fingerprint of the record.
std::uint64_t fingerprint(std::span<const unsigned char> bytes, std::uint64_t start = 0xCBF29CE484222325ull);

// Which file a picture is read from and what lgr build does about it.
enum class source_state : std::uint8_t {
    missing,       // neither NAME.tga nor NAME.png
    unreadable,    // a NAME.tga or NAME.png that cannot be read (problem says why)
    tga,           // a NAME.tga of the user's, no NAME.png
    tga_over_png,  // a NAME.tga of the user's, and a NAME.png that is not read
    edited,        // a NAME.tga lgr made that was changed since: now the user's
    made,          // a NAME.tga lgr made; no NAME.png any more
    up_to_date,    // a NAME.tga lgr made from the NAME.png as it is now
    to_make,       // a NAME.png without a NAME.tga: converted
    to_remake,     // a NAME.tga lgr made from an older NAME.png or rule
};

struct picture_source {
    source_state state = source_state::missing;
    std::filesystem::path tga;  // the NAME.tga found, or the one to write
    std::filesystem::path png;  // the NAME.png found, or empty
    std::filesystem::path failed;  // unreadable: the file that cannot be read
    std::string problem;           // unreadable: why ("Permission denied")
    std::uint64_t source = 0;   // a PNG read: the fingerprint of what it is made from
    // to_make and to_remake: what converting gives (check its status).
    png_conversion conversion;
    std::vector<unsigned char> tga_bytes;  // converted: the file to write
};

// The entries of a folder, listed once, for looking up the files of many
// pictures the way platform::find_name looks up one: the exact name when it
// exists, else the first entry whose name matches without regard to case.
class folder_names {
public:
    explicit folder_names(const std::filesystem::path& dir);
    // The entry a file goes by; empty when there is none.
    std::filesystem::path find(const std::string& file) const;

private:
    std::filesystem::path dir_;
    std::map<std::string, std::string> by_lower_case_;
};

// The source of one picture of the set in dir, and, when its NAME.png is
// to be converted, the conversion and the TGA file it gives. Reads files,
// writes none and never ends the process; lgr build asks it for every
// picture of strip_sources(list) with read_made_record(dir), and so can a
// checker.
picture_source examine_source(const std::filesystem::path& dir, const strip_source& picture,
                              const made_record& record);
// The same with the folder's names listed already, for a pass over many
// pictures.
picture_source examine_source(const std::filesystem::path& dir, const strip_source& picture,
                              const made_record& record, const folder_names& names);

// What bring_up_to_date did, for the build's summary.
struct png_summary {
    int converted = 0;
    int up_to_date = 0;
};

// lgr build's step before the chain: examines every picture of the list,
// converts the PNG files that need it, writes their NAME.tga and keeps the
// record. Its warnings (conversion_warnings, PNG files left unread, masks'
// PNG files) are lgr check's to show, which lgr build runs first. A
// conversion that fails, or a file that cannot be written, ends the process
// with its message (status 1); the files converted before it stay, recorded.
png_summary bring_up_to_date(const std::filesystem::path& dir, const piclist& list);

// The files lgr build may write here (for the leftovers of interrupted
// runs): NAME.tga of every picture that passes through the strip, and the
// record.
std::vector<std::string> png_outputs(const piclist& list);
