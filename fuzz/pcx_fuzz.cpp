// The PCX reader on any bytes as a picture file: read_pcx into a pic8,
// pcx_read_palette and pcx_size.
//
// Where the reader accepts a file, pcx_size must give the same size, and a
// picture and a palette that were read, written with the encoder, must read
// back with the same pixels and the same palette.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "finding.h"
#include "pcx.h"
#include "pic8.h"

namespace {

// A header may ask for up to 32767 by 32767 pixels, a gigabyte of zeroed
// storage; such files are not read, so that the fuzzer spends its time on
// the rows. The storage limits have tests of their own.
constexpr std::int64_t pixel_limit = 1 << 20;

bool same_pixels(const pic8& a, const pic8& b) {
    if (a.xsize() != b.xsize() || a.ysize() != b.ysize()) return false;
    for (std::int32_t y = 0; y < a.ysize(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.xsize())) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> file(data, size);
    unsigned char palette[pcx_palette_size];
    const bool has_palette = pcx_read_palette(file, palette) == pcx_status::ok;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const bool sized = pcx_size(file, width, height);
    if (sized && width >= 1 && width <= pic8_size_limit && height >= 1 && height <= pic8_size_limit &&
        std::int64_t{width} * height > pixel_limit)
        return 0;

    pic8 picture;
    if (read_pcx(file, picture) != pcx_status::ok) return 0;
    if (!sized || picture.xsize() != width || picture.ysize() != height)
        fuzz::finding("pcx_size and the reader disagree on the size");
    if (!has_palette) return 0;

    std::vector<unsigned char> written;
    memory_sink out(written);
    pcx_encoder encoder(out, picture.xsize(), picture.ysize());
    for (std::int32_t y = 0; y < picture.ysize(); ++y) encoder.put_row(picture.row(y));
    encoder.finish(palette);

    pic8 again;
    if (read_pcx(written, again) != pcx_status::ok) fuzz::finding("a written picture is refused");
    if (!same_pixels(picture, again)) fuzz::finding("a picture written and read back has changed");
    unsigned char again_palette[pcx_palette_size];
    if (pcx_read_palette(written, again_palette) != pcx_status::ok ||
        std::memcmp(palette, again_palette, sizeof palette) != 0)
        fuzz::finding("a palette written and read back has changed");
    return 0;
}
