/*
 * Reads and writes PCX pictures of the one form the header describes. A reader calls
 * pcx_read_header, then pcx_read_rows into storage of the header's size, and takes the palette
 * separately from the file's last bytes with pcx_read_palette; pcx_size reads only the size from
 * the first bytes. Writing goes through pcx_encoder: its constructor emits the header, put_row
 * encodes rows in order, and finish appends the palette and flushes. Decoder and encoder both work
 * in the source's window or the sink's buffer through local pointers, syncing back with take or
 * advance_to before any refill or flush.
 */
#include "pcx.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bytes.h"

namespace {

constexpr std::uint8_t manufacturer = 10;
constexpr std::uint8_t version = 5;
constexpr std::uint8_t run_length = 1;
constexpr std::uint8_t bits_per_pixel = 8;
constexpr std::uint8_t planes = 1;
// Bytes from C0 up carry a count in their low six bits, so 63 is the longest run one packet can
// hold.
constexpr int count_flag = 0xC0;
constexpr int longest_run = 63;

// Offsets in the header.
constexpr int at_xmin = 4;
constexpr int at_ymin = 6;
constexpr int at_xmax = 8;
constexpr int at_ymax = 10;
constexpr int at_resolution = 12;
constexpr int at_planes = 65;
constexpr int at_bytes_per_line = 66;
constexpr int at_palette_type = 68;
// The window fields end after ymax, at byte 10 + 2, so pcx_size needs only these first 12 bytes.
constexpr int window_end = 12;

// Reads the little-endian field as two's complement: bytes FF FF give -1.
std::int16_t get_signed16(const unsigned char* p) { return static_cast<std::int16_t>(get_le16(p)); }

// Decodes one row through a pointer of the loop's own, straight from the
// source's window; false when the source ends inside the row.
bool read_row(unsigned char* row, std::int32_t width, std::int16_t bytes_per_line, byte_source& in) {
    const unsigned char* next = in.window();
    const unsigned char* end = next + in.available();
    std::int64_t column = 0;  // a row may run on long past 2^31 columns
    do {
        // The consumed part is handed back with take, the window refilled and both pointers
        // reloaded from the new window, so that no packet is split across a refill.
        if (end - next < 2) {  // a packet takes at most two bytes
            in.take(static_cast<std::size_t>(next - in.window()));
            in.fill(2);
            next = in.window();
            end = next + in.available();
        }
        // Nothing left even after the refill means the source ended inside the row.
        if (next == end) return false;
        const unsigned char value = *next++;
        if (value < count_flag) {
            // Columns at or past the width still count toward bytes_per_line but are not stored,
            // so row needs only width bytes.
            if (column < width) row[column] = value;
            ++column;
            continue;
        }
        // A count byte whose value byte is missing also counts as the row cut short.
        if (next == end) return false;
        const unsigned char repeated = *next++;
        const int count = value & 0x3F;
        // Example: width 5, column 4, packet C3 09 stores one 09 at column 4 and moves column to
        // 7.
        if (column < width)
            std::memset(row + column, repeated, static_cast<std::size_t>(std::min<std::int64_t>(count, width - column)));
        column += count;
    } while (static_cast<std::int16_t>(column) < bytes_per_line);
    // Hands the consumed bytes back so that the next row, or the caller, starts right after this
    // row.
    in.take(static_cast<std::size_t>(next - in.window()));
    return true;
}

// The number of bytes from p on, at most limit, that equal p[0] without a
// break; eight are compared at a time, the first differing byte being the
// lowest one of the word that differs.
static_assert(std::endian::native == std::endian::little, "the run search reads words little-endian");
std::int32_t equal_run(const unsigned char* p, std::int32_t limit) {
    // Example: p = 5 5 5 7 ..., limit 63: the word from p + 1 xored with 05 repeated has its first
    // nonzero byte at index 2, countr_zero 17 / 8 = 2, so the run is 1 + 2 = 3.
    const std::uint64_t repeated = 0x0101010101010101u * p[0];
    std::int32_t run = 1;
    for (; run + 8 <= limit; run += 8) {
        std::uint64_t next;
        std::memcpy(&next, p + run, sizeof next);
        if (const std::uint64_t differ = next ^ repeated) return run + std::countr_zero(differ) / 8;
    }
    while (run < limit && p[run] == p[0]) ++run;
    return run;
}

}  // namespace

// Maps each status to its text, whether it goes through user_error or internal_error, and whether
// the file name follows; ok has no text.
pcx_message pcx_status_message(pcx_status status) {
    constexpr bool user = true;
    constexpr bool internal = false;
    constexpr bool named = true;
    switch (status) {
        case pcx_status::ok: return {nullptr, internal, !named};
        case pcx_status::header_cut_short: return {"Nem olvas PCX file-bol!: ", internal, named};
        case pcx_status::not_pcx:
        case pcx_status::other_version:
        case pcx_status::not_run_length:
        case pcx_status::other_depth:
        case pcx_status::other_planes: return {"\nNem megfelelo PCX file header!", internal, named};
        case pcx_status::too_large: return {"The picture is wider or taller than 32767 pixels:", user, named};
        case pcx_status::empty: return {"sizep tul pici pic8::lefoglalban!", internal, !named};
        case pcx_status::no_memory: return {"pic8::alloc memory!", user, !named};
        case pcx_status::rows_cut_short: return {"\nNem tud olvasni PCX-ben", internal, named};
        case pcx_status::palette_cut_short: return {"Error 769 in PCX file!: ", user, named};
        case pcx_status::palette_marker: return {"Palette error 0x0C in PCX file!: ", user, named};
    }
    // Reached only for a value outside the enumerators, which gets the same answer as ok.
    return {nullptr, internal, !named};
}

pcx_status pcx_read_header(byte_source& in, pcx_header& header) {
    unsigned char h[pcx_header_size];
    // Every field is filled before any test, so a caller can still see the values of a refused
    // header.
    if (!in.read(h, sizeof h)) return pcx_status::header_cut_short;
    header.manufacturer = h[0];
    header.version = h[1];
    header.encoding = h[2];
    header.bits_per_pixel = h[3];
    header.planes = h[at_planes];
    header.xmin = get_signed16(h + at_xmin);
    header.ymin = get_signed16(h + at_ymin);
    header.xmax = get_signed16(h + at_xmax);
    header.ymax = get_signed16(h + at_ymax);
    header.bytes_per_line = get_signed16(h + at_bytes_per_line);
    if (header.manufacturer != manufacturer) return pcx_status::not_pcx;
    if (header.version != version) return pcx_status::other_version;
    if (header.encoding != run_length) return pcx_status::not_run_length;
    if (header.bits_per_pixel != bits_per_pixel) return pcx_status::other_depth;
    if (header.planes != planes) return pcx_status::other_planes;
    return pcx_status::ok;
}

pcx_status pcx_read_rows(byte_source& in, const pcx_header& header, unsigned char* const* rows) {
    for (std::int32_t y = 0; y < header.height(); ++y) {
        // Stops at the first row the source cannot complete; rows before it keep what was decoded.
        if (!read_row(rows[y], header.width(), header.bytes_per_line, in)) return pcx_status::rows_cut_short;
    }
    return pcx_status::ok;
}

pcx_status pcx_read_palette(std::span<const unsigned char> file, unsigned char* palette) {
    if (file.size() < pcx_trailer_size) return pcx_status::palette_cut_short;
    // The trailer is taken from the span's end, so the whole file and its last 769 bytes alone
    // give the same palette.
    const unsigned char* trailer = file.data() + file.size() - pcx_trailer_size;
    if (trailer[0] != pcx_palette_marker) return pcx_status::palette_marker;
    // Example: 255 becomes 63, 4 becomes 1, 3 becomes 0.
    for (int i = 0; i < pcx_palette_size; ++i) palette[i] = static_cast<unsigned char>(trailer[1 + i] >> 2);
    return pcx_status::ok;
}

bool pcx_size(std::span<const unsigned char> start, std::int32_t& width, std::int32_t& height) {
    if (start.size() < window_end || start[0] != manufacturer) return false;
    // Widening to 32 bits before subtracting keeps extreme windows exact: xmax 32767 and xmin
    // -32768 give 65536; a reversed window is returned as zero or less.
    width = std::int32_t{get_signed16(start.data() + at_xmax)} - get_signed16(start.data() + at_xmin) + 1;
    height = std::int32_t{get_signed16(start.data() + at_ymax)} - get_signed16(start.data() + at_ymin) + 1;
    return true;
}

pcx_encoder::pcx_encoder(byte_sink& out, std::int32_t width, std::int32_t height) : out_(out), width_(width) {
    // Zero-initialising leaves xmin, ymin, the 16-colour palette, the reserved byte and the filler
    // all zero, as the format table wants.
    unsigned char header[pcx_header_size] = {};
    header[0] = manufacturer;
    header[1] = version;
    header[2] = run_length;
    header[3] = bits_per_pixel;
    put_le16(header + at_xmax, static_cast<std::uint32_t>(width - 1));
    put_le16(header + at_ymax, static_cast<std::uint32_t>(height - 1));
    put_le16(header + at_resolution, 10);
    put_le16(header + at_resolution + 2, 10);
    header[at_planes] = planes;
    put_le16(header + at_bytes_per_line, static_cast<std::uint32_t>(width));
    put_le16(header + at_palette_type, 1);
    out_.put(header, sizeof header);
}

// Runs of 2 to 63 equal pixels as a count pair; a lone pixel below 64 as
// itself, from 64 up as C1 and the value. The loop keeps its place in the
// sink's buffer in a pointer of its own.
void pcx_encoder::put_row(const unsigned char* row) {
    const std::int32_t width = width_;
    unsigned char* out = out_.cursor();
    // Up to two bytes before the limit a whole packet still fits, so one test per packet suffices;
    // when it fails the position is synced, the buffer flushed and both pointers reloaded.
    unsigned char* last = out_.limit() - 2;  // room for one packet up to here
    for (std::int32_t x = 0; x < width;) {
        if (out > last) {
            out_.advance_to(out);
            out_.flush();
            out = out_.cursor();
            last = out_.limit() - 2;
        }
        const unsigned char value = row[x];
        // A pixel unlike the next, or the row's last, skips the word search; otherwise equal_run
        // gives at least 2, capped at 63 and at the row's end.
        const bool lone = x + 1 == width || row[x + 1] != value;
        const std::int32_t run = lone ? 1 : equal_run(row + x, std::min(longest_run, width - x));
        // Example: 3 3 3 200 becomes C3 03, then C1 C8; the count pair for lone values from 64 up
        // also keeps values C0 to FF from being read as count bytes.
        if (run >= 2 || value >= 64) *out++ = static_cast<unsigned char>(count_flag + run);
        *out++ = value;
        x += run;
    }
    // Records how far the row was written, so the next put_row or finish continues after it.
    out_.advance_to(out);
}

void pcx_encoder::finish(const unsigned char* palette) {
    // Asks for room for the whole 769-byte trailer before writing it through the cursor.
    out_.room(pcx_trailer_size);
    unsigned char* out = out_.cursor();
    *out++ = pcx_palette_marker;
    // Example: 63 becomes 252.
    for (int i = 0; i < pcx_palette_size; ++i) *out++ = static_cast<unsigned char>(palette[i] * 4);
    out_.advance_to(out);
    out_.flush();
}
