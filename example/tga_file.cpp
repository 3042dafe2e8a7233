/*
 * Builds a TGA file in memory from 15-bit pixel words: an 18-byte header, then each row in stored
 * order, either as plain pixels or as run-length packets. put_pixel is the only place pixel bytes
 * are produced; put_packets only decides how pixels group into packets.
 */
#include "tga_file.h"

#include "bytes.h"

namespace {

constexpr int longest_packet = 128;

int stored_bytes(tga_form form) {
    switch (form) {
        case tga_form::raw16:
        case tga_form::rle16: return 2;
        case tga_form::raw24:
        case tga_form::rle24: return 3;
        default: return 4;
    }
}

bool run_length(tga_form form) {
    return form == tga_form::rle16 || form == tga_form::rle24 || form == tga_form::rle32;
}

void put_pixel(std::vector<unsigned char>& out, std::uint16_t word, int bytes) {
    if (bytes == 2) {
        out.push_back(static_cast<unsigned char>(word));
        out.push_back(static_cast<unsigned char>(word >> 8));
        return;
    }
    // A 5-bit channel is widened to 8 bits by repeating its top bits below: 31 gives 248 | 7 =
    // 255, and 16 gives 128 | 4 = 132.
    auto expand = [word](int shift) {
        const int v = (word >> shift) & 31;
        return static_cast<unsigned char>(v << 3 | v >> 2);
    };
    out.push_back(expand(0));
    out.push_back(expand(5));
    out.push_back(expand(10));
    if (bytes == 4) out.push_back(255);
}

// One row as packets: runs of two or more equal pixels, raw stretches between.
void put_packets(std::vector<unsigned char>& out, const std::uint16_t* row, int w, int bytes) {
    for (int x = 0; x < w;) {
        int run = 1;
        while (x + run < w && run < longest_packet && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            // A run header holds count − 1 in its low seven bits under the 0x80 flag, which is why
            // packets stop at 128 pixels.
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            put_pixel(out, row[x], bytes);
            x += run;
            continue;
        }
        // A raw stretch grows while neighbouring pixels differ. For A B C C it first reaches A B
        // C, then gives C back, so that C C is packed as a run of 2.
        int raw = 1;
        while (x + raw < w && raw < longest_packet && row[x + raw] != row[x + raw - 1]) ++raw;
        // The last pixel of the stretch may start the next run.
        if (x + raw < w && raw > 1 && row[x + raw] == row[x + raw - 1]) --raw;
        out.push_back(static_cast<unsigned char>(raw - 1));
        for (int i = 0; i < raw; ++i) put_pixel(out, row[x + i], bytes);
        x += raw;
    }
}

}  // namespace

std::vector<unsigned char> tga_file(const std::vector<std::uint16_t>& words, int w, int h, tga_form form,
                                    bool top_first) {
    const int bytes = stored_bytes(form);
    std::vector<unsigned char> out(18, 0);
    out[2] = run_length(form) ? 10 : 2;
    put_le16(out.data() + 12, static_cast<std::uint32_t>(w));
    put_le16(out.data() + 14, static_cast<std::uint32_t>(h));
    out[16] = static_cast<unsigned char>(bytes == 2 ? 16 : 8 * bytes);
    // Descriptor bit 0x20 marks the file's rows as stored top row first.
    out[17] = top_first ? 0x20 : 0;
    for (int r = 0; r < h; ++r) {
        // For bottom-first files, stored row 0 is source row h − 1.
        const std::uint16_t* row = words.data() + static_cast<std::size_t>(top_first ? r : h - 1 - r) * w;
        if (run_length(form)) {
            put_packets(out, row, w, bytes);
        } else {
            for (int x = 0; x < w; ++x) put_pixel(out, row[x], bytes);
        }
    }
    return out;
}
