#include "pcx.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bytes.h"
#include "fatal.h"
#include "input_buffer.h"
#include "platform.h"

namespace {

constexpr unsigned char manufacturer = 10;
constexpr unsigned char version = 5;
constexpr unsigned char run_length = 1;
constexpr unsigned char bits_per_pixel = 8;
constexpr unsigned char planes = 1;
constexpr int count_flag = 0xC0;
constexpr int longest_run = 63;

std::int16_t get_signed16(const unsigned char* p) { return static_cast<std::int16_t>(get_le16(p)); }

// Decodes one row; packets are read until the column reaches the bytes per
// line. A run that goes past it is finished and its surplus dropped, and
// columns from width on are dropped too. The bytes are taken through a
// pointer of the loop's own, straight from the read buffer.
void read_row(unsigned char* row, std::int32_t width, std::int16_t bytes_per_line, input_buffer& in,
              const char* name) {
    const unsigned char* next = in.window();
    const unsigned char* end = next + in.available();
    std::int64_t column = 0;  // a row may run on long past 2^31 columns
    do {
        if (end - next < 2) {  // a packet takes at most two bytes
            in.take(static_cast<std::size_t>(next - in.window()));
            in.fill(2);
            next = in.window();
            end = next + in.available();
        }
        if (next == end) internal_error("\nNem tud olvasni PCX-ben", name);
        const unsigned char value = *next++;
        if (value < count_flag) {
            if (column < width) row[column] = value;
            ++column;
            continue;
        }
        if (next == end) internal_error("\nNem tud olvasni PCX-ben", name);
        const unsigned char repeated = *next++;
        const int count = value & 0x3F;
        if (column < width)
            std::memset(row + column, repeated, static_cast<std::size_t>(std::min<std::int64_t>(count, width - column)));
        column += count;
    } while (static_cast<std::int16_t>(column) < bytes_per_line);
    in.take(static_cast<std::size_t>(next - in.window()));
}

// The number of bytes from p on, at most limit, that equal p[0] without a
// break; eight are compared at a time, the first differing byte being the
// lowest one of the word that differs.
static_assert(std::endian::native == std::endian::little, "the run search reads words little-endian");
std::int32_t equal_run(const unsigned char* p, std::int32_t limit) {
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

void pcxload(pic8& picture, const char* name, std::FILE* file) {
    picture.success_ = 1;
    unsigned char header[pcx_header_size];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) internal_error("Nem olvas PCX file-bol!: ", name);
    if (header[0] != manufacturer || header[1] != version || header[2] != run_length ||
        header[3] != bits_per_pixel || header[65] != planes)
        internal_error("\nNem megfelelo PCX file header!", name);

    const std::int32_t width = get_signed16(header + 8) - get_signed16(header + 4) + 1;
    const std::int32_t height = get_signed16(header + 10) - get_signed16(header + 6) + 1;
    check_picture_size(width, height, name);
    picture.alloc(width, height);

    const std::int16_t bytes_per_line = get_signed16(header + 66);
    input_buffer in(file);
    for (std::int32_t y = 0; y < picture.ysize(); ++y)
        read_row(picture.row(y), picture.xsize(), bytes_per_line, in, name);
}

std::int32_t pcxsave(const pic8& picture, const char* name, const unsigned char* palette) {
    pcx_writer writer(name, picture.xsize(), picture.ysize());
    for (std::int32_t y = 0; y < picture.ysize(); ++y) writer.put_row(picture.row(y));
    writer.finish(palette);
    return 1;
}

pcx_writer::pcx_writer(const char* name, std::int32_t width, std::int32_t height) : name_(name), width_(width) {
    file_ = output_.open(name);
    if (!file_) internal_error("pcxsave-ben nem nyilik file!: ", name);

    unsigned char header[pcx_header_size] = {};
    header[0] = manufacturer;
    header[1] = version;
    header[2] = run_length;
    header[3] = bits_per_pixel;
    put_le16(header + 8, static_cast<std::uint32_t>(width - 1));
    put_le16(header + 10, static_cast<std::uint32_t>(height - 1));
    put_le16(header + 12, 10);
    put_le16(header + 14, 10);
    header[65] = planes;
    put_le16(header + 66, static_cast<std::uint32_t>(width));
    put_le16(header + 68, 1);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header)
        internal_error("pcxsave-ben sikertelen iras!: ", name);
}

// Runs of 2 to 63 equal pixels as a count pair; a lone pixel below 64 as
// itself, from 64 up as C1 and the value.
// The loop keeps its place in the buffer in a pointer of its own.
void pcx_writer::put_row(const unsigned char* row) {
    const std::int32_t width = width_;
    unsigned char* out = buffer_ + used_;
    unsigned char* const last = buffer_ + capacity - 2;  // room for one packet up to here
    for (std::int32_t x = 0; x < width;) {
        if (out > last) {
            used_ = static_cast<std::size_t>(out - buffer_);
            flush();
            out = buffer_;
        }
        const unsigned char value = row[x];
        const bool lone = x + 1 == width || row[x + 1] != value;
        const std::int32_t run = lone ? 1 : equal_run(row + x, std::min(longest_run, width - x));
        if (run >= 2 || value >= 64) *out++ = static_cast<unsigned char>(count_flag + run);
        *out++ = value;
        x += run;
    }
    used_ = static_cast<std::size_t>(out - buffer_);
}

void pcx_writer::finish(const unsigned char* palette) {
    if (capacity - used_ < 1 + pcx_palette_size) flush();
    buffer_[used_++] = pcx_palette_marker;
    for (int i = 0; i < pcx_palette_size; ++i) buffer_[used_++] = static_cast<unsigned char>(palette[i] * 4);
    flush();
    if (!output_.commit()) internal_error("pcxsave-ben nem ir!: ", name_);
}

void pcx_writer::flush() {
    if (std::fwrite(buffer_, 1, used_, file_) != used_) internal_error("pcxsave-ben nem ir!: ", name_);
    used_ = 0;
}

void pcxpalette(const char* name, unsigned char* buffer) {
    std::FILE* file = platform::open_input(name);
    if (!file) user_error("Could not open PCX file!:", name);
    if (std::fseek(file, -(pcx_palette_size + 1), SEEK_END) != 0) user_error("Error 769 in PCX file!: ", name);
    const int marker = std::fgetc(file);
    if (marker == EOF) user_error("Cannot read from file!:", name);
    if (marker != pcx_palette_marker) user_error("Palette error 0x0C in PCX file!: ", name);
    if (std::fread(buffer, 1, pcx_palette_size, file) != pcx_palette_size) user_error("Cannot read from file!: ", name);
    for (int i = 0; i < pcx_palette_size; ++i) buffer[i] = static_cast<unsigned char>(buffer[i] >> 2);
    std::fclose(file);
}
