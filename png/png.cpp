#include "png.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

// The compressor's memory comes from the heap's throwing form: stb_image_write
// does not test what its allocator returns.
namespace {

void* compressor_alloc(std::size_t size) { return ::operator new(size); }

void* compressor_realloc(void* block, std::size_t old_size, std::size_t new_size) {
    void* grown = ::operator new(new_size);
    if (block) {
        std::memcpy(grown, block, std::min(old_size, new_size));
        ::operator delete(block);
    }
    return grown;
}

void compressor_free(void* block) { ::operator delete(block); }

// The decoder's memory: no block above the budget that png_decode sets for
// the file at hand, so that compressed data inflating past what the picture
// can hold is refused instead of taking gigabytes.
std::size_t decoder_budget = 0;  // 0: none set
bool decoder_over_budget = false;

bool within_budget(std::size_t size) {
    if (decoder_budget == 0 || size <= decoder_budget) return true;
    decoder_over_budget = true;
    return false;
}

void* decoder_alloc(std::size_t size) { return within_budget(size) ? std::malloc(size) : nullptr; }

void* decoder_realloc(void* block, std::size_t size) {
    return within_budget(size) ? std::realloc(block, size) : nullptr;
}

}  // namespace

#define STBI_MALLOC(size) decoder_alloc(size)
#define STBI_REALLOC(block, size) decoder_realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STBIW_MALLOC(size) compressor_alloc(size)
#define STBIW_REALLOC_SIZED(block, old_size, new_size) compressor_realloc(block, old_size, new_size)
#define STBIW_FREE(block) compressor_free(block)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// A file of more bytes than an int counts is never handed to stb_image.
bool fits_int(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// The compressor counts the bytes of the filtered rows (a filter byte and
// the row's samples each) in an int.
bool rows_fit(std::int32_t width, std::int32_t height, int bytes_per_pixel) {
    if (width < 1 || height < 1) return false;
    return (std::int64_t{width} * bytes_per_pixel + 1) * height <= INT_MAX;
}

// The chunks of a PNG file of palette colours.
//
//   signature  89 50 4E 47 0D 0A 1A 0A
//   chunk      length (4 bytes, big-endian), type (4 letters), data,
//              CRC-32 of type and data (big-endian)
//   IHDR       width, height (4 bytes each), bit depth 8, colour type 3,
//              compression 0, filter 0, interlace 0
//   PLTE       red, green, blue of each entry
//   tRNS       the alpha of the entries up to the last one that is not 255
//   IDAT       the zlib stream of the rows, each a filter byte (0) and its
//              indices
//   IEND       no data
constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr unsigned char colour_type_palette = 3;

// True when every chunk's length stays within the file. stb_image takes the
// memory for a chunk's data from its length before it reads the data, so a
// few bytes that claim a long chunk would cost that much memory.
bool chunks_fit(std::span<const unsigned char> file) {
    std::size_t at = sizeof signature;
    while (file.size() - at >= 8) {
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        if (length > file.size() - at - 8) return false;
        if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0) break;
        at += 8 + length + std::min<std::size_t>(4, file.size() - at - 8 - length);
    }
    return true;
}

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t crc_update(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void put_be32(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

void put_chunk(byte_sink& out, const char (&type)[5], const unsigned char* data, std::size_t size) {
    unsigned char head[8];
    put_be32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    out.put(head, sizeof head);
    if (size > 0) out.put(data, size);
    const std::uint32_t crc = crc_update(crc_update(0xFFFFFFFFu, head + 4, 4), data, size) ^ 0xFFFFFFFFu;
    unsigned char tail[4];
    put_be32(tail, crc);
    out.put(tail, sizeof tail);
}

// The zlib stream of the filtered rows, from stb_image_write's compressor.
struct compressed {
    unsigned char* bytes = nullptr;
    int size = 0;
    ~compressed() { compressor_free(bytes); }
};

}  // namespace

const char* png_status_text(png_status status) {
    switch (status) {
        case png_status::ok: return nullptr;
        case png_status::not_png: return "not a PNG file";
        case png_status::too_large: return "a picture too large to read";
        case png_status::no_memory: return "not enough memory for its pixels";
        case png_status::damaged: return "a damaged PNG file";
    }
    return nullptr;
}

bool png_size(std::span<const unsigned char> file, std::int32_t& width, std::int32_t& height) {
    if (!fits_int(file.size())) return false;
    int x = 0, y = 0, channels = 0;
    if (!stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &x, &y, &channels)) return false;
    width = x;
    height = y;
    return true;
}

png_status png_decode(std::span<const unsigned char> file, png_rgba& picture, std::int64_t pixel_limit,
                      const char** reason) {
    return png_decode(file, picture, picture_limits{png_side_limit, png_side_limit, pixel_limit}, reason);
}

png_status png_decode(std::span<const unsigned char> file, png_rgba& picture, const picture_limits& limits,
                      const char** reason) {
    picture = png_rgba{};
    auto fail = [reason](png_status status, const char* why) {
        if (reason) *reason = why;
        return status;
    };
    if (file.size() < sizeof signature || std::memcmp(file.data(), signature, sizeof signature) != 0)
        return fail(png_status::not_png, "no PNG signature");
    if (!fits_int(file.size())) return fail(png_status::too_large, "more than 2 GiB of file");
    if (!chunks_fit(file)) return fail(png_status::damaged, "a chunk runs past the end of the file");
    std::int32_t width = 0, height = 0;
    if (png_size(file, width, height) &&
        (width > png_side_limit || height > png_side_limit || !limits.admit(width, height)))
        return fail(png_status::too_large, "too many pixels");
    // The decoder gathers the IDAT data in a block it doubles (below twice
    // the file) and inflates it into one it doubles from the size of the
    // filtered rows (at most 8 bytes a pixel and a filter byte a row, and
    // at most twice that once doubled); every other block is smaller.
    const std::size_t rows = (8 * static_cast<std::size_t>(width) + 1) * static_cast<std::size_t>(height);
    decoder_budget = 2 * std::max(file.size(), rows) + 65536;
    decoder_over_budget = false;
    int x = 0, y = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &x, &y, &channels, 4);
    decoder_budget = 0;
    if (!pixels && decoder_over_budget) return fail(png_status::damaged, "more compressed data than the picture holds");
    if (!pixels) {
        const char* why = stbi_failure_reason();
        if (why && std::strcmp(why, "outofmem") == 0) return fail(png_status::no_memory, why);
        if (why && std::strcmp(why, "too large") == 0) return fail(png_status::too_large, why);
        return fail(png_status::damaged, why ? why : "unreadable");
    }
    picture.pixels.reset(pixels);
    picture.width = x;
    picture.height = y;
    return png_status::ok;
}

bool png_encode_rgba(byte_sink& out, std::int32_t width, std::int32_t height, const unsigned char* rgba) {
    if (!rows_fit(width, height, 4)) return false;
    int size = 0;
    unsigned char* file = stbi_write_png_to_mem(rgba, 4 * width, width, height, 4, &size);
    if (file) out.put(file, static_cast<std::size_t>(size));
    compressor_free(file);
    out.flush();
    return true;
}

bool png_encode_indexed(byte_sink& out, std::int32_t width, std::int32_t height, const unsigned char* indices,
                        const png_palette& palette) {
    if (!rows_fit(width, height, 1)) return false;
    out.put(signature, sizeof signature);
    unsigned char header[13] = {};
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;
    header[9] = colour_type_palette;
    put_chunk(out, "IHDR", header, sizeof header);
    const int count = std::clamp(palette.count, 1, 256);
    put_chunk(out, "PLTE", palette.rgb, 3 * static_cast<std::size_t>(count));
    int alphas = count;
    while (alphas > 0 && palette.alpha[alphas - 1] == 255) --alphas;
    if (alphas > 0) put_chunk(out, "tRNS", palette.alpha, static_cast<std::size_t>(alphas));

    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    unsigned char* rows = static_cast<unsigned char*>(compressor_alloc(stride * static_cast<std::size_t>(height)));
    for (std::int32_t y = 0; y < height; ++y) {
        unsigned char* row = rows + stride * static_cast<std::size_t>(y);
        row[0] = 0;
        std::memcpy(row + 1, indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    static_cast<std::size_t>(width));
    }
    compressed stream;
    stream.bytes = stbi_zlib_compress(rows, static_cast<int>(stride * static_cast<std::size_t>(height)), &stream.size,
                                      stbi_write_png_compression_level);
    compressor_free(rows);
    put_chunk(out, "IDAT", stream.bytes, static_cast<std::size_t>(stream.size));
    put_chunk(out, "IEND", nullptr, 0);
    out.flush();
    return true;
}
