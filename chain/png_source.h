// Pictures drawn as PNG files. The chain reads a picture from NAME.tga, or,
// when there is none, from NAME.png (names matched as for TGA files: the
// exact name, else one that differs only in case), converted in memory into
// the pixel words a TGA file would give. Nothing is written for it.
//
// Converting: the PNG's pixels (every form, see png.h) become pixel words
// (tga.h). A pixel is transparent when its alpha is below half (below 128
// of 255). What the transparent pixels become depends on the rows that name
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
// alpha.
//
// Folders built by earlier versions of lgr hold the TGA files those made of
// PNG files, listed in "lgr-made.txt", one line a file:
//
//   NAME.tga NAME.png SOURCE:TGA [SOURCE:TGA]
//
// SOURCE was the fingerprint of what it was made from, TGA that of the
// file's bytes (64-bit FNV-1a, 16 hex digits each). A NAME.tga whose bytes
// match a TGA of its line is such a file, unchanged since it was made; one
// that matches none was changed by the user since, and is the user's.
//
// Masks never pass through the strip: their NAME.pcx is packed as it is.
// Their NAME.png is not read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "picture_limits.h"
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
// names it. Rows whose names find the same file are one picture: names that
// differ only in case, where the folder holds one file for them.
struct strip_source {
    std::string name;  // as first met in the visiting order
    png_rule rule;
    std::string role;  // for messages: "NO in pictures.lst", "an opti row",
                       // "a picture every set holds"; empty when keyed
    std::vector<int> positions;  // in the visiting order, first one first
};

// The pictures of the list that pass through the strip (masks left out),
// in visiting order of their first row. key_of(name) says which file a name
// finds; rows of one key are one picture.
std::vector<strip_source> strip_sources(const piclist& list,
                                        const std::function<std::string(const char* name)>& key_of);

enum class conversion_status : std::uint8_t {
    ok,
    unreadable,     // the PNG decoder refused the file (png_status says why)
    corner_opaque,  // a corner that a keyed row names is not transparent
    no_key_colour,  // the opaque pixels use all 32768 colours
};

// What converting a PNG file gives.
struct png_conversion {
    conversion_status status = conversion_status::ok;
    png_status png = png_status::ok;  // unreadable: the decoder's status
    const char* reason = nullptr;     // unreadable: the decoder's words
    std::int32_t corner = 0;          // corner_opaque: its transparency code
    unsigned clear_corners = 0;       // keyed: the transparent corners (bits as png_rule's)

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint16_t> words;  // rows top first
    std::int32_t key = -1;             // keyed: the word of the transparent pixels
    std::int64_t transparent = 0;      // pixels with alpha below half
    std::int64_t moved_black = 0;      // T0: opaque pixels of the T0 black moved
};

// Converts the pixels of a PNG file by the rule; a picture over the limits
// is refused (png_status::too_large) before its pixels are decoded.
png_conversion convert_png(std::span<const unsigned char> file, const png_rule& rule, const picture_limits& limits);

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

// Writes it (an empty record removes the file). False when it cannot; errno
// tells why.
bool write_made_record(const std::filesystem::path& dir, const made_record& record);

// 64-bit FNV-1a of bytes, the fingerprint of the record.
std::uint64_t fingerprint(std::span<const unsigned char> bytes, std::uint64_t start = 0xCBF29CE484222325ull);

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

// Whether a NAME.tga is one an earlier lgr made and nobody changed since:
// its bytes match a fingerprint of its line in the record.
bool made_by_lgr(const made_record& record, const std::string& tga_name, std::span<const unsigned char> bytes);
