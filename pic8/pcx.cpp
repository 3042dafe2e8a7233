#include "pcx.h"


#include "bytes.h"
#include "fatal.h"
#include "output_file.h"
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

unsigned char read_byte(std::FILE* file, const char* name) {
    int byte = std::fgetc(file);
    if (byte == EOF) internal_error("\nNem tud olvasni PCX-ben", name);
    return static_cast<unsigned char>(byte);
}

void write_byte(std::FILE* file, int byte, const char* name) {
    if (std::fputc(byte, file) == EOF) internal_error("pcxsave-ben nem ir!: ", name);
}

// Decodes one row; packets are read until the column reaches the bytes per
// line. A run that goes past it is finished and its surplus dropped, and
// columns from xsize on are dropped too.
void read_row(pic8& picture, std::int32_t y, std::int16_t bytes_per_line, std::FILE* file, const char* name) {
    std::int32_t column = 0;
    do {
        unsigned char value = read_byte(file, name);
        int count = 1;
        if (value >= count_flag) {
            count = value & 0x3F;
            value = read_byte(file, name);
        }
        for (int i = 0; i < count; ++i, ++column) {
            if (column < picture.xsize()) picture.ppixel(column, y, value);
        }
    } while (static_cast<std::int16_t>(column) < bytes_per_line);
}

void write_row(const pic8& picture, std::int32_t y, std::FILE* file, const char* name) {
    for (std::int32_t x = 0; x < picture.xsize();) {
        const unsigned char value = picture.gpixel(x, y);
        int run = 1;
        while (run < longest_run && x + run < picture.xsize() && picture.gpixel(x + run, y) == value) ++run;
        if (run >= 2 || value >= 64) write_byte(file, count_flag + run, name);
        write_byte(file, value, name);
        x += run;
    }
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
    for (std::int32_t y = 0; y < picture.ysize(); ++y) read_row(picture, y, bytes_per_line, file, name);
}

std::int32_t pcxsave(const pic8& picture, const char* name, const unsigned char* palette) {
    output_file output;
    std::FILE* file = output.open(name);
    if (!file) internal_error("pcxsave-ben nem nyilik file!: ", name);

    unsigned char header[pcx_header_size] = {};
    header[0] = manufacturer;
    header[1] = version;
    header[2] = run_length;
    header[3] = bits_per_pixel;
    put_le16(header + 8, static_cast<std::uint32_t>(picture.xsize() - 1));
    put_le16(header + 10, static_cast<std::uint32_t>(picture.ysize() - 1));
    put_le16(header + 12, 10);
    put_le16(header + 14, 10);
    header[65] = planes;
    put_le16(header + 66, static_cast<std::uint32_t>(picture.xsize()));
    put_le16(header + 68, 1);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header)
        internal_error("pcxsave-ben sikertelen iras!: ", name);

    for (std::int32_t y = 0; y < picture.ysize(); ++y) write_row(picture, y, file, name);
    write_byte(file, pcx_palette_marker, name);
    for (int i = 0; i < pcx_palette_size; ++i) write_byte(file, (palette[i] * 4) & 0xFF, name);

    if (!output.commit()) internal_error("pcxsave-ben nem ir!: ", name);
    return 1;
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
