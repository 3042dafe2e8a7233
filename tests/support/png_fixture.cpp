/*
 * Writes PNG files byte by byte and predicts what a decoder should make of them. png_file lays out
 * the signature, IHDR, and PLTE and tRNS as the colour type needs. It then packs each row of each
 * pass with packed_row, filters it with filtered and wraps all rows in a zlib stream of stored
 * blocks; chunk closes every chunk with its CRC. expected_rgba maps the same samples to 8-bit RGBA
 * and from_rgba goes the other way, so a test can start from RGBA colours, build a picture and
 * compare a decoder's output with expected_rgba of it.
 */
#include "png_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <stdexcept>

namespace pngfix {

namespace {

void be32(bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

std::uint32_t crc32(const unsigned char* p, std::size_t n) {
    // Bitwise CRC-32 with the reflected polynomial PNG uses, one bit at a time and without a
    // table.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void chunk(bytes& out, const char* type, const bytes& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type letters and the data but not the length, so those two are joined
    // first.
    bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    be32(out, crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) blocks.
bytes zlib_stored(const bytes& data) {
    // The zlib header comes first, then deflate stored blocks of at most 65535 bytes each: a byte
    // that is 1 only on the last block, the length and its complement in little-endian, then the
    // bytes unchanged.
    bytes out = {0x78, 0x01};
    std::size_t at = 0;
    // A do/while, so that empty data still yields one final block of length 0.
    do {
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        out.push_back(at + n == data.size() ? 1 : 0);
        out.push_back(static_cast<unsigned char>(n));
        out.push_back(static_cast<unsigned char>(n >> 8));
        out.push_back(static_cast<unsigned char>(~n));
        out.push_back(static_cast<unsigned char>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    // The Adler-32 trailer over the uncompressed data, big-endian, with the sum of sums in the
    // high half.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    be32(out, b << 16 | a);
    return out;
}

// The samples of pixels (x, y) for x = x0, x0 + dx, ... packed into a row.
bytes packed_row(const png_picture& p, int y, int x0, int dx) {
    const int n = channels(p.type);
    bytes row;
    unsigned bits = 0;
    int filled = 0;
    for (int x = x0; x < p.width; x += dx) {
        for (int c = 0; c < n; ++c) {
            const std::uint16_t v = p.samples[(static_cast<std::size_t>(y) * p.width + x) * n + c];
            if (p.depth == 16) {
                row.push_back(static_cast<unsigned char>(v >> 8));
                row.push_back(static_cast<unsigned char>(v));
            } else if (p.depth == 8) {
                row.push_back(static_cast<unsigned char>(v));
            } else {
                // Depths below 8 fill each byte from its high bits down: at depth 2 the samples 1,
                // 2, 3, 0 make 0b01101100.
                bits = bits << p.depth | v;
                filled += p.depth;
                if (filled == 8) {
                    row.push_back(static_cast<unsigned char>(bits));
                    bits = 0;
                    filled = 0;
                }
            }
        }
    }
    // A part byte at the end of a row is padded with zero bits: the 1-bit samples 1, 0, 1 give
    // 0b10100000.
    if (filled > 0) row.push_back(static_cast<unsigned char>(bits << (8 - filled)));
    return row;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Appends the row with the filter given (0 to 4) against the row above
// (empty for the first row of a pass).
void filtered(bytes& out, const bytes& row, const bytes& above, int filter, int bpp) {
    out.push_back(static_cast<unsigned char>(filter));
    for (std::size_t i = 0; i < row.size(); ++i) {
        // a is the byte bpp to the left, b the byte above and c the one above-left; each is 0
        // outside the row or on a pass's first row, and the cast below wraps the difference modulo
        // 256.
        const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
        const int b = above.empty() ? 0 : above[i];
        const int c = above.empty() || i < static_cast<std::size_t>(bpp) ? 0 : above[i - bpp];
        int predicted = 0;
        switch (filter) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth(a, b, c); break;
            default: break;
        }
        out.push_back(static_cast<unsigned char>(row[i] - predicted));
    }
}

struct pass {
    int x0, y0, dx, dy;
};
constexpr pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr pass whole[] = {{0, 0, 1, 1}};

std::uint8_t to8(std::uint16_t v, int depth) {
    if (depth == 16) return static_cast<std::uint8_t>(v >> 8);
    // Below 16 bits, samples are scaled to 0..255: at depth 2 the value 1 becomes 255 / 3 = 85.
    return static_cast<std::uint8_t>(v * 255 / ((1 << depth) - 1));
}

}  // namespace

int channels(colour_type type) {
    switch (type) {
        case grey:
        case indexed: return 1;
        case grey_alpha: return 2;
        case rgb: return 3;
        case rgba: return 4;
    }
    return 0;
}

bytes png_file(const png_picture& p) {
    bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bytes header;
    be32(header, static_cast<std::uint32_t>(p.width));
    be32(header, static_cast<std::uint32_t>(p.height));
    header.insert(header.end(), {static_cast<unsigned char>(p.depth), static_cast<unsigned char>(p.type), 0, 0,
                                 static_cast<unsigned char>(p.interlaced ? 1 : 0)});
    chunk(out, "IHDR", header);
    if (p.type == indexed) {
        bytes plte;
        for (const auto& entry : p.palette) plte.insert(plte.end(), entry.begin(), entry.end());
        chunk(out, "PLTE", plte);
        if (!p.palette_alpha.empty()) chunk(out, "tRNS", bytes(p.palette_alpha.begin(), p.palette_alpha.end()));
    } else if (!p.transparent.empty()) {
        bytes trns;
        for (std::uint16_t v : p.transparent) {
            trns.push_back(static_cast<unsigned char>(v >> 8));
            trns.push_back(static_cast<unsigned char>(v));
        }
        chunk(out, "tRNS", trns);
    }
    // The bytes a whole pixel takes, which is the distance to the filters' left neighbour; depths
    // below 8 count as 1, and rgb at 8 bits as 3.
    const int bpp = std::max(1, channels(p.type) * p.depth / 8);
    bytes raw;
    int filter = 0;
    // The filter number keeps turning across rows and passes, so a picture of five or more rows
    // uses all five filters.
    for (const pass& s : p.interlaced ? std::span<const pass>(adam7) : std::span<const pass>(whole)) {
        // Passes that start outside the picture write no rows: a 1 x 1 interlaced picture keeps
        // only the first pass.
        if (s.x0 >= p.width || s.y0 >= p.height) continue;
        bytes above;
        for (int y = s.y0; y < p.height; y += s.dy) {
            const bytes row = packed_row(p, y, s.x0, s.dx);
            filtered(raw, row, above, filter, bpp);
            filter = (filter + 1) % 5;
            above = row;
        }
    }
    chunk(out, "IDAT", zlib_stored(raw));
    chunk(out, "IEND", {});
    return out;
}

bytes expected_rgba(const png_picture& p) {
    const int n = channels(p.type);
    bytes out;
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.width) * p.height; ++i) {
        const std::uint16_t* s = &p.samples[i * n];
        std::uint8_t px[4] = {0, 0, 0, 255};
        switch (p.type) {
            case indexed: {
                // at throws std::out_of_range for an index beyond the palette.
                const auto& entry = p.palette.at(s[0]);
                std::copy(entry.begin(), entry.end(), px);
                // Entries past the end of palette_alpha stay opaque, which is what a short tRNS
                // means.
                if (s[0] < p.palette_alpha.size()) px[3] = p.palette_alpha[s[0]];
                break;
            }
            case grey:
            case grey_alpha:
                px[0] = px[1] = px[2] = to8(s[0], p.depth);
                if (p.type == grey_alpha) px[3] = to8(s[1], p.depth);
                // The tRNS colour is matched against the raw sample, before it is scaled.
                if (p.type == grey && !p.transparent.empty() && s[0] == p.transparent[0]) px[3] = 0;
                break;
            case rgb:
            case rgba:
                for (int c = 0; c < 3; ++c) px[c] = to8(s[c], p.depth);
                if (p.type == rgba) px[3] = to8(s[3], p.depth);
                if (p.type == rgb && !p.transparent.empty() && std::equal(s, s + 3, p.transparent.begin()))
                    px[3] = 0;
                break;
        }
        out.insert(out.end(), px, px + 4);
    }
    return out;
}

png_picture from_rgba(colour_type type, int depth, bool interlaced, int width, int height, const bytes& colours) {
    png_picture p;
    p.type = type;
    p.depth = depth;
    p.interlaced = interlaced;
    p.width = width;
    p.height = height;
    // The largest sample at this depth; it also caps the palette at top + 1 entries.
    const int top = (1 << depth) - 1;
    auto sample = [&](std::uint8_t v) -> std::uint16_t {
        // Multiplying by 257 puts v in both bytes, so to8 gives v back; below 16 bits the division
        // rounds down, so 128 at depth 2 becomes 1.
        if (depth == 16) return static_cast<std::uint16_t>(v * 257);
        return static_cast<std::uint16_t>(v * top / 255);
    };
    std::map<std::array<std::uint8_t, 4>, std::uint16_t> index_of;
    for (std::size_t i = 0; i + 3 < colours.size(); i += 4) {
        const std::uint8_t* px = &colours[i];
        switch (type) {
            case grey: p.samples.push_back(sample(px[0])); break;
            case grey_alpha: p.samples.insert(p.samples.end(), {sample(px[0]), sample(px[3])}); break;
            case rgb: p.samples.insert(p.samples.end(), {sample(px[0]), sample(px[1]), sample(px[2])}); break;
            case rgba:
                p.samples.insert(p.samples.end(), {sample(px[0]), sample(px[1]), sample(px[2]), sample(px[3])});
                break;
            case indexed: {
                // Alpha is part of the key, so colours that differ only in alpha get separate
                // palette entries.
                const std::array<std::uint8_t, 4> colour = {px[0], px[1], px[2], px[3]};
                auto found = index_of.find(colour);
                if (found == index_of.end()) {
                    if (p.palette.size() > static_cast<std::size_t>(top))
                        throw std::invalid_argument("more colours than the depth indexes");
                    found = index_of.emplace(colour, static_cast<std::uint16_t>(p.palette.size())).first;
                    p.palette.push_back({px[0], px[1], px[2]});
                    p.palette_alpha.push_back(px[3]);
                }
                p.samples.push_back(found->second);
                break;
            }
        }
    }
    // Opaque entries at the end are dropped to keep tRNS short; an all-opaque palette leaves it
    // empty, and png_file then writes no tRNS.
    if (type == indexed) {
        while (!p.palette_alpha.empty() && p.palette_alpha.back() == 255) p.palette_alpha.pop_back();
    }
    return p;
}

}  // namespace pngfix
