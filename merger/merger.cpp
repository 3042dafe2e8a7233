#include "merger.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fatal.h"
#include "piclist.h"
#include "tgasize.h"

namespace {

// The TGA header holds the height in 16 bits.
constexpr std::int64_t strip_height_limit = 65535;

// Calls visit with the TGA file name of every entry, in visiting order.
template <typename Visit>
void for_each_entry(const piclist& list, Visit visit) {
    for (int position = 0; position < visit_total(list); ++position) {
        if (visit_type(list, position) == type_mask) continue;
        char file_name[32];
        std::snprintf(file_name, sizeof file_name, "%s.tga", visit_name(list, position));
        visit(file_name);
    }
}

// The number of pixels of all entries, from their headers alone.
std::int64_t planning_pass(const piclist& list) {
    std::int64_t total = 0;
    for_each_entry(list, [&](const char* file_name) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        tgasize(file_name, &width, &height);
        // A picture too wide to load is refused before the strip is made.
        check_row_fits(width);
        total += std::int64_t{width} * height;
    });
    return total;
}

std::int32_t strip_height(std::int64_t total) {
    const std::int64_t height = total / strip_width + 2;
    if (height > strip_height_limit) user_error("Too many pixels: TMP.TGA would be taller than 65535 rows!");
    return static_cast<std::int32_t>(height);
}

// Lays the pixels of every entry into the strip, one picture in memory at a
// time.
void copy_pass(const piclist& list, pic15& strip) {
    stream_position at;
    for_each_entry(list, [&](const char* file_name) {
        std::unique_ptr<pic15> picture(new (std::nothrow) pic15(file_name));
        if (!picture) internal_error("Nincs memoria!");
        lay_picture(*picture, strip, at);
    });
}

}  // namespace

// Each picture row goes into the stream in the stretches that fit the strip
// rows, one block copy each.
void lay_picture(const pic15& picture, pic15& strip, stream_position& at) {
    for (std::int32_t k = 0; k < picture.ysize(); ++k) {
        const std::uint16_t* from = picture.row(k);
        walk_stream(at, strip.xsize(), picture.xsize(),
                    [&](std::int32_t x, std::int32_t y, std::int32_t offset, std::int32_t n) {
                        if (y < strip.ysize()) std::memcpy(strip.row(y) + x, from + offset, n * sizeof *from);
                    });
    }
}

void merger() {
    std::unique_ptr<piclist> list(new (std::nothrow) piclist);
    if (!list) internal_error("Nincs memoria!");
    check_visit_total(*list);
    const std::int32_t height = strip_height(planning_pass(*list));
    std::unique_ptr<pic15> strip(new (std::nothrow) pic15(strip_width, height));
    if (!strip) internal_error("Nincs memoria!");
    strip->fillbox(0);
    copy_pass(*list, *strip);
    strip->save("tmp.tga");
    std::printf("TMP.TGA is written!");
}
