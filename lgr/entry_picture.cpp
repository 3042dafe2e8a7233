/*
 * Turns package entries into pictures: entry_rows pairs each entry after the required ones with a
 * row, read_entry_picture decodes one entry's PCX pixels and palette and finds its transparent
 * index from that row, and write_entry_png encodes the result as an indexed PNG. The row passed
 * for entry e is expected to be entry_rows' element e.
 */
#include "entry_picture.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "png.h"
#include "text.h"

namespace {

constexpr char picture_ending[] = ".pcx";

// The index at the corner a transparency code names; -1 for NO.
int key_index(const pic8& pixels, std::int32_t transparency) {
    // T0 names index 0 whatever the pixels hold, so it is settled before any corner is looked up.
    if (transparency == transparency_t0) return 0;
    std::int32_t x, y;
    // A code corner_pixel cannot place gives no key.
    if (!corner_pixel(transparency, pixels.xsize(), pixels.ysize(), x, y)) return -1;
    return pixels.gpixel(x, y);
}

bool names_row(const package_entry& entry, const package_row& row) {
    return same_nocase(entry.name, (std::string(row.name) + picture_ending).c_str());
}

void read_picture(const package_entry& entry, entry_picture& picture) {
    const std::span<const unsigned char> file(entry.file, static_cast<std::size_t>(entry.length));
    picture.pixels = std::make_unique<pic8>();
    picture.status = read_pcx(file, *picture.pixels);
    // The palette is read only once the pixels decode; a failure in either drops the pixels, which
    // is what makes write_entry_png refuse the picture.
    if (picture.status == pcx_status::ok) picture.status = pcx_read_palette(file, picture.palette);
    if (picture.status != pcx_status::ok) {
        picture.pixels.reset();
        return;
    }
    // Without a row the key stays -1.
    if (picture.row) picture.key = key_index(*picture.pixels, picture.row->transparency);
}

}  // namespace

std::string png_name(const package_entry& entry) {
    const std::string name(entry.name, field_length(entry.name, sizeof entry.name));
    // sizeof counts the terminator, so 4 characters are compared: "SKY.pcx" gives ending 3 and
    // "SKY.png"; "AB" gives ending 0, fails the match and becomes "AB.png".
    const std::size_t ending = name.size() - std::min(name.size(), sizeof picture_ending - 1);
    if (same_nocase(name.c_str() + ending, picture_ending)) return name.substr(0, ending) + ".png";
    return name + ".png";
}

const char* pcx_problem(pcx_status status) {
    switch (status) {
        case pcx_status::ok: return nullptr;
        case pcx_status::header_cut_short: return "shorter than a PCX header";
        case pcx_status::not_pcx: return "not a PCX file";
        case pcx_status::other_version: return "a PCX version other than 5";
        case pcx_status::not_run_length: return "a PCX file without run-length encoding";
        case pcx_status::other_depth: return "a PCX file of other than 8 bits a pixel";
        case pcx_status::other_planes: return "a PCX file of more than one plane";
        case pcx_status::too_large: return "a picture wider or taller than 32767 pixels";
        case pcx_status::empty: return "a picture without pixels";
        case pcx_status::no_memory: return "not enough memory for its pixels";
        case pcx_status::rows_cut_short: return "its rows are cut short";
        case pcx_status::palette_cut_short: return "its palette is cut short";
        case pcx_status::palette_marker: return "no 256-colour palette at its end";
    }
    // A status outside the cases above gives null, as ok does.
    return nullptr;
}

std::vector<const package_row*> entry_rows(const package_view& package) {
    std::vector<const package_row*> rows(package.entries.size(), nullptr);
    std::size_t next = 0;
    // The required entries keep null. One row is used per entry even when the names differ, so a
    // mismatch leaves only that entry null without shifting the later pairs.
    for (std::size_t e = static_cast<std::size_t>(required_pictures.count); e < rows.size(); ++e) {
        while (next < package.rows.size() && package.rows[next].type == type_opti) ++next;
        // Once the rows run out, the remaining entries stay null.
        if (next == package.rows.size()) break;
        const package_row& row = package.rows[next++];
        if (names_row(package.entries[e], row)) rows[e] = &row;
    }
    return rows;
}

entry_picture read_entry_picture(const package_view& package, std::size_t e, const package_row* row) {
    const package_entry& entry = package.entries[e];
    entry_picture picture;
    picture.name = printable_name(entry.name, sizeof entry.name);
    picture.required = e < static_cast<std::size_t>(required_pictures.count);
    picture.row = row;
    read_picture(entry, picture);
    return picture;
}

bool write_entry_png(byte_sink& out, const entry_picture& picture) {
    if (!picture.pixels) return false;
    png_palette palette;
    palette.count = 256;
    // For example, level 63 gives (63*255+31)/63 = 255, and level 32 gives 8191/63 = 130.
    for (int i = 0; i < 3 * 256; ++i) palette.rgb[i] = shown_level(picture.palette[i]);
    std::fill(std::begin(palette.alpha), std::end(palette.alpha), 255);
    if (picture.key >= 0) palette.alpha[picture.key] = 0;
    const pic8& pixels = *picture.pixels;
    const std::size_t width = static_cast<std::size_t>(pixels.xsize());
    // Rows are copied one by one into a packed width-by-height buffer, since png_encode_indexed
    // takes a single pointer.
    std::vector<unsigned char> indices(width * static_cast<std::size_t>(pixels.ysize()));
    for (std::int32_t y = 0; y < pixels.ysize(); ++y)
        std::memcpy(indices.data() + width * static_cast<std::size_t>(y), pixels.row(y), width);
    return png_encode_indexed(out, pixels.xsize(), pixels.ysize(), indices.data(), palette);
}
