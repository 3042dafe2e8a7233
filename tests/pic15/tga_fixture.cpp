/*
 * Builds TGA test inputs from pictures of 16-bit words and predicts the strip file the merger must
 * write for them. pattern makes the pictures, and encode_tga turns one into a whole file in a
 * chosen form. It does so through tga_header and stored_pixel, and for type 10 also
 * append_packets. write_required stores the 25 named pictures in a scratch directory.
 * expected_strip lays entries end to end in a 2000-wide, 16-bit file, and read_strip parses such a
 * file back; report adds the prompt lines.
 */
#include "tga_fixture.h"

namespace mergertest {

namespace {

constexpr int header_size = 18;

// Stores the low 16 bits little-endian, low byte first: 0x1234 becomes 34 12.
void put16(bytes& out, std::size_t at, unsigned value) {
    out[at] = static_cast<unsigned char>(value);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
}

// A 5-bit channel on the 8-bit scale, with low bits that depend on the
// channel only (so equal pixels stay equal bytes for the run-length coder).
unsigned char widen(unsigned v, unsigned channel) { return static_cast<unsigned char>(v << 3 | ((v * 5 + channel) & 7)); }

// At 15 and 16 bits the word goes out as-is, bit 15 included. Deeper files hold channels bits 0-4,
// 5-9 and 10-14 in that order, which loses bit 15. For example, 0x7FFF at 24 bits gives FB FC FD.
// At 32 bits a fourth byte, the low byte XOR 0x5A, follows.
bytes stored_pixel(std::uint16_t word, int depth) {
    if (depth <= 16) return {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8)};
    bytes unit = {widen(word & 31, 0), widen(word >> 5 & 31, 1), widen(word >> 10 & 31, 2)};
    if (depth == 32) unit.push_back(static_cast<unsigned char>(0x5A ^ word));
    return unit;
}

// Run packets for two or more equal pixels, raw packets for the rest.
void append_packets(bytes& out, const std::vector<bytes>& units) {
    const std::size_t n = units.size();
    std::size_t i = 0;
    while (i < n) {
        // Counts equal units after i, capped at 128 because a packet header keeps the count minus
        // one in 7 bits.
        std::size_t run = 1;
        while (i + run < n && run < 128 && units[i + run] == units[i]) ++run;
        // Two or more equal units become one run packet: 0x80 | (count - 1), then a single copy of
        // the unit, so three equal units start with 0x82.
        if (run >= 2) {
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            out.insert(out.end(), units[i].begin(), units[i].end());
            i += run;
            continue;
        }
        // Raw units stop at the end, at 128 units, or before a unit that equals its successor, so
        // that pair can open a run packet. For A B C C this gives raw 01 A B and then run 81 C.
        const std::size_t start = i;
        while (i < n && i - start < 128 && !(i + 1 < n && units[i + 1] == units[i])) ++i;
        out.push_back(static_cast<unsigned char>(i - start - 1));
        for (std::size_t k = start; k < i; ++k) out.insert(out.end(), units[k].begin(), units[k].end());
    }
}

}  // namespace

// The order here is the visiting order write_required follows.
const char* const required_names[25] = {
    "Q1BODY",   "Q2BODY",   "Q1THIGH", "Q2THIGH", "Q1LEG",   "Q2LEG",   "Q1FORARM", "Q2FORARM", "Q1BIKE",
    "Q2BIKE",   "Q1SUSP1",  "Q2SUSP1", "Q1HEAD",  "Q2HEAD",  "Q1UP_ARM", "Q2UP_ARM", "Q1SUSP2", "Q2SUSP2",
    "Q1WHEEL",  "Q2WHEEL",  "QFLAG",   "QEXIT",   "QKILLER", "QCOLORS", "QFRAME"};

// Bit 15 is masked off unless attribute_bits is set.
picture pattern(int width, int height, unsigned seed, bool attribute_bits) {
    picture pic{width, height, {}};
    const unsigned mask = attribute_bits ? 0xFFFF : 0x7FFF;
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y) {
        // Each row has its own flat word, used wherever in_flat holds.
        const auto flat = static_cast<std::uint16_t>((0x2D6B * (y + 1) + seed) & mask);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // (x + y) % 7 < 3 gives stretches of three equal pixels in every row. Past 130
            // columns, the first 130 are all flat, which forces a run longer than 128 to be split.
            const bool in_flat = (x + y) % 7 < 3 || (width > 130 && x < 130);
            pic.words.push_back(in_flat ? flat : static_cast<std::uint16_t>((state >> 13) & mask));
        }
    }
    return pic;
}

// Header fields not set here stay zero: no ID, no colour map, origin 0.
bytes tga_header(int type, int width, int height, int depth, int descriptor) {
    bytes out(header_size, 0);
    out[2] = static_cast<unsigned char>(type);
    put16(out, 12, static_cast<unsigned>(width));
    put16(out, 14, static_cast<unsigned>(height));
    out[16] = static_cast<unsigned char>(depth);
    out[17] = static_cast<unsigned char>(descriptor);
    return out;
}

bytes encode_tga(const picture& pic, const tga_form& form) {
    // Bit 5 (0x20) marks top row first, and bit 4 (0x10) marks right to left.
    const int descriptor = (form.top_first ? 0x20 : 0) | (form.right_to_left ? 0x10 : 0);
    bytes out = tga_header(form.type, pic.width, pic.height, form.depth, descriptor);
    out[0] = static_cast<unsigned char>(form.id_length);
    // ID bytes 'I', 'J', ... follow the header directly, and their count goes in byte 0.
    for (int i = 0; i < form.id_length; ++i) out.push_back(static_cast<unsigned char>('I' + i));
    if (form.colormap_entries > 0) {
        // Colour map type 1 starts at entry 0, with the count at offset 5 and the entry bits at
        // offset 7. entry_bytes rounds up, so 15 bits take 2 bytes. The filler bytes after the ID
        // must be skipped by a reader.
        out[1] = 1;
        put16(out, 3, 0);
        put16(out, 5, static_cast<unsigned>(form.colormap_entries));
        out[7] = static_cast<unsigned char>(form.colormap_bits);
        const int entry_bytes = (form.colormap_bits + 7) / 8;
        for (int i = 0; i < form.colormap_entries * entry_bytes; ++i) out.push_back(static_cast<unsigned char>(0xC3 ^ i));
    }
    for (int r = 0; r < pic.height; ++r) {
        // Bottom-first files store the last row first.
        const int y = form.top_first ? r : pic.height - 1 - r;
        std::vector<bytes> units;
        for (int n = 0; n < pic.width; ++n) {
            const int x = form.right_to_left ? pic.width - 1 - n : n;
            units.push_back(stored_pixel(pic.at(x, y), form.depth));
        }
        // Packets are built per row, so none crosses a row. Any type other than 10 is written as
        // raw units.
        if (form.type == 10) {
            append_packets(out, units);
        } else {
            for (const bytes& unit : units) out.insert(out.end(), unit.begin(), unit.end());
        }
    }
    return out;
}

std::string form_name(const tga_form& form) {
    std::string name = "type " + std::to_string(form.type) + ", " + std::to_string(form.depth) + " bits, " +
                       (form.top_first ? "top row first" : "bottom row first");
    if (form.right_to_left) name += ", right to left";
    if (form.id_length) name += ", ID of " + std::to_string(form.id_length);
    if (form.colormap_entries) {
        name += ", colour map " + std::to_string(form.colormap_entries) + " x " + std::to_string(form.colormap_bits);
    }
    return name;
}

// Slots past first.size() get 1x1 fillers with seeds 100 + i, written in the default form (type 2,
// 16 bits, top first). Pictures beyond the 25th are ignored.
std::vector<picture> write_required(const scratch_dir& dir, const std::vector<picture>& first,
                                    const tga_form& form) {
    std::vector<picture> pictures;
    for (int i = 0; i < 25; ++i) {
        const bool given = static_cast<std::size_t>(i) < first.size();
        pictures.push_back(given ? first[i] : pattern(1, 1, 100 + i));
        dir.write(std::string(required_names[i]) + ".tga", encode_tga(pictures.back(), given ? form : tga_form{}));
    }
    return pictures;
}

bytes expected_strip(const std::vector<picture>& entries) {
    constexpr long long strip_width = 2000;
    long long total = 0;
    for (const picture& pic : entries) total += static_cast<long long>(pic.width) * pic.height;
    // Two spare rows are added, so 2500 pixels give 1 + 2 = 3 rows. Words run end to end
    // regardless of the entries' rows, and the rest stays 0.
    const long long height = total / strip_width + 2;
    std::vector<std::uint16_t> words(static_cast<std::size_t>(strip_width * height), 0);
    std::size_t position = 0;
    for (const picture& pic : entries) {
        for (std::uint16_t word : pic.words) words[position++] = word;
    }
    bytes out = tga_header(2, static_cast<int>(strip_width), static_cast<int>(height), 16, 0x20);
    for (std::uint16_t word : words) lgrtest::append_le16(out, word);
    return out;
}

picture read_strip(const bytes& file) {
    // Accepts only no ID, no colour map, type 2, 16 bits and descriptor 0x20. Otherwise it returns
    // a 0x0 picture with no words.
    if (file.size() < header_size || file[0] != 0 || file[1] != 0 || file[2] != 2 || file[16] != 16 ||
        file[17] != 0x20) {
        return {};
    }
    picture strip{file[12] | file[13] << 8, file[14] | file[15] << 8, {}};
    const std::size_t count = static_cast<std::size_t>(strip.width) * strip.height;
    // The file must be exactly the header plus two bytes per pixel.
    if (file.size() != header_size + 2 * count) return {};
    for (std::size_t i = 0; i < count; ++i) {
        strip.words.push_back(static_cast<std::uint16_t>(file[header_size + 2 * i] | file[header_size + 2 * i + 1] << 8));
    }
    return strip;
}

std::vector<std::string> report(const std::vector<std::string>& message_lines) {
    // Copies the lines, then adds the prompt and a trailing empty line.
    std::vector<std::string> all = message_lines;
    all.push_back("Press a key!");
    all.push_back("");
    return all;
}

}  // namespace mergertest
