/*
 * Checks that a strip plan can be joined, then lays every picture into one 15-bit strip. Each
 * picture is loaded through the caller's loader and copied into the stream at its planned offset.
 * A failing call records its status and picture in a join_fault.
 */
#include "strip_join.h"

#include <cstring>

namespace {

// Records the status and picture together and returns the status, so each failing check is one
// return.
join_status fail(join_fault& fault, join_status status, const planned_picture* picture) {
    fault.status = status;
    fault.picture = picture;
    return status;
}

}  // namespace

join_status check_join(const strip_plan& plan, join_fault& fault) {
    for (const planned_picture& picture : plan) {
        if (picture.size != tga_size_status::ok) {
            fault.size = picture.size;
            // The tgasize status is kept so the caller can say why the size is unknown.
            return fail(fault, join_status::unsized, &picture);
        }
        if (!pic15_rows::row_fits(picture.width)) return fail(fault, join_status::too_wide, &picture);
    }
    // Checked after the loop, so a per-picture fault is reported before the strip's height.
    if (plan.strip_height() > strip_height_limit) return fail(fault, join_status::too_tall, nullptr);
    return join_status::ok;
}

join_status join_pictures(const strip_plan& plan, const picture_loader& load, pic15& strip, join_fault& fault) {
    for (const planned_picture& planned : plan) {
        std::unique_ptr<pic15> held;
        // held owns any picture the loader reads and frees it at the end of this iteration, so
        // only one loaded picture lives at a time.
        const pic15* picture = load(planned, held, fault);
        if (!picture) {
            fault.picture = &planned;
            // The loader has already set the status; only the picture is added here.
            return fault.status;
        }
        // Each start is worked out again from the plan's offset, not carried on from the previous
        // picture.
        stream_position at = stream_position_of(planned.offset, strip.xsize());
        lay_picture(*picture, strip, at);
    }
    return join_status::ok;
}

// Each picture row goes into the stream in the stretches that fit the strip
// rows, one block copy each.
void lay_picture(const pic15& picture, pic15& strip, stream_position& at) {
    for (std::int32_t k = 0; k < picture.ysize(); ++k) {
        const std::uint16_t* from = picture.row(k);
        walk_stream(at, strip.xsize(), picture.xsize(),
                    [&](std::int32_t x, std::int32_t y, std::int32_t offset, std::int32_t n) {
                        // n words of two bytes each are copied; stretches in rows past the strip's
                        // height are dropped.
                        if (y < strip.ysize()) std::memcpy(strip.row(y) + x, from + offset, n * sizeof *from);
                    });
    }
}
