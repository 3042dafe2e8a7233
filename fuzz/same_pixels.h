// Whether two pictures (pic8 or pic15) have the same size and every pixel
// the same.
#pragma once

#include <cstdint>

template <typename Picture>
bool same_pixels(const Picture& a, const Picture& b) {
    if (a.xsize() != b.xsize() || a.ysize() != b.ysize()) return false;
    for (std::int32_t y = 0; y < a.ysize(); ++y) {
        for (std::int32_t x = 0; x < a.xsize(); ++x) {
            if (a.gpixel(x, y) != b.gpixel(x, y)) return false;
        }
    }
    return true;
}
