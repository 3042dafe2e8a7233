// The PNG decoder on any bytes as a picture file: png_decode and png_size.
//
// Where the decoder accepts a file, png_size must give the same size, and
// the picture written with the RGBA encoder must read back with the same
// pixels.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "finding.h"
#include "png.h"

namespace {

// A header may ask for a picture of 65535 by 65535 pixels; larger ones than
// this are refused before their pixels are decoded, so that the fuzzer
// spends its time on the chunks and the rows. The limit has tests of its own.
constexpr std::int64_t pixel_limit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> file(data, size);
    png_rgba picture;
    if (png_decode(file, picture, pixel_limit) != png_status::ok) return 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!png_size(file, width, height) || width != picture.width || height != picture.height)
        fuzz::finding("png_size and the decoder disagree on the size");

    std::vector<unsigned char> written;
    memory_sink out(written);
    if (!png_encode_rgba(out, picture.width, picture.height, picture.pixels.get()))
        fuzz::finding("a decoded picture cannot be encoded");
    png_rgba again;
    if (png_decode(written, again, pixel_limit) != png_status::ok) fuzz::finding("a written picture is refused");
    const std::size_t bytes = 4 * static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (again.width != picture.width || again.height != picture.height ||
        std::memcmp(again.pixels.get(), picture.pixels.get(), bytes) != 0)
        fuzz::finding("a picture written and read back has changed");
    return 0;
}
