/*
 * Moves true-colour TGA files between a byte_source or byte_sink and rows of 16-bit pixel words.
 * Reading takes two calls in order: tga_read_header parses the 18-byte header, refuses unread
 * image types and depths and passes over the ID and colour map; tga_read_pixels then fills the
 * rows through a pixel_reader, raw or by run-length packets, placing rows and reversing them as
 * the descriptor says. Writing builds a header for the chosen tga_form and stores each row raw,
 * widened through put_pixel, or as packets from put_packets. tga_status_message turns each status
 * into its text and refused form.
 */
#include "tga.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bytes.h"

// 16-bit pixel words pass between a file and the rows in one copy, as they
// stand in memory.
static_assert(std::endian::native == std::endian::little, "pixel words are kept in file order");

namespace {

constexpr std::uint8_t type_raw = 2;
constexpr std::uint8_t type_run_length = 10;
constexpr std::uint8_t has_colormap = 1;
constexpr std::uint8_t top_row_first = 0x20;
constexpr std::uint8_t right_to_left = 0x10;
// Bit 7 of a packet header marks a run; the low 7 bits hold the count minus one, so a packet
// covers 1 to 128 pixels.
constexpr int run_packet = 0x80;
constexpr int longest_packet = 128;

// Offsets in the header.
constexpr int at_image_type = 2;
constexpr int at_colormap_first = 3;
constexpr int at_colormap_length = 5;
constexpr int at_colormap_entry_bits = 7;
constexpr int at_width = 12;
constexpr int at_height = 14;
constexpr int at_depth = 16;
constexpr int at_descriptor = 17;

// Only reached for image types other than 2 and 10, so that the refusal names the form the file
// has.
tga_status type_refusal(std::uint8_t image_type) {
    switch (image_type) {
        case 0: return tga_status::no_image;
        case 1: return tga_status::colour_mapped;
        case 3: return tga_status::grey;
        case 9: return tga_status::rle_colour_mapped;
        case 11: return tga_status::rle_grey;
        default: return tga_status::unknown_type;
    }
}

// Bytes of a stored pixel of the given depth; 0 for a depth not read.
int pixel_bytes(std::uint8_t depth) {
    switch (depth) {
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}

// Bytes between the image ID and the pixels.
std::size_t colormap_bytes(const tga_header& header) {
    if (header.colormap_type != has_colormap) return 0;
    // Entry bytes round up: 256 entries of 24 bits take 768 bytes, and 15-bit entries take 2 bytes
    // each. Any colour-map type but 1 skips nothing, whatever length is stored.
    return std::size_t{header.colormap_length} * ((header.colormap_entry_bits + 7u) / 8u);
}

// Stored pixels of 3 or 4 bytes as pixel words: 8-bit channels cut to 5 bits.
template <int bytes>
void convert_stored(const unsigned char* stored, std::uint16_t* into, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, stored += bytes) {
        // Stored order is blue, green, red while pixel_word takes red first: bytes FF 80 00 give
        // red 0, green 16, blue 31, word 0x021F.
        into[i] = pixel_word(stored[2], stored[1], stored[0]);
    }
}

void convert_pixels(const unsigned char* stored, int bytes, std::uint16_t* into, std::int32_t count) {
    // Callers handle 2-byte pixels themselves, so bytes is 3 or 4 here.
    if (bytes == 3) convert_stored<3>(stored, into, count);
    else convert_stored<4>(stored, into, count);
}

// The alpha bytes (the fourth of each) of count stored 4-byte pixels.
void gather_alpha(const unsigned char* stored, std::int32_t count, tga_alpha_range& alpha) {
    for (std::int32_t i = 0; i < count; ++i) alpha.add(stored[4 * i + 3]);
}

// The pixel reader of one file: its source, the size of a stored pixel and,
// when asked, where the alpha bytes of 4-byte pixels are gathered.
class pixel_reader {
public:
    pixel_reader(byte_source& in, int bytes, tga_alpha_range* alpha)
        : in_(in), bytes_(bytes), alpha_(bytes == 4 ? alpha : nullptr) {}

    // The next count stored pixels as pixel words, in place: 16-bit words in
    // one read straight into place, wider pixels converted where the source
    // holds them.
    tga_status pixels(std::uint16_t* into, std::int32_t count) {
        if (bytes_ == 2)
            return in_.read(into, 2 * static_cast<std::size_t>(count)) ? tga_status::ok : tga_status::words_cut_short;
        const auto size = static_cast<std::size_t>(bytes_);
        while (count > 0) {
            // At least one whole pixel must be there. n is how many whole pixels the window holds,
            // capped at count: 10 bytes of 3-byte pixels with count 5 give n 3, and the leftover
            // byte stays for the next fill.
            if (in_.fill(size) < size) return tga_status::pixels_cut_short;
            const auto n = static_cast<std::int32_t>(std::min(static_cast<std::size_t>(count), in_.available() / size));
            if (alpha_) gather_alpha(in_.window(), n, *alpha_);
            convert_pixels(in_.window(), bytes_, into, n);
            // Only whole pixels are taken, so a partial pixel stays at the window's start for
            // fill() to extend.
            in_.take(n * size);
            into += n;
            count -= n;
        }
        return tga_status::ok;
    }

    // A row of run-length packets. A packet that runs past the end of the row
    // stores nothing beyond it and fails once it has been read.
    tga_status packet_row(std::uint16_t* row, std::int32_t width) {
        for (std::int32_t x = 0; x < width;) {
            const int header = in_.get();
            if (header < 0) return tga_status::pixels_cut_short;
            // Header 0x85 gives a run of 6 pixels; 0x05 gives 6 raw pixels.
            const std::int32_t count = (header & 0x7f) + 1;
            // fits is how many of the packet's pixels still belong to this row.
            const std::int32_t fits = std::min(count, width - x);
            if (header & run_packet) {
                std::uint16_t word;
                if (!run_pixel(word)) return tga_status::pixels_cut_short;
                std::fill_n(row + x, fits, word);
            } else {
                // A raw packet that crosses the row end is still read whole, into this scratch
                // space of the longest packet, so the source stays at the next packet. Width 10, x
                // 8, count 4: fits 2, the four pixels go aside, x becomes 12 and the row fails;
                // its last two words keep what they held.
                std::uint16_t aside[longest_packet];
                const tga_status read = pixels(count == fits ? row + x : aside, count);
                if (read != tga_status::ok) return read;
            }
            x += count;
            // x passes width only after a packet that crosses the row end; the packet has then
            // been read in full.
            if (x > width) return tga_status::packet_past_row;
        }
        return tga_status::ok;
    }

private:
    // The one stored pixel of a run packet.
    bool run_pixel(std::uint16_t& word) {
        // Four bytes hold a stored pixel of any depth read.
        unsigned char stored[4];
        if (!in_.read(stored, static_cast<std::size_t>(bytes_))) return false;
        if (alpha_) gather_alpha(stored, 1, *alpha_);
        if (bytes_ == 2) word = get_le16(stored);
        else convert_pixels(stored, bytes_, &word, 1);
        return true;
    }

    byte_source& in_;
    int bytes_;
    tga_alpha_range* alpha_;  // null but for 4-byte pixels when asked
};

// Writing: one stored pixel of a pixel word.
unsigned char* put_pixel(unsigned char* out, std::uint16_t word, int bytes) {
    // Two bytes store the word as it stands, bit 15 included.
    if (bytes == 2) {
        put_le16(out, word);
        return out + 2;
    }
    auto expand = [word](int shift) {
        const int v = (word >> shift) & 31;
        // The top bits fill the low three: v 31 gives 248 | 7 = 255, v 16 gives 132, and reading
        // drops the low three bits back to 16.
        return static_cast<unsigned char>(v << 3 | v >> 2);
    };
    // Blue, green and red come from bits 0, 5 and 10; bit 15 is not stored.
    out[0] = expand(0);
    out[1] = expand(5);
    out[2] = expand(10);
    if (bytes == 4) out[3] = 255;
    return out + bytes;
}

void put_pixels(byte_sink& out, const std::uint16_t* words, std::int32_t count, int bytes) {
    constexpr std::int32_t piece = 1024;
    for (std::int32_t done = 0; done < count; done += piece) {
        const std::int32_t n = std::min(piece, count - done);
        // Room for four bytes a pixel whatever the depth: 1024 pixels need at most 4096 bytes, the
        // size of memory_sink's buffer, so room() never asks more than either buffer holds.
        out.room(static_cast<std::size_t>(n) * 4);
        unsigned char* at = out.cursor();
        for (std::int32_t i = 0; i < n; ++i) at = put_pixel(at, words[done + i], bytes);
        out.advance_to(at);
    }
}

// One row as packets: runs of two or more equal pixels, raw stretches
// between them.
void put_packets(byte_sink& out, const std::uint16_t* row, std::int32_t width, int bytes) {
    for (std::int32_t x = 0; x < width;) {
        std::int32_t run = 1;
        while (x + run < width && run < longest_packet && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            out.put_byte(static_cast<unsigned char>(run_packet | (run - 1)));
            put_pixels(out, row + x, 1, bytes);
            x += run;
            continue;
        }
        std::int32_t raw = 1;
        while (x + raw < width && raw < longest_packet && row[x + raw] != row[x + raw - 1]) ++raw;
        // The last pixel of the stretch may start the next run.
        if (x + raw < width && raw > 1 && row[x + raw] == row[x + raw - 1]) --raw;
        // Row A B C C: the stretch grows to A B C, then gives C back because the next C equals it,
        // so a raw packet 0x01 A B is followed by a run 0x81 C.
        out.put_byte(static_cast<unsigned char>(raw - 1));
        put_pixels(out, row + x, raw, bytes);
        x += raw;
    }
}

// raw32 and rle32 reach the default: 4 bytes.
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

}  // namespace

tga_message tga_status_message(tga_status status) {
    switch (status) {
        case tga_status::ok: return {nullptr, nullptr};
        case tga_status::header_cut_short: return {"Nem tud olvasni tga file-bol!", nullptr};
        case tga_status::no_image: return {"Not supported tga format!", "pixel-less"};
        case tga_status::colour_mapped: return {"Not supported tga format!", "colour-mapped"};
        case tga_status::grey: return {"Not supported tga format!", "grey"};
        case tga_status::rle_colour_mapped: return {"Not supported tga format!", "run-length colour-mapped"};
        case tga_status::rle_grey: return {"Not supported tga format!", "run-length grey"};
        case tga_status::unknown_type: return {"Not supported tga format!", nullptr};
        case tga_status::unsupported_depth: return {"Not supported Color Depth in tga format!", nullptr};
        case tga_status::empty: return {"sizep tul pici pic15::lefoglalban!", nullptr};
        case tga_status::too_wide: return {"The picture is wider than 28672 pixels:", nullptr};
        case tga_status::no_memory: return {"pic15::alloc nem tudott lefoglalni!", nullptr};
        case tga_status::words_cut_short: return {"pic15::tgabeolvas-ban nem olvas sort!", nullptr};
        case tga_status::pixels_cut_short: return {"Can't read from file", nullptr};
        case tga_status::packet_past_row: return {"pic15::tgabeolvas-ban ciklus vegen x > xsize!", nullptr};
        case tga_status::over_limits: return {"The picture is larger than the limits allow:", nullptr};
    }
    // Reached only for a value outside the enumerators.
    return {nullptr, nullptr};
}

const char* tga_status_text(tga_status status) { return tga_status_message(status).text; }

const char* tga_refused_form(tga_status status) { return tga_status_message(status).form; }

tga_status tga_read_header(byte_source& in, tga_header& header) {
    unsigned char h[tga_header_size];
    // Fewer than 18 bytes refuse the file before any header field is set.
    if (!in.read(h, sizeof h)) return tga_status::header_cut_short;
    header.id_length = h[0];
    header.colormap_type = h[1];
    header.image_type = h[at_image_type];
    header.colormap_first = get_le16(h + at_colormap_first);
    header.colormap_length = get_le16(h + at_colormap_length);
    header.colormap_entry_bits = h[at_colormap_entry_bits];
    header.width = get_le16(h + at_width);
    header.height = get_le16(h + at_height);
    header.depth = h[at_depth];
    header.descriptor = h[at_descriptor];
    // Image type is checked before the skip, so a refused type leaves the source just after the
    // header.
    if (header.image_type != type_raw && header.image_type != type_run_length) return type_refusal(header.image_type);
    // A skip past the end is quiet; a file that short fails later as pixels cut short.
    in.skip(header.id_length + colormap_bytes(header));
    // Depth is refused only after the skip, so the source already stands at the pixels.
    if (pixel_bytes(header.depth) == 0) return tga_status::unsupported_depth;
    return tga_status::ok;
}

tga_status tga_read_pixels(byte_source& in, const tga_header& header, std::uint16_t* const* rows,
                           tga_alpha_range* alpha) {
    pixel_reader reader(in, pixel_bytes(header.depth), alpha);
    const std::int32_t width = header.width;
    const std::int32_t height = header.height;
    for (std::int32_t r = 0; r < height; ++r) {
        // With bit 5 clear the file stores the bottom row first: with height 3, r 0 fills rows[2].
        std::uint16_t* row = rows[header.descriptor & top_row_first ? r : height - 1 - r];
        const tga_status read =
            header.image_type == type_raw ? reader.pixels(row, width) : reader.packet_row(row, width);
        if (read != tga_status::ok) return read;
        // The whole row is read before it is reversed, so packets fill it in file order.
        if (header.descriptor & right_to_left) std::reverse(row, row + width);
    }
    return tga_status::ok;
}

bool tga_size(std::span<const unsigned char> start, std::int32_t& width, std::int32_t& height) {
    // Nothing but length is checked: width and height come from those bytes whatever image type
    // the file has.
    if (start.size() < tga_size_bytes) return false;
    width = get_le16(start.data() + at_width);
    height = get_le16(start.data() + at_height);
    return true;
}

void tga_write(byte_sink& out, std::int32_t width, std::int32_t height, const std::uint16_t* const* rows,
               tga_form form, bool top_first) {
    const int bytes = stored_bytes(form);
    unsigned char header[tga_header_size] = {};
    // The header starts zeroed, so ID length, colour-map fields and origins are written as 0.
    header[at_image_type] = run_length(form) ? type_run_length : type_raw;
    put_le16(header + at_width, static_cast<std::uint32_t>(width));
    put_le16(header + at_height, static_cast<std::uint32_t>(height));
    // 2-byte pixels are written as depth 16, wider ones as 24 or 32.
    header[at_depth] = static_cast<unsigned char>(bytes == 2 ? 16 : 8 * bytes);
    header[at_descriptor] = top_first ? top_row_first : 0;
    out.put(header, sizeof header);
    for (std::int32_t r = 0; r < height; ++r) {
        // The descriptor bit set above matches this order, so a reader gets rows[0] back as the
        // top row.
        const std::uint16_t* row = rows[top_first ? r : height - 1 - r];
        if (run_length(form)) {
            put_packets(out, row, width, bytes);
        } else if (bytes == 2) {
            // Raw 16-bit rows go out as the words stand in memory, little-endian by the assertion.
            out.put(row, 2 * static_cast<std::size_t>(width));
        } else {
            put_pixels(out, row, width, bytes);
        }
    }
    // The last buffered bytes go out here; failed() on the sink then tells whether every write
    // succeeded.
    out.flush();
}

std::vector<unsigned char> tga_file(const std::vector<std::uint16_t>& words, int w, int h, tga_form form,
                                    bool top_first) {
    std::vector<const std::uint16_t*> rows(static_cast<std::size_t>(h));
    // Rows point into the one vector w words apart, so words must hold at least w times h words.
    for (int y = 0; y < h; ++y) rows[static_cast<std::size_t>(y)] = words.data() + static_cast<std::size_t>(y) * w;
    std::vector<unsigned char> bytes;
    // memory_sink appends each flushed piece to bytes, and tga_write flushes at its end, so bytes
    // is complete on return.
    memory_sink out(bytes);
    tga_write(out, w, h, rows.data(), form, top_first);
    return bytes;
}
