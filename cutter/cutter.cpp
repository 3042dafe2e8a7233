/*
 * Runs lgrcut. It reads the palette and then the pixels of tmp.pcx, builds the strip plan from the
 * picture list, and checks that the strip is wide and tall enough for that plan. Only then does it
 * copy each planned picture out of the strip and save it with the strip's palette. Faults from the
 * size check are turned into messages by stop, which names the picture's TGA file or the strip.
 */
#include "cutter.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "fatal.h"
#include "pcx_file.h"
#include "piclist.h"
#include "platform.h"
#include "strip_cut.h"

namespace {

constexpr char strip_name[] = "tmp.pcx";
constexpr int palette_buffer_size = 1000;

// Every fault with lgrcut's own message, naming the picture's TGA file or
// the strip.
[[noreturn]] void stop(const cut_fault& fault) {
    char name[picture_file_name_size];
    if (fault.picture) picture_file_name(*fault.picture, ".tga", name);
    switch (fault.status) {
        case cut_status::unsized: user_error(tgasize_text(fault.size), name);
        case cut_status::too_large: pcx_stop(pcx_status::too_large, name);
        default: user_error("The PCX file is too small for the pictures:", strip_name);
    }
}

}  // namespace

void cutter() {
    unsigned char* palette = new (std::nothrow) unsigned char[palette_buffer_size];
    if (!palette) user_error("Not enough memory!");
    // The palette is read by file name before the strip is opened for its pixels.
    pcxpalette(strip_name, palette);

    std::FILE* file = platform::open_input(strip_name);
    if (!file) user_error("Could not open PCX file!:", strip_name);
    pic8* strip = new (std::nothrow) pic8(strip_name, file);
    if (!strip) user_error("Not enough memory!");
    // The file is closed once the strip's pixels are in memory; everything after this works on the
    // copy.
    std::fclose(file);

    piclist* list = new (std::nothrow) piclist;
    if (!list) user_error("Not enough memory!");
    check_visit_total(*list);

    strip_plan plan;
    if (!plan.make(*list)) user_error("Not enough memory!");
    cut_fault fault;
    // The whole plan is checked against the strip's size here, before any picture file is written.
    if (check_cut(plan, strip->xsize(), strip->ysize(), fault) != cut_status::ok) stop(fault);

    std::int32_t written = 0;
    char name[picture_file_name_size];
    for (const planned_picture& planned : plan) {
        // The plan's offset into the strip becomes a position, using the strip's width.
        stream_position at = stream_position_of(planned.offset, strip->xsize());
        pic8* picture = new (std::nothrow) pic8(planned.width, planned.height);
        if (!picture) user_error("Not enough memory!");
        cut_picture(*strip, *picture, at);
        picture_file_name(planned, ".pcx", name);
        picture->save(name, palette);
        // Each picture is freed before the next is allocated, so at most one cut picture is live
        // at a time.
        delete picture;
        ++written;
    }

    // The report fits in 48 bytes: its text without %d is 24 characters, plus at most 11 for an
    // int and 1 for the terminator, making 36.
    char report[48];
    std::snprintf(report, sizeof report, "%d PCX files are written!\n", written);
    report_done(report);
}
