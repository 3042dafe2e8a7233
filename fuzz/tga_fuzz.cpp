// The TGA readers on any bytes as a picture file: tgasize, and the loader of
// pic15 (pic15::tgabeolvas, run by the file constructor).
//
// Where both accept a file they must agree on its size, and a loaded picture
// written back with pic15::save must load again with the same pixels.
#include <cstdint>
#include <memory>
#include <string>

#include "bytes.h"
#include "pic15.h"
#include "same_pixels.h"
#include "stoppable.h"
#include "tgasize.h"

namespace {

// A header may ask for up to 28672 by 65535 pixels, gigabytes of zeroed
// storage; such files are sized but not loaded, so that the fuzzer spends
// its time on the pixel data. The storage limits have tests of their own.
constexpr std::int64_t pixel_limit = 1 << 20;

bool too_large_to_load(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return false;
    const std::int64_t width = get_le16(data + 12);
    const std::int64_t height = get_le16(data + 14);
    return width <= pic15_block_pixels && width * height > pixel_limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::hold_input("input.tga", data, size);
    std::int32_t width = -1;
    std::int32_t height = -1;
    const bool sized = fuzz::run_stoppable([&] { tgasize(path.c_str(), &width, &height); });
    if (too_large_to_load(data, size)) return 0;

    std::unique_ptr<pic15> picture;
    if (!fuzz::run_stoppable([&] { picture.reset(new pic15(path.c_str())); })) return 0;
    if (!sized || picture->xsize() != width || picture->ysize() != height)
        fuzz::finding("tgasize and the loader disagree on the size");

    const std::string copy = fuzz::scratch_path("copy.tga");
    const bool written = fuzz::run_stoppable([&] {
        picture->save(copy.c_str());
        const pic15 again(copy.c_str());
        if (!same_pixels(*picture, again)) fuzz::finding("a picture written and read back has changed");
    });
    if (!written) fuzz::finding("a loaded picture cannot be written and read back");
    return 0;
}
