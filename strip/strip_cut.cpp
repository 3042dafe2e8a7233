/*
 * Checks that a strip plan can be cut from a reduced 8-bit strip, then copies pictures out of the
 * strip's pixel stream one after another through a shared stream_position.
 */
#include "strip_cut.h"

#include <cstring>

cut_status check_cut(const strip_plan& plan, std::int32_t width, std::int32_t height, cut_fault& fault) {
    for (const planned_picture& picture : plan) {
        // Set before each test, so a failing check leaves the picture it concerns.
        fault.picture = &picture;
        if (picture.size != tga_size_status::ok) {
            fault.size = picture.size;
            return fault.status = cut_status::unsized;
        }
        if (picture.width > pic8_size_limit || picture.height > pic8_size_limit)
            return fault.status = cut_status::too_large;
    }
    // Cleared because too_small concerns the whole plan, not one picture.
    fault.picture = nullptr;
    if (plan.total_pixels() > std::int64_t{width} * height) return fault.status = cut_status::too_small;
    return cut_status::ok;
}

// A stretch of a strip row at a time, one block copy each.
void cut_picture(const pic8& strip, pic8& picture, stream_position& at) {
    for (std::int32_t y = 0; y < picture.ysize(); ++y) {
        unsigned char* into = picture.row(y);
        walk_stream(at, strip.xsize(), picture.xsize(),
                    [&](std::int32_t x, std::int32_t strip_y, std::int32_t offset, std::int32_t n) {
                        // Rows past the strip's last row are skipped, so those picture bytes keep
                        // whatever they held.
                        if (strip_y < strip.ysize())
                            std::memcpy(into + offset, strip.row(strip_y) + x, static_cast<std::size_t>(n));
                    });
    }
}
