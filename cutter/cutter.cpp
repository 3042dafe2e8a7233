#include "cutter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "fatal.h"
#include "pcx_file.h"
#include "piclist.h"
#include "platform.h"
#include "tgasize.h"

namespace {

constexpr char strip_name[] = "tmp.pcx";
constexpr int palette_buffer_size = 1000;
constexpr int name_buffer_size = 20;

struct picture_size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

bool is_cut(const piclist& list, int position) { return visit_type(list, position) != type_mask; }

// The picture's name with the given ending.
void file_name(const piclist& list, int position, const char* ending, char* name) {
    std::snprintf(name, name_buffer_size, "%s%s", visit_name(list, position), ending);
}

// Reads the size of every picture to cut from its TGA header, and stops
// unless the strip holds all their pixels.
void read_sizes(const piclist& list, const pic8& strip, picture_size* sizes) {
    std::int64_t needed = 0;
    char name[name_buffer_size];
    for (int i = 0; i < visit_total(list); ++i) {
        if (!is_cut(list, i)) continue;
        file_name(list, i, ".tga", name);
        tgasize(name, &sizes[i].width, &sizes[i].height);
        check_picture_size(sizes[i].width, sizes[i].height, name);
        needed += std::int64_t{sizes[i].width} * sizes[i].height;
    }
    if (needed > std::int64_t{strip.xsize()} * strip.ysize())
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

    picture_size sizes[visit_limit];
    read_sizes(*list, *strip, sizes);

    stream_position at;
    std::int32_t written = 0;
    char name[name_buffer_size];
    for (int i = 0; i < visit_total(*list); ++i) {
        if (!is_cut(*list, i)) continue;
        pic8* picture = cut_picture(*strip, sizes[i].width, sizes[i].height, at);
        file_name(*list, i, ".pcx", name);
        picture->save(name, palette);
        delete picture;
        ++written;
    }

    char report[48];
    std::snprintf(report, sizeof report, "%d PCX files are written!\n", written);
    report_done(report);
}
