// Cutting: the pictures of the strip plan cut back out of a reduced strip,
// the cutter's stage. Stream position k is strip pixel (k mod W, k / W),
// where W is the reduced strip's width.
//
// Nothing here prints or ends the process: each call says in a status what
// stops the cut and which picture it concerns.
#pragma once

#include <cstdint>

#include "pic8.h"
#include "strip_plan.h"
#include "strip_stream.h"

enum class cut_status : std::uint8_t {
    ok,
    unsized,    // a picture's size could not be learned (fault.size says why)
    too_large,  // a picture is wider or taller than an 8-bit picture may be
    too_small,  // the strip holds fewer pixels than the pictures need
};

struct cut_fault {
    cut_status status = cut_status::ok;
    const planned_picture* picture = nullptr;  // the picture it concerns; null for too_small
    tga_size_status size = tga_size_status::ok;  // unsized: why
};

// Every picture's size is known and fits an 8-bit picture, in visiting
// order; then the strip of width x height holds all their pixels.
cut_status check_cut(const strip_plan& plan, std::int32_t width, std::int32_t height, cut_fault& fault);

// Copies the next picture.xsize() x picture.ysize() positions of the stream
// into the picture (which has its storage) and moves at past them; pixels
// beyond the strip are left as they are.
void cut_picture(const pic8& strip, pic8& picture, stream_position& at);
