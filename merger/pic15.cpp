/*
 * Loads TGA pictures (raw or run-length, 15, 16, 24 or 32 bits a pixel) into 16-bit pixel words
 * and writes pictures back as raw 16-bit TGA with the top row first. Loading runs tgabeolvas: it
 * reads the header, skips the image ID and colour map, sizes the storage through alloc, then fills
 * each row with read_pixels or read_packet_row from one input_buffer, mirroring rows as the
 * descriptor asks. Storage is a row table over separately allocated blocks, so every pixel access
 * goes through rows. Every fill in the program shares one lazily allocated row buffer,
 * Fillboxbuffer.
 */
#include "pic15.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "bytes.h"
#include "fatal.h"
#include "input_buffer.h"
#include "output_file.h"
#include "platform.h"
#include "text.h"

// Pixel words sit in memory exactly as TGA files store them, so 16-bit rows
// pass between a file and a picture in one read or write.
static_assert(std::endian::native == std::endian::little, "pic15 keeps pixel words in file order");

namespace {

// The TGA header, byte for byte as in the file.
struct desc {
    // Multi-byte fields are byte arrays, so the struct has no padding and matches the file byte
    // for byte; read them with get_le16.
    unsigned char id_length;
    unsigned char colormap_type;
    unsigned char image_type;
    unsigned char colormap_first[2];
    unsigned char colormap_length[2];
    unsigned char colormap_entry_bits;
    unsigned char x_origin[2];
    unsigned char y_origin[2];
    unsigned char width[2];
    unsigned char height[2];
    unsigned char depth;
    unsigned char descriptor;
};
static_assert(sizeof(desc) == 18, "the TGA header has no gaps");

// The only image types read: 2 is raw pixels, 10 is run-length packets.
constexpr unsigned char type_raw = 2;
constexpr unsigned char type_run_length = 10;
constexpr unsigned char has_colormap = 1;
// Descriptor bit 5; when it is clear, the file's first stored row is the bottom row of the
// picture.
constexpr unsigned char top_row_first = 0x20;
constexpr unsigned char right_to_left = 0x10;
// Bit 7 of a packet header marks a run; the low 7 bits hold the count minus one, so a packet has 1
// to longest_packet pixels.
constexpr int run_packet = 0x80;
constexpr int longest_packet = 128;

// One row of copies of the fill value, Fillboxbuffersize words, allocated by the first fillbox
// call and kept for every later one.
std::uint16_t* Fillboxbuffer = nullptr;

// Bytes of a stored pixel of the given depth; stops on any other depth.
int pixel_bytes(unsigned char depth) {
    // Depths 15 and 16 both store two-byte words, copied as they are, bit 15 included.
    switch (depth) {
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    }
    // internal_error ends the program, so no value is returned for other depths.
    internal_error("Not supported Color Depth in tga format!");
}

// Bytes between the image ID and the pixels.
long colormap_bytes(const desc& header) {
    // Colour-map entries are skipped only for colour-map type 1; entry bits round up to whole
    // bytes, so 256 entries of 24 bits skip 768 bytes and 15-bit entries take 2 bytes each.
    if (header.colormap_type != has_colormap) return 0;
    return static_cast<long>(get_le16(header.colormap_length)) * ((header.colormap_entry_bits + 7) / 8);
}

// Stored pixels of 3 or 4 bytes as pixel words: 8-bit channels cut to 5 bits.
template <int bytes>
void convert_stored(const unsigned char* stored, std::uint16_t* into, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, stored += bytes) {
        // Bytes are blue, green, red; each drops its three low bits. Blue 255, green 128, red 0
        // gives 31 | 16 << 5 = 0x021F. Bit 15 stays 0, and a 4-byte alpha is stepped over.
        into[i] = static_cast<std::uint16_t>((stored[2] >> 3) << 10 | (stored[1] >> 3) << 5 | stored[0] >> 3);
    }
}

void convert_pixels(const unsigned char* stored, int bytes, std::uint16_t* into, std::int32_t count) {
    // Only 3 or 4 reach here, because two-byte pixels are handled before conversion.
    if (bytes == 3) convert_stored<3>(stored, into, count);
    else convert_stored<4>(stored, into, count);
}

// The next count stored pixels as pixel words, in place: 16-bit words in one
// read straight into place, wider pixels converted where the read buffer
// holds them.
void read_pixels(input_buffer& in, int bytes, std::uint16_t* into, std::int32_t count) {
    // Two-byte words go straight into the row; this relies on the little-endian assertion above.
    if (bytes == 2) {
        if (!in.read(into, 2 * static_cast<std::size_t>(count)))
            internal_error("pic15::tgabeolvas-ban nem olvas sort!");
        return;
    }
    const auto size = static_cast<std::size_t>(bytes);
    while (count > 0) {
        // When less than one whole pixel is buffered, more is asked for; still short means the
        // file ended inside a pixel.
        if (in.available() < size && in.fill(size) < size) internal_error("Can't read from file");
        // Converts only the whole pixels the window holds. With 3-byte pixels, 10 buffered bytes
        // and 5 pixels wanted, 3 are converted and 9 bytes taken, and the next pass refills.
        const auto n = static_cast<std::int32_t>(std::min(static_cast<std::size_t>(count), in.available() / size));
        convert_pixels(in.window(), bytes, into, n);
        in.take(n * size);
        into += n;
        count -= n;
    }
}

// One pixel of a run packet.
std::uint16_t read_run_pixel(input_buffer& in, int bytes) {
    // Four bytes hold the widest stored pixel.
    unsigned char stored[4];
    if (!in.read(stored, bytes)) internal_error("Can't read from file");
    if (bytes == 2) return get_le16(stored);
    std::uint16_t word;
    convert_pixels(stored, bytes, &word, 1);
    return word;
}

// A packet that runs past the end of the row stores nothing beyond it and
// stops the reader once it has been read.
void read_packet_row(input_buffer& in, int bytes, std::uint16_t* row, std::int32_t width) {
    std::int32_t x = 0;
    while (x < width) {
        const int header = in.get();
        if (header < 0) internal_error("Can't read from file");
        // Pixel count 1 to 128, from the low 7 bits plus one.
        const std::int32_t count = (header & 0x7f) + 1;
        // Pixels that still fit into this row; a run writes only these.
        const std::int32_t fits = std::min(count, width - x);
        if (header & run_packet) {
            std::fill_n(row + x, fits, read_run_pixel(in, bytes));
        } else {
            // A raw packet that overruns the row is read into aside, which holds the longest
            // packet, so nothing is written past width; its pixels are thrown away.
            std::uint16_t aside[longest_packet];
            read_pixels(in, bytes, count == fits ? row + x : aside, count);
        }
        x += count;
        // Example: width 10, x 8, header 0x84 gives count 5. Row[8..9] are filled, x becomes 13,
        // and the reader stops.
        if (x > width) internal_error("pic15::tgabeolvas-ban ciklus vegen x > xsize!");
    }
}

}  // namespace

void check_row_fits(std::int32_t width) {
    // Computed in 64 bits so rounding the largest widths up cannot overflow. Width 28671 gives
    // stride 28672 and passes; width 28673 gives 28674 and stops.
    const std::int64_t stride = std::int64_t{width} + (width & 1);
    if (stride <= pic15_block_pixels) return;
    char shown[16];
    // Decimal width for the message.
    std::snprintf(shown, sizeof shown, "%d", static_cast<int>(width));
    internal_error("The picture is wider than 28672 pixels:", shown);
}

// alloc either returns 1 or ends the program.
pic15::pic15(std::int32_t new_width, std::int32_t new_height) { success = alloc(new_width, new_height); }

pic15::pic15(const char* name) {
    // Each '.' is tried in turn: "a.b.tga" loads through its second dot, while "a.tga.bak" matches
    // none and stops.
    for (const char* dot = std::strchr(name, '.'); dot; dot = std::strchr(dot + 1, '.')) {
        if (same_nocase(dot, ".tga")) {
            tgabeolvas(name);
            return;
        }
    }
    internal_error("pic15 konstruktor nem talalt jo kiterjesztest nevben!: ", name);
}

pic15::~pic15() {
    delete[] rows;
    if (!blocks) return;
    // block_count counts only the blocks actually allocated, so a partly built picture frees
    // exactly those.
    for (std::int32_t k = 0; k < block_count; ++k) delete[] blocks[k];
    delete[] blocks;
}

int pic15::alloc(std::int32_t new_width, std::int32_t new_height) {
    // A picture gets storage once; a second alloc stops the program.
    if (rows || blocks) internal_error("Bhiba pic15::lefoglalban!");
    width = new_width;
    height = new_height;
    const std::int64_t stride = std::int64_t{width} + (width & 1);
    if (stride < 1 || height < 1) internal_error("sizep tul pici pic15::lefoglalban!");
    check_row_fits(width);
    // Example: width 1000 (or 999) gives stride 1000 and 28 rows a block. Height 100 then makes 3
    // full blocks and a last block of 16 rows, 4 in all.
    const std::int32_t rows_per_block = pic15_block_pixels / static_cast<std::int32_t>(stride);
    const std::int32_t full_blocks = height / rows_per_block;
    const std::int32_t rest = height - full_blocks * rows_per_block;
    const std::int32_t needed_blocks = full_blocks + (rest > 0 ? 1 : 0);

    // Both tables start zeroed, so the destructor's deletes meet null entries only for blocks
    // never made.
    rows = new (std::nothrow) std::uint16_t*[height]();
    blocks = new (std::nothrow) std::uint16_t*[needed_blocks]();
    if (!rows || !blocks) internal_error("pic15::alloc nem tudott lefoglalni!");
    for (std::int32_t k = 0; k < needed_blocks; ++k) {
        // Only the last block may be shorter, holding the rest rows.
        const std::int32_t block_rows = k < full_blocks ? rows_per_block : rest;
        // Value-initialised: every pixel, the extra one of odd widths too, is 0.
        blocks[k] = new (std::nothrow) std::uint16_t[block_rows * stride]();
        if (!blocks[k]) internal_error("pic15::alloc nem tudott lefoglalni!");
        // Raised after each successful block, so the destructor never frees a slot that was not
        // allocated.
        block_count = k + 1;
        // Row y lives in block y / rows_per_block, stride words after the row before it.
        for (std::int32_t r = 0; r < block_rows; ++r) rows[k * rows_per_block + r] = blocks[k] + r * stride;
    }
    return 1;
}

void pic15::ppixel(std::int32_t x, std::int32_t y, std::uint16_t value) {
    // A picture without storage stops here rather than clipping silently.
    if (!success) internal_error("pic15::ppixelben success = 0!");
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    rows[y][x] = value;
}

std::uint16_t pic15::gpixel(std::int32_t x, std::int32_t y) const {
    if (!success) internal_error("pic15::gpixelben success = 0!");
    if (x < 0 || x >= width || y < 0 || y >= height) return 0;
    return rows[y][x];
}

// Goes through the clipped form, so a picture wider than Fillboxbuffersize stops there.
void pic15::fillbox(std::uint16_t value) { fillbox(0, 0, width - 1, height - 1, value); }

void pic15::fillbox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t value) {
    if (!Fillboxbuffer) {
        Fillboxbuffer = new (std::nothrow) std::uint16_t[Fillboxbuffersize];
        if (!Fillboxbuffer) internal_error("Fillboxbuffer-nel nincs eleg memoria!");
    }
    if (!success) internal_error("pic15::fillboxban success = 0!");
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // After clipping, x1 0 and x2 -1 for a box left of the picture (x -5 to -1); the test below
    // catches this before count becomes 0 or less.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    if (x1 >= width || y1 >= height) return;
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    if (x2 < 0 || y2 < 0) return;
    const std::int32_t count = x2 - x1 + 1;
    if (count > Fillboxbuffersize) {
        internal_error("pic15::fillbox-ban x meret tul nagy! ", "Allitsd Fillboxbuffersize-t nagyobbra pic15-ben!");
    }
    // The buffer is filled once and then copied into each row of the box.
    std::fill_n(Fillboxbuffer, count, value);
    for (std::int32_t y = y1; y <= y2; ++y) std::memcpy(rows[y] + x1, Fillboxbuffer, count * sizeof *Fillboxbuffer);
}

void pic15::save(const char* name) {
    if (!success) internal_error("pic15::save-ben nem success!");
    // Only the first '.' counts, so "a.b.tga" is refused here even though the loading constructor
    // accepts it.
    const char* dot = std::strchr(name, '.');
    if (!dot) internal_error("pic15::save-ben nem talalt pontot nevben!: ", name);
    if (!same_nocase(dot, ".tga")) internal_error("pic15::save-ben nem ismeri kiterjesztest nevben!: ", name);
    tgasave(name);
}

void pic15::tgabeolvas(const char* name) {
    std::FILE* file = platform::open_input(name);
    if (!file) internal_error("Nem nyilik TGA file!: ", name);
    desc header;
    if (std::fread(&header, 1, sizeof header, file) != sizeof header) internal_error("Nem tud olvasni tga file-bol!");
    if (header.image_type != type_raw && header.image_type != type_run_length) {
        internal_error("Not supported tga format!");
    }
    // Relative to the end of the 18-byte header: skips the image ID, then the colour map.
    std::fseek(file, header.id_length + colormap_bytes(header), SEEK_CUR);
    const int bytes = pixel_bytes(header.depth);
    // Sizes are 16-bit, 0 to 65535; a zero width or height stops in alloc.
    success = alloc(get_le16(header.width), get_le16(header.height));
    if (!success) internal_error("Nincs eleg memori tga kepnek!: ", name);
    // From here on, pixel bytes come only through the buffer; the file is closed once every row
    // has been read.
    input_buffer in(file);
    for (std::int32_t r = 0; r < height; ++r) {
        // Bottom-first files fill from the last row up: with height 3, stored row 0 goes to
        // rows[2].
        std::uint16_t* row = rows[header.descriptor & top_row_first ? r : height - 1 - r];
        if (header.image_type == type_raw) {
            read_pixels(in, bytes, row, width);
        } else {
            read_packet_row(in, bytes, row, width);
        }
        // Mirrors only the width pixels, leaving the padding word alone.
        if (header.descriptor & right_to_left) std::reverse(row, row + width);
    }
    std::fclose(file);
}

void pic15::tgasave(const char* name) {
    // Back to 1 only after commit succeeds; any failure in between ends the program.
    success = 0;
    output_file output;
    std::FILE* file = output.open(name);
    if (!file) internal_error("Can't open tga file for writing!");
    // Rows go to the file in pieces of many rows, not one system call each.
    static char stream_buffer[1 << 16];
    std::setvbuf(file, stream_buffer, _IOFBF, sizeof stream_buffer);
    // Zero-initialised: no image ID, no colour map, origin 0, as the layout table lists.
    desc header{};
    header.image_type = type_raw;
    put_le16(header.width, static_cast<std::uint32_t>(width));
    put_le16(header.height, static_cast<std::uint32_t>(height));
    header.depth = 16;
    header.descriptor = top_row_first;
    if (std::fwrite(&header, 1, sizeof header, file) != sizeof header) {
        internal_error("Can't write to tga file!: ", name);
    }
    for (std::int32_t y = 0; y < height; ++y) {
        // Writes width words a row, leaving out the padding word of odd widths; the words are
        // already in file order.
        if (std::fwrite(rows[y], 2, width, file) != static_cast<std::size_t>(width)) {
            internal_error("Can't write to TGA file!: ", name);
        }
    }
    // A failed commit stops the program.
    if (!output.commit()) internal_error("Can't write to TGA file!: ", name);
    success = 1;
}
