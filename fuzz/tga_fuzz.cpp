// The TGA reader on any bytes as a picture file: read_tga into a pic15, and
// tga_size.
//
// Where the reader accepts a file, tga_size must give the same size, and the
// picture written back in every form the writer makes must read back with
// the same pixels (bit 15 kept at 16 bits only).
#include <cstdint>
#include <span>
#include <vector>

#include "finding.h"
#include "pic15.h"
#include "tga.h"

namespace {

// A header may ask for up to 28672 by 65535 pixels, gigabytes of zeroed
// storage; the reader is given limits, as lgr build gives it the chain's,
// and refuses such a header before taking storage, so that the fuzzer
// spends its time on the pixel data.
constexpr picture_limits limits{28672, 65535, 1 << 20};

constexpr tga_form forms[] = {tga_form::raw16, tga_form::rle16, tga_form::raw24,
                              tga_form::rle24, tga_form::raw32, tga_form::rle32};

bool same_words(const pic15& a, const pic15& b, std::uint16_t mask) {
    if (a.xsize() != b.xsize() || a.ysize() != b.ysize()) return false;
    for (std::int32_t y = 0; y < a.ysize(); ++y) {
        for (std::int32_t x = 0; x < a.xsize(); ++x) {
            if ((a.row(y)[x] & mask) != (b.row(y)[x] & mask)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> file(data, size);
    std::int32_t width = -1;
    std::int32_t height = -1;
    const bool sized = tga_size(file, width, height);

    pic15 picture;
    const tga_status status = read_tga(file, picture, &limits);
    if (status == tga_status::over_limits && (!sized || limits.admit(width, height)))
        fuzz::finding("a header within the limits refused as over them");
    if (status != tga_status::ok) return 0;
    if (!sized || picture.xsize() != width || picture.ysize() != height)
        fuzz::finding("tga_size and the reader disagree on the size");

    for (std::size_t i = 0; i < std::size(forms); ++i) {
        std::vector<unsigned char> written;
        memory_sink out(written);
        tga_write(out, picture.xsize(), picture.ysize(), picture.rows(), forms[i], i % 2 == 0);
        pic15 again;
        if (read_tga(written, again) != tga_status::ok) fuzz::finding("a written picture is refused");
        const std::uint16_t mask = forms[i] == tga_form::raw16 || forms[i] == tga_form::rle16 ? 0xFFFF : 0x7FFF;
        if (!same_words(picture, again, mask)) fuzz::finding("a picture written and read back has changed");
    }
    return 0;
}
