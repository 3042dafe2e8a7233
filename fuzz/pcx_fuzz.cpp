// The PCX readers on any bytes as a picture file: pcxpalette, and pcxload
// (run by the file constructor of pic8).
//
// A picture and a palette that they read, saved with pic8::save, must read
// back with the same pixels and the same palette.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bytes.h"
#include "pcx_file.h"
#include "pic8.h"
#include "same_pixels.h"
#include "stoppable.h"

namespace {

// A header may ask for up to 32767 by 32767 pixels, a gigabyte of zeroed
// storage; such files are not loaded, so that the fuzzer spends its time on
// the rows. The storage limits have tests of their own.
constexpr std::int64_t pixel_limit = 1 << 20;

bool too_large_to_load(const std::uint8_t* data, std::size_t size) {
    if (size < pcx_header_size) return false;
    auto field = [&](int offset) { return std::int64_t{static_cast<std::int16_t>(get_le16(data + offset))}; };
    const std::int64_t width = field(8) - field(4) + 1;
    const std::int64_t height = field(10) - field(6) + 1;
    return width >= 1 && width <= pic8_size_limit && height >= 1 && height <= pic8_size_limit &&
           width * height > pixel_limit;
}

std::unique_ptr<pic8> load(const std::string& path) {
    std::unique_ptr<pic8> picture;
    fuzz::run_stoppable([&] {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) fuzz::finding("cannot open the input file");
        picture.reset(new pic8(path.c_str(), file));
        std::fclose(file);
    });
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::hold_input("input.pcx", data, size);
    unsigned char palette[pcx_palette_size];
    const bool has_palette = fuzz::run_stoppable([&] { pcxpalette(path.c_str(), palette); });
    if (too_large_to_load(data, size)) return 0;
    const std::unique_ptr<pic8> picture = load(path);
    if (!picture || !has_palette) return 0;

    const std::string copy = fuzz::scratch_path("copy.pcx");
    unsigned char copy_palette[pcx_palette_size];
    const bool saved = fuzz::run_stoppable([&] {
        picture->save(copy.c_str(), palette);
        pcxpalette(copy.c_str(), copy_palette);
    });
    if (!saved) fuzz::finding("a picture that was read cannot be written");
    if (std::memcmp(palette, copy_palette, sizeof palette) != 0)
        fuzz::finding("a palette written and read back has changed");
    const std::unique_ptr<pic8> again = load(copy);
    if (!again) fuzz::finding("a written picture cannot be read back");
    if (!same_pixels(*picture, *again)) fuzz::finding("a picture written and read back has changed");
    return 0;
}
