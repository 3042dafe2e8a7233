#include "cutter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "fatal.h"
#include "pcx_file.h"
#include "piclist.h"
#include "platform.h"
#include "strip_plan.h"

namespace {

constexpr char strip_name[] = "tmp.pcx";
constexpr int palette_buffer_size = 1000;

// Stops unless every picture's size was read and fits a picture, and the
// strip holds all their pixels.
void check_sizes(const strip_plan& plan, const pic8& strip) {
    char name[picture_file_name_size];
    for (const planned_picture& picture : plan) {
        if (picture.size != tga_size_status::ok) stop_unsized(picture);
        picture_file_name(picture, ".tga", name);
        check_picture_size(picture.width, picture.height, name);
    }
    if (plan.total_pixels() > std::int64_t{strip.xsize()} * strip.ysize())
        user_error("The PCX file is too small for the pictures:", strip_name);
}

}  // namespace

// A stretch of a strip row at a time, one block copy each.
pic8* cut_picture(const pic8& strip, std::int32_t width, std::int32_t height, stream_position& at) {
    pic8* picture = new (std::nothrow) pic8(width, height);
    if (!picture) user_error("Not enough memory!");
    for (std::int32_t y = 0; y < height; ++y) {
        unsigned char* into = picture->row(y);
        walk_stream(at, strip.xsize(), width,
                    [&](std::int32_t x, std::int32_t strip_y, std::int32_t offset, std::int32_t n) {
                        if (strip_y < strip.ysize())
                            std::memcpy(into + offset, strip.row(strip_y) + x, static_cast<std::size_t>(n));
                    });
    }
    return picture;
}

void cutter() {
    unsigned char* palette = new (std::nothrow) unsigned char[palette_buffer_size];
    if (!palette) user_error("Not enough memory!");
    pcxpalette(strip_name, palette);

    std::FILE* file = platform::open_input(strip_name);
    if (!file) user_error("Could not open PCX file!:", strip_name);
    pic8* strip = new (std::nothrow) pic8(strip_name, file);
    if (!strip) user_error("Not enough memory!");
    std::fclose(file);

    piclist* list = new (std::nothrow) piclist;
    if (!list) user_error("Not enough memory!");
    check_visit_total(*list);

    strip_plan plan;
    if (!plan.make(*list)) user_error("Not enough memory!");
    check_sizes(plan, *strip);

    std::int32_t written = 0;
    char name[picture_file_name_size];
    for (const planned_picture& planned : plan) {
        stream_position at = stream_position_of(planned.offset, strip->xsize());
        pic8* picture = cut_picture(*strip, planned.width, planned.height, at);
        picture_file_name(planned, ".pcx", name);
        picture->save(name, palette);
        delete picture;
        ++written;
    }

    char report[48];
    std::snprintf(report, sizeof report, "%d PCX files are written!\n", written);
    report_done(report);
}
