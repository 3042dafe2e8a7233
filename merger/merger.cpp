/*
 * Joins the pictures that the picture list names into one 15-bit strip and saves it as tmp.tga.
 * merger reads the list, makes a strip plan from it, and has check_join test the sizes before the
 * strip is allocated, so a fault of the sizes stops the run before any picture is read.
 * join_pictures then calls read_picture for each planned picture; read_picture fills a pic15 owned
 * by the caller and records any failure in a join_fault. stop turns each kind of fault into
 * lgrjoin's own message and never returns.
 */
#include "merger.h"

#include <cstdio>
#include <memory>
#include <new>

#include "fatal.h"
#include "piclist.h"
#include "platform.h"
#include "strip_join.h"

namespace {

// A picture read from its TGA file, found under its exact name or one that
// differs only in case.
const pic15* read_picture(const planned_picture& planned, std::unique_ptr<pic15>& held, join_fault& fault) {
    char file_name[picture_file_name_size];
    picture_file_name(planned, ".tga", file_name);
    // held owns the picture. Each call resets it, so the pointer returned stays good only until
    // the next call.
    held.reset(new (std::nothrow) pic15);
    if (!held) {
        fault.status = join_status::no_memory;
        return nullptr;
    }
    std::FILE* file = platform::open_input(file_name);
    if (!file) {
        fault.status = join_status::cannot_open;
        return nullptr;
    }
    {
        // In its own block so file_source is gone before the file is closed.
        file_source in(file);
        fault.read = read_tga(in, *held);
    }
    std::fclose(file);
    if (fault.read == tga_status::ok) return held.get();
    fault.status = join_status::unreadable;
    return nullptr;
}

// Every fault with lgrjoin's own message: the sizes and the strip's height
// are the user's to mend, a picture that cannot be read is reported as the
// 15-bit picture reports it.
[[noreturn]] void stop(const join_fault& fault) {
    char name[picture_file_name_size];
    if (fault.picture) picture_file_name(*fault.picture, ".tga", name);
    char width[16];
    switch (fault.status) {
        case join_status::unsized: user_error(tgasize_text(fault.size), name);
        case join_status::too_wide:
            std::snprintf(width, sizeof width, "%d", static_cast<int>(fault.picture->width));
            internal_error(tga_status_text(tga_status::too_wide), width);
        case join_status::too_tall: user_error("Too many pixels: TMP.TGA would be taller than 65535 rows!");
        case join_status::cannot_open: internal_error("Nem nyilik TGA file!: ", name);
        case join_status::no_memory: internal_error("Nincs memoria!");
        case join_status::unreadable:
            if (fault.read == tga_status::too_wide) {
                std::snprintf(width, sizeof width, "%d", static_cast<int>(fault.picture->width));
                internal_error(tga_status_text(fault.read), width);
            }
            internal_error(tga_status_text(fault.read));
        case join_status::ok: break;
    }
    internal_error("merger-ben ismeretlen hiba!");
}

}  // namespace

void merger() {
    std::unique_ptr<piclist> list(new (std::nothrow) piclist);
    if (!list) internal_error("Nincs memoria!");
    // The list is read and checked before any plan is made; a plan is made only from a list that
    // has passed this.
    check_visit_total(*list);
    strip_plan plan;
    if (!plan.make(*list)) internal_error("Nincs memoria!");
    join_fault fault;
    // Every size is checked before the strip is allocated, so a fault of the sizes stops the run
    // before any picture is read.
    if (check_join(plan, fault) != join_status::ok) stop(fault);
    std::unique_ptr<pic15> strip(new (std::nothrow) pic15(strip_width, static_cast<std::int32_t>(plan.strip_height())));
    if (!strip) internal_error("Nincs memoria!");
    // Cleared to 0, so any part of the strip that no picture covers is saved as 0.
    strip->fillbox(0);
    if (join_pictures(plan, read_picture, *strip, fault) != join_status::ok) stop(fault);
    strip->save("tmp.tga");
    std::printf("TMP.TGA is written!");
}
