// The largest picture a reader is to take. A reader given limits refuses a
// header that claims more before it takes any storage, so that a file of a
// few bytes cannot make it ask for gigabytes.
#pragma once

#include <cstdint>

struct picture_limits {
    std::int32_t width;
    std::int32_t height;
    std::int64_t pixels;

    bool admit(std::int64_t w, std::int64_t h) const { return w <= width && h <= height && w * h <= pixels; }
};
