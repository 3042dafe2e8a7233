#include "merger.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fatal.h"
#include "piclist.h"

namespace {

// Every picture's size is known before the strip is made; a picture too
// wide to load is refused here, in visiting order with the headers that
// cannot be read.
std::int32_t strip_height(const strip_plan& plan) {
    for (const planned_picture& picture : plan) {
        if (picture.size != tga_size_status::ok) stop_unsized(picture);
        check_row_fits(picture.width);
    }
    if (plan.strip_height() > strip_height_limit) user_error("Too many pixels: TMP.TGA would be taller than 65535 rows!");
    return static_cast<std::int32_t>(plan.strip_height());
}

// Lays the pixels of every picture into the strip, one picture in memory at
// a time.
void copy_pass(const strip_plan& plan, pic15& strip) {
    for (const planned_picture& planned : plan) {
        char file_name[picture_file_name_size];
        picture_file_name(planned, ".tga", file_name);
        std::unique_ptr<pic15> picture(new (std::nothrow) pic15(file_name));
        if (!picture) internal_error("Nincs memoria!");
        stream_position at = stream_position_of(planned.offset, strip.xsize());
        lay_picture(*picture, strip, at);
    }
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
    strip_plan plan;
    if (!plan.make(*list)) internal_error("Nincs memoria!");
    const std::int32_t height = strip_height(plan);
    std::unique_ptr<pic15> strip(new (std::nothrow) pic15(strip_width, height));
    if (!strip) internal_error("Nincs memoria!");
    strip->fillbox(0);
    copy_pass(plan, *strip);
    strip->save("tmp.tga");
    std::printf("TMP.TGA is written!");
}
