// Joining: every picture of the strip plan laid into one strip, the merger's
// stage. The strip is 2000 pixels wide and T / 2000 + 2 rows high (T the
// pixels of all pictures); each picture takes the next width x height
// positions of the stream (strip_stream.h), row by row, top row first, and
// every position from T on stays 0.
//
// Nothing here prints or ends the process: each call says in a status what
// stops the join and which picture it concerns. The program that joins
// turns a fault into its message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pic15.h"
#include "strip_plan.h"
#include "strip_stream.h"
#include "tga.h"

enum class join_status : std::uint8_t {
    ok,
    unsized,      // a picture's size could not be learned (fault.size says why)
    too_wide,     // a picture is wider than a row of a 15-bit picture may be
    too_tall,     // the strip would be taller than 65535 rows
    cannot_open,  // a picture's file cannot be opened
    no_memory,    // no memory for a picture
    unreadable,   // a picture cannot be read (fault.read says why)
};

struct join_fault {
    join_status status = join_status::ok;
    const planned_picture* picture = nullptr;  // the picture it concerns; null for too_tall
    tga_size_status size = tga_size_status::ok;  // unsized: why
    tga_status read = tga_status::ok;            // unreadable: why
};

// Every picture's size is known and each row fits a 15-bit picture, in
// visiting order; then the strip's height is within the TGA header's 16 bits.
join_status check_join(const strip_plan& plan, join_fault& fault);

// Where the pixels of a planned picture come from: its TGA file, or a
// picture held in memory. Returns the picture, which held may own, or null
// with the fault told.
using picture_loader = std::function<const pic15*(const planned_picture&, std::unique_ptr<pic15>& held, join_fault&)>;

// Lays every picture of the plan into the strip (2000 wide, the plan's
// height, with storage, every pixel 0), one picture held at a time.
join_status join_pictures(const strip_plan& plan, const picture_loader& load, pic15& strip, join_fault& fault);

// Lays the picture's pixels into the strip at the next positions of the
// stream and moves at past them; pixels beyond the strip's last row are
// dropped.
void lay_picture(const pic15& picture, pic15& strip, stream_position& at);
