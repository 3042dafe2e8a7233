/*
 * Builds 8-bit, one-plane PCX files and decodes them. header_for and encode_pairs supply the
 * header fields and the rows. pcx_file assembles the 128-byte header, the rows, the 0x0C marker
 * and the palette, and pcx_picture chains all three steps. decode_pcx checks the header, expands
 * packets row by row, and requires the palette right after the rows.
 */
#include "pcx_fixture.h"

#include <stdexcept>

namespace pcxtest {

using lgrtest::append_le16;

pcx_header header_for(int width, int height) {
    pcx_header header;
    // The window starts at 0, so xmax - xmin + 1 is the width, and rows have no padding.
    header.xmax = width - 1;
    header.ymax = height - 1;
    header.bytes_per_line = width;
    return header;
}

bytes pcx_file(const pcx_header& header, const bytes& rows, const bytes& palette) {
    bytes out = {static_cast<unsigned char>(header.manufacturer), static_cast<unsigned char>(header.version),
                 static_cast<unsigned char>(header.encoding), static_cast<unsigned char>(header.bits_per_pixel)};
    // Writes xmin, ymin, xmax, ymax, then 72 and 72, at offsets 4-15. Negative values become
    // 16-bit two's complement, so -3 is stored as FD FF.
    for (int field : {header.xmin, header.ymin, header.xmax, header.ymax, 72, 72})
        append_le16(out, static_cast<unsigned>(field) & 0xFFFF);
    // Zero-fills to offset 65. Planes go at 65, bytes per line at 66 and the value 1 at 68, then
    // the header is padded to 128.
    out.resize(65, 0);
    out.push_back(static_cast<unsigned char>(header.planes));
    append_le16(out, static_cast<unsigned>(header.bytes_per_line) & 0xFFFF);
    append_le16(out, 1);
    out.resize(128, 0);
    out.insert(out.end(), rows.begin(), rows.end());
    out.push_back(0x0C);
    out.insert(out.end(), palette.begin(), palette.end());
    return out;
}

bytes encode_pairs(const bytes& pixels) {
    bytes out;
    // C1 means count 1, so even values of C0 or above stay literal.
    for (unsigned char pixel : pixels) out.insert(out.end(), {0xC1, pixel});
    return out;
}

bytes pcx_picture(int width, int height, const bytes& pixels, const bytes& palette) {
    return pcx_file(header_for(width, height), encode_pairs(pixels), palette);
}

namespace {

int field16(const bytes& file, std::size_t offset, bool is_signed) {
    // at() throws on a short file. When signed, 0xFFFD reads as -3.
    int value = file.at(offset) | (file.at(offset + 1) << 8);
    return is_signed && value >= 0x8000 ? value - 0x10000 : value;
}

}  // namespace

decoded_pcx decode_pcx(const bytes& file) {
    // 128 header bytes plus the marker and 768 palette bytes is the minimum size.
    if (file.size() < 128 + 769 || file[0] != 10 || file[1] != 5 || file[2] != 1 || file[3] != 8 || file[65] != 1)
        throw std::runtime_error("not an 8-bit one-plane PCX file");
    decoded_pcx picture;
    picture.width = field16(file, 8, true) - field16(file, 4, true) + 1;
    picture.height = field16(file, 10, true) - field16(file, 6, true) + 1;
    const int line = field16(file, 66, false);
    std::size_t at = 128;
    for (int y = 0; y < picture.height; ++y) {
        bytes row;
        // Packets are expanded until the row reaches bytes per line. A run that overshoots leaves
        // the row too long, and the check below throws.
        while (static_cast<int>(row.size()) < line) {
            unsigned char value = file.at(at++);
            int count = 1;
            if (value >= 0xC0) {
                // The low 6 bits give counts from 0 to 63. Count 0 still consumes its value byte.
                count = value & 0x3F;
                value = file.at(at++);
            }
            row.insert(row.end(), static_cast<std::size_t>(count), value);
        }
        if (static_cast<int>(row.size()) != line || line < picture.width)
            throw std::runtime_error("a row does not end at its bytes per line");
        // Keeps the first width bytes and drops the line's padding.
        picture.pixels.insert(picture.pixels.end(), row.begin(), row.begin() + picture.width);
    }
    // The rows must end exactly 769 bytes before the end, on the marker.
    if (at != file.size() - 769 || file[at] != 0x0C) throw std::runtime_error("rows do not end at the palette");
    picture.palette.assign(file.end() - 768, file.end());
    return picture;
}

bytes test_palette() {
    bytes palette(768);
    // Subtraction comes after the modulo: i = 0 gives 255, and i = 1 gives 248.
    for (int i = 0; i < 768; ++i) palette[static_cast<std::size_t>(i)] = static_cast<unsigned char>(255 - i * 7 % 256);
    return palette;
}

}  // namespace pcxtest
