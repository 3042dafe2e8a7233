// Writes the seed files of the fuzz corpora: small valid files of every form
// the readers know, and broken ones that stop them at each of their checks.
//
//   fuzz_make_seeds <corpus directory>
//
// writes <corpus directory>/<target>/seed-<what>. The fuzzer adds its own
// finds beside them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "package_writer.h"
#include "piclist.h"
#include "png.h"
#include "png_fixture.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// main sets this once from its argument before any seeds are made; every seed file goes somewhere
// beneath it.
fs::path corpus;

// Each target gets its own directory, created when missing. Files are named seed-<what> and
// truncated, so a rerun overwrites them.
void seed(const char* target, const std::string& what, const bytes& content) {
    const fs::path dir = corpus / target;
    fs::create_directories(dir);
    std::ofstream out(dir / ("seed-" + what), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

void seed_text(const char* target, const std::string& what, const std::string& text) {
    seed(target, what, bytes(text.begin(), text.end()));
}

// The low byte goes first, as TGA headers store it.
void le16(bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Keeps the first keep bytes, which ends a valid file in the middle of a structure.
bytes cut(bytes content, std::size_t keep) {
    content.resize(keep);
    return content;
}

void piclist_seeds() {
    const char* t = "piclist";
    // Each piclist seed is aimed at one case of the list reader that its name points to.
    seed_text(t, "empty", "");
    seed_text(t, "every-kind",
              "SKY1 pict 500 G TL\r\nINFO1 opti 5 X ZZ\nHOLE1 mask BR\nwords text 0 s NO\n"
              "Q1BODY PICT 999 u t0\nB2 text 12abc Sxyz tr\nC3 mask\nD4 pict 0 g bl\n");
    seed_text(t, "spacing", "  SKY\tpict \t 10\t\tG   TL   extra words\n\nAFTER pict 1 G\n");
    // "\x1a" is closed before C because a hex escape takes every hex digit that follows, and C is
    // one. The same holds for B below.
    seed_text(t, "dos-text", "A pict 1 G\r\n\r\rB mask\r\n\x1a" "C opti\n");
    seed_text(t, "ctrl-z-inside", "A pict 1 G\x1a" "B opti\n\x1a" "C opti\n");
    // 198 spaces plus "A opti" make a line of exactly 204 characters. The next seed makes one of 7
    // + 250 = 257.
    seed_text(t, "line-of-204", std::string(198, ' ') + "A opti\nB opti\n");
    seed_text(t, "line-over-204", "A opti " + std::string(250, 'x') + "\nB opti\n");
    seed_text(t, "no-line-end", "A pict 7 S BR");
    seed_text(t, "extension", "OK opti\nGRASS.PCX text 500 G\n");
    seed_text(t, "path-separator", "a/b opti\n");
    seed_text(t, "long-name", "NINECHARS pict 1 G\n");
    seed_text(t, "no-type", "LONELY\n");
    seed_text(t, "bad-type", "A picture 1 G\n");
    seed_text(t, "no-distance", "A pict\n");
    seed_text(t, "bad-distance", "A pict abc G\n");
    seed_text(t, "distance-range", "A pict -1 G\nB pict 1000 G\n");
    seed_text(t, "no-cutting", "A text 5\n");
    seed_text(t, "bad-cutting", "A pict 10 F\n");
    seed_text(t, "bad-transparency", "A pict 10 G TO\n");
    seed_text(t, "mask-with-distance", "HOLE1 mask 500 G\n");
    std::string many;
    // 3000 rows of the same opti entry, with nothing but their count to test.
    for (int i = 0; i < 3000; ++i) many += "A opti\n";
    seed_text(t, "3000-rows", many);
}

// A TGA header; the pixels follow.
bytes tga(int type, int width, int height, int depth, int descriptor, int id_length = 0, int colormap = 0) {
    // The header is 18 bytes: id length, colour-map flag, image type, first map entry, map length,
    // map entry size (24 when there is a map), x and y origin, width, height, depth and
    // descriptor. Then come id_length id bytes and 3 bytes per map entry, all 0x11.
    bytes out = {static_cast<std::uint8_t>(id_length), static_cast<std::uint8_t>(colormap ? 1 : 0),
                 static_cast<std::uint8_t>(type)};
    le16(out, 0);
    le16(out, static_cast<unsigned>(colormap));
    out.push_back(colormap ? 24 : 0);
    le16(out, 0);
    le16(out, 0);
    le16(out, static_cast<unsigned>(width));
    le16(out, static_cast<unsigned>(height));
    out.push_back(static_cast<std::uint8_t>(depth));
    out.push_back(static_cast<std::uint8_t>(descriptor));
    out.resize(out.size() + static_cast<std::size_t>(id_length) + 3u * static_cast<unsigned>(colormap), 0x11);
    return out;
}

// Pixels of a width by height picture, every stored byte distinct enough.
bytes raw_pixels(int width, int height, int depth) {
    bytes out;
    // 15-bit and 16-bit pixels both take 2 bytes.
    const int per_pixel = depth == 32 ? 4 : depth == 24 ? 3 : 2;
    // i × 37 + 5 wraps mod 256, so neighbouring bytes differ.
    for (int i = 0; i < width * height * per_pixel; ++i) out.push_back(static_cast<std::uint8_t>(i * 37 + 5));
    return out;
}

bytes with(bytes head, const bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void tga_seeds() {
    const char* t = "tga";
    for (int depth : {15, 16, 24, 32}) {
        const std::string d = std::to_string(depth);
        // Descriptor 0x20 stores the top row first. The mirrored seed uses 0x10, the TGA bit for
        // right-to-left pixels, with bottom-first rows.
        seed(t, "raw-" + d + "-top", with(tga(2, 5, 3, depth, 0x20), raw_pixels(5, 3, depth)));
        seed(t, "raw-" + d + "-bottom-mirrored", with(tga(2, 4, 2, depth, 0x10), raw_pixels(4, 2, depth)));
        const int per_pixel = depth == 32 ? 4 : depth == 24 ? 3 : 2;
        // Row 1: a run of 3 and a raw packet of 2; row 2: a raw packet of 5.
        bytes packets = {0x82};
        // The low seven bits of a packet header hold count − 1: 0x82 repeats one pixel 3 times,
        // and 0x01 and 0x04 introduce 2 and 5 raw pixels.
        packets.resize(packets.size() + per_pixel, 0x42);
        packets.push_back(0x01);
        packets.resize(packets.size() + 2 * per_pixel, 0x24);
        packets.push_back(0x04);
        packets.resize(packets.size() + 5 * per_pixel, 0x66);
        seed(t, "rle-" + d, with(tga(10, 5, 2, depth, 0x20), packets));
    }
    // A 10-byte image id sits between the header and the pixels.
    seed(t, "image-id", with(tga(2, 2, 2, 16, 0x20, 10), raw_pixels(2, 2, 16)));
    // A colour map of 4 entries of 3 bytes, in a type 2 file the pixels must skip past.
    seed(t, "colour-map", with(tga(2, 2, 2, 24, 0x20, 0, 4), raw_pixels(2, 2, 24)));
    // 0xFF is a run of 128, filling the single 128-pixel row with one 16-bit pixel, whose bytes
    // 0x34 0x12 are the little-endian word 0x1234.
    seed(t, "rle-longest-run", with(tga(10, 128, 1, 16, 0x20), {0xFF, 0x34, 0x12}));
    // Both cuts stop short of the 18-byte header.
    seed(t, "header-only-13", cut(tga(2, 1, 1, 16, 0x20), 13));
    seed(t, "header-only-17", cut(tga(2, 1, 1, 16, 0x20), 17));
    seed(t, "type-1", with(tga(1, 1, 1, 8, 0x20), {0, 0}));
    seed(t, "type-11", with(tga(11, 1, 1, 16, 0x20), {0, 0}));
    seed(t, "depth-8", with(tga(2, 1, 1, 8, 0x20), {0, 0}));
    seed(t, "width-0", tga(2, 0, 5, 16, 0x20));
    seed(t, "wider-than-a-block", tga(2, 28673, 1, 16, 0x20));
    // 18 header bytes plus 30 pixel bytes make 48; cutting to 40 leaves 22 bytes, 11 of the 15
    // pixels. The next seed has 18 + 45 = 63 bytes, cut to 50, which leaves 10 whole 24-bit pixels
    // and 2 bytes of an eleventh.
    seed(t, "rows-cut-short", cut(with(tga(2, 5, 3, 16, 0x20), raw_pixels(5, 3, 16)), 40));
    seed(t, "pixel-cut-short", cut(with(tga(2, 5, 3, 24, 0x20), raw_pixels(5, 3, 24)), 50));
    // 0x84 is a run of 5 in a 4-pixel row.
    seed(t, "packet-past-row", with(tga(10, 4, 1, 16, 0x20), {0x84, 1, 2}));
    // 0x02 introduces 3 raw 32-bit pixels, 12 bytes, in a 2-pixel row.
    seed(t, "raw-packet-past-row", with(tga(10, 2, 1, 32, 0x20), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // 0x83 fills the first 4-pixel row; the data ends before the second row's packet header.
    seed(t, "packet-header-missing", with(tga(10, 4, 2, 16, 0x20), {0x83, 1, 2}));
}

// A PCX file: header, rows as given, and a palette trailer unless left out.
bytes pcx(int xmin, int ymin, int xmax, int ymax, int bytes_per_line, const bytes& rows, bool palette = true,
          int version = 5, int planes = 1) {
    // The PCX header is 128 bytes: manufacturer 10, version, encoding 1, 8 bits per pixel, the
    // window corners, 10 by 10 dpi, the plane count at 65, bytes per line at 66 and palette info 1
    // at 68.
    bytes out(128, 0);
    out[0] = 10;
    out[1] = static_cast<std::uint8_t>(version);
    out[2] = 1;
    out[3] = 8;
    auto put = [&](int at, int value) {
        out[at] = static_cast<std::uint8_t>(value);
        out[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(4, xmin);
    put(6, ymin);
    put(8, xmax);
    put(10, ymax);
    put(12, 10);
    put(14, 10);
    out[65] = static_cast<std::uint8_t>(planes);
    put(66, bytes_per_line);
    put(68, 1);
    out.insert(out.end(), rows.begin(), rows.end());
    if (palette) {
        // The trailer is the byte 12 followed by 768 palette bytes.
        out.push_back(12);
        for (int i = 0; i < 768; ++i) out.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    return out;
}

void pcx_seeds() {
    const char* t = "pcx";
    // 5 by 2: runs, lone pixels below and above 64, pairs.
    const bytes rows = {0xC2, 0x00, 0xC1, 0x46, 0xC2, 0xC8, 0x3F, 0xC1, 0x40, 0xC3, 0x07};
    seed(t, "five-by-two", pcx(0, 0, 4, 1, 5, rows));
    seed(t, "window-offset", pcx(10, 20, 14, 21, 5, rows));
    // The window is 3 pixels wide but each line holds 4 bytes, so every row ends in a padding byte
    // of 9.
    seed(t, "even-line-length", pcx(0, 0, 2, 1, 4, {1, 2, 3, 9, 4, 5, 6, 9}));
    // 0xC5 7 is a run of 5 in a 3-pixel row.
    seed(t, "run-past-the-row", pcx(0, 0, 2, 1, 3, {0xC5, 7, 0xC3, 8}));
    seed(t, "count-0", pcx(0, 0, 1, 0, 2, {0xC0, 9, 1, 2}));
    // A lone 0xFF pixel has to be written as a run of 1, since the bare byte would read as a run
    // header.
    seed(t, "one-pixel", pcx(0, 0, 0, 0, 1, {0xC1, 0xFF}));
    seed(t, "version-3", pcx(0, 0, 4, 1, 5, rows, true, 3));
    seed(t, "three-planes", pcx(0, 0, 4, 1, 5, rows, true, 5, 3));
    // xmin 5 past xmax 4 makes the width xmax − xmin + 1 = 0; the next seed's −2 to 32766 makes it
    // 32769.
    seed(t, "width-0", pcx(5, 0, 4, 1, 5, rows));
    seed(t, "wider-than-32767", pcx(-2, 0, 32766, 0, 5, rows));
    // ymax 400 asks for 401 rows, but only 2 rows of data follow.
    seed(t, "rows-cut-short", pcx(0, 0, 4, 400, 5, rows));
    // The cut at 100 bytes falls inside the 128-byte header.
    seed(t, "header-cut-short", cut(pcx(0, 0, 4, 1, 5, rows, false), 100));
    seed(t, "no-palette", pcx(0, 0, 4, 1, 5, rows, false));
    bytes wrong_marker = pcx(0, 0, 4, 1, 5, rows);
    // size − 769 is the byte just before the 768 palette bytes, where the 12 belongs.
    wrong_marker[wrong_marker.size() - 769] = 11;
    seed(t, "palette-marker-wrong", wrong_marker);
}

struct package_row {
    std::string name;
    int type, distance, cutting, transparency;
};

// A package as lgrpack writes it (the package writer's own bytes): the
// required pictures and an entry for every row that is not opti, each file
// a few bytes of its own.
bytes package(const std::vector<package_row>& rows) {
    piclist list(piclist::empty);
    for (const package_row& r : rows) {
        list_row row{};
        // snprintf cuts a name that is too long to fit the row's buffer and always ends it with a
        // terminator.
        std::snprintf(row.name, sizeof row.name, "%s", r.name.c_str());
        row.type = r.type;
        row.distance = r.distance;
        row.cutting = r.cutting;
        row.transparency = r.transparency;
        list.add(row);
    }
    bytes out;
    memory_sink sink(out);
    write_package_head(sink, list, package_entry_count(list));
    for (int position = 0; position < visit_total(list); ++position) {
        // Rows of type opti get no entry. Every other row gets name.pcx holding the text "file
        // NAME", so every entry's bytes differ.
        if (visit_type(list, position) == type_opti) continue;
        const std::string file = std::string("file ") + visit_name(list, position);
        write_package_entry(sink, std::string(visit_name(list, position)) + ".pcx",
                            {reinterpret_cast<const unsigned char*>(file.data()), file.size()});
    }
    write_package_end(sink);
    sink.flush();
    return out;
}

// Overwrites four bytes at at, low byte first.
void put32(bytes& out, std::size_t at, unsigned long value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void package_seeds() {
    const char* t = "package";
    const bytes required_only = package({});
    const bytes every_kind = package({{"SKY", 100, 500, 1, 12},
                                      {"INFO1", 103, 0, 0, 0},
                                      {"Hole", 102, 0, 0, 15},
                                      {"words", 101, 0, 2, 10},
                                      {"Q1BODY", 100, 3, 0, 14}});
    seed(t, "required-only", required_only);
    seed(t, "every-kind", every_kind);
    // Each broken package copies a valid one and changes one fixed byte position or its length;
    // the rest stays valid.
    bytes magic = required_only;
    magic[3] = '3';
    seed(t, "wrong-magic", magic);
    bytes count = required_only;
    put32(count, 5, 0x7FFFFFFF);
    seed(t, "huge-entry-count", count);
    bytes rows = required_only;
    put32(rows, 13, 0x40000000);
    seed(t, "huge-row-count", rows);
    bytes length = required_only;
    put32(length, 17 + 20, 0xFFFFFFF0);
    seed(t, "huge-length", length);
    seed(t, "cut-in-the-entries", cut(every_kind, every_kind.size() / 2));
    // Removing the last 4 bytes leaves a package with everything but its final 4 bytes.
    seed(t, "no-end-marker", cut(required_only, required_only.size() - 4));
    bytes behind = every_kind;
    behind.push_back(0);
    seed(t, "byte-behind-the-marker", behind);
    bytes version = every_kind;
    put32(version, 9, 1001);
    seed(t, "block-version", version);
    bytes name = every_kind;
    name[17 + 10] = '/';
    seed(t, "path-in-a-row-name", name);
}

// Small pictures in every form of the format, plain and interlaced, from
// the tests' writer (stored zlib blocks, the five filters in turn), two
// compressed by the encoders, and files broken at the decoder's checks.
void png_seeds() {
    const char* t = "png";
    struct form {
        const char* name;
        pngfix::colour_type type;
        int depth;
        bool interlaced;
        bool transparent;
    };
    const form forms[] = {
        {"grey-1", pngfix::grey, 1, false, false},        {"grey-2-interlaced", pngfix::grey, 2, true, false},
        {"grey-4", pngfix::grey, 4, false, true},         {"grey-8-interlaced", pngfix::grey, 8, true, true},
        {"grey-16", pngfix::grey, 16, false, true},       {"grey-alpha-8", pngfix::grey_alpha, 8, true, false},
        {"grey-alpha-16", pngfix::grey_alpha, 16, false, false}, {"rgb-8", pngfix::rgb, 8, false, true},
        {"rgb-16-interlaced", pngfix::rgb, 16, true, true}, {"rgba-8-interlaced", pngfix::rgba, 8, true, false},
        {"rgba-16", pngfix::rgba, 16, false, false},      {"palette-1", pngfix::indexed, 1, false, false},
        {"palette-2-interlaced", pngfix::indexed, 2, true, true}, {"palette-4", pngfix::indexed, 4, false, true},
        {"palette-8", pngfix::indexed, 8, true, true},
    };
    const int w = 5, h = 4;
    bytes rgba;
    // 5 × 4 pixels alternate black and white, and every pixel whose index is divisible by 3 has
    // alpha 0. That makes 4 distinct RGBA values.
    for (int i = 0; i < w * h; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i % 2 ? 255 : 0);
        rgba.insert(rgba.end(), {v, v, v, static_cast<std::uint8_t>(i % 3 ? 255 : 0)});
    }
    bytes opaque = rgba;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    bytes good;
    for (const form& f : forms) {
        // Indexed forms without transparency use the opaque copy, which has only black and white,
        // so even 1-bit palette-1 holds them. Transparent indexed forms keep all 4 values, which
        // fit 2 bits.
        const bool two_colours = f.type == pngfix::indexed && !f.transparent;
        pngfix::png_picture p = pngfix::from_rgba(f.type, f.depth, f.interlaced, w, h, two_colours ? opaque : rgba);
        if (f.transparent && f.type != pngfix::indexed)
            p.transparent.assign(p.samples.begin(), p.samples.begin() + pngfix::channels(f.type));
        // good ends up holding the last form written, palette-8, and the broken seeds below are
        // cut from it.
        good = pngfix::png_file(p);
        seed(t, f.name, good);
    }
    bytes compressed;
    memory_sink rgba_out(compressed);
    png_encode_rgba(rgba_out, w, h, rgba.data());
    seed(t, "compressed-rgba", compressed);
    compressed.clear();
    png_palette palette;
    palette.count = 2;
    // Palette entry 0 is black with alpha 0; entry 1 is opaque white.
    palette.rgb[3] = palette.rgb[4] = palette.rgb[5] = 255;
    palette.alpha[0] = 0;
    palette.alpha[1] = 255;
    const std::uint8_t indices[w * h] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0};
    memory_sink indexed_out(compressed);
    png_encode_indexed(indexed_out, w, h, indices, palette);
    seed(t, "compressed-palette", compressed);

    seed(t, "signature-only", cut(good, 8));
    seed(t, "cut-in-the-pixels", cut(good, good.size() - 20));
    bytes wide = good;
    // Width is big-endian at bytes 16 to 19, after the 8-byte signature and the IHDR length and
    // type. Setting the top two bytes gives 0xFFFF0005.
    wide[16] = wide[17] = 0xFF;  // 4294901765 pixels wide
    seed(t, "too-wide", wide);
    bytes empty = good;
    // Bytes 20 to 23 are the height, now 0.
    empty[20] = empty[21] = empty[22] = empty[23] = 0;
    seed(t, "height-0", empty);
}

}  // namespace

// It exits with 2 unless exactly one directory is given, then writes every target's seeds in turn.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus directory>\n");
        return 2;
    }
    corpus = argv[1];
    piclist_seeds();
    tga_seeds();
    pcx_seeds();
    package_seeds();
    png_seeds();
    return 0;
}
