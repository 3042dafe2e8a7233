// The strip plan: where every picture of a set lies in the strip's pixel
// stream (strip_stream.h), worked out once from "pictures.lst" and the TGA
// headers, for the merger, which lays the pictures into the strip, the
// cutter, which cuts them out again, the key finder of lgr reduce, which
// looks at their corners, and lgr build, which knows from it how large
// "tmp.tga" will be.
//
// The pictures are those of the visiting order (the 25 required pictures,
// then the rows of "pictures.lst"), "mask" rows left out: a mask's PCX file
// is supplied and never passes through the strip. Each takes the next
// width x height stream positions, its size read from its TGA header with
// tgasize. With T the pixels of all pictures, the merger's strip is 2000
// pixels wide and T / 2000 + 2 rows high.
//
// Making the plan never ends the process: a picture whose TGA header cannot
// be read carries the status of tgasize, and a program that meets one stops
// with its message (stop_unsized) when it comes to that picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "piclist.h"
#include "strip_stream.h"
#include "tgasize.h"

// The merger's strip is this wide; the cutter takes the width of "tmp.pcx".
constexpr int strip_width = 2000;
// The rows a strip may have: the TGA header holds the height in 16 bits.
constexpr std::int64_t strip_height_limit = 65535;

// The rows of the merger's strip for pictures of total_pixels pixels in
// all: whole rows of them, the rest of a row, and a row of padding.
constexpr std::int64_t strip_height_of(std::int64_t total_pixels) { return total_pixels / strip_width + 2; }

struct planned_picture {
    int position;                  // in the visiting order
    char name[picture_name_size];  // its files are NAME.tga and NAME.pcx
    std::int32_t type;             // the row's type; 0 for a required picture
    std::int32_t transparency;     // the row's; NO for a required picture
    tga_size_status size;          // whether the TGA header gave the size
    std::int32_t width;            // from the TGA header; 0 when not read
    std::int32_t height;
    std::int64_t offset;           // its first stream position

    std::int64_t pixels() const { return std::int64_t{width} * height; }
};

// How the plan learns a picture's size: from its TGA file's header, or from
// a picture held in memory. Given the picture's name; sets width and height
// when it returns ok.
using picture_sizer = std::function<tga_size_status(const char* name, std::int32_t& width, std::int32_t& height)>;

class strip_plan {
public:
    // Plans the pictures of the list, their TGA files in dir ("" for the
    // current directory, else a directory name ending in a separator).
    // False when there is no memory for the plan.
    bool make(const piclist& list, const char* dir = "");
    // The same with the sizes from size_of.
    bool make(const piclist& list, const picture_sizer& size_of);

    const planned_picture* begin() const { return pictures_.get(); }
    const planned_picture* end() const { return pictures_.get() + count_; }
    int count() const { return count_; }

    // The stream positions all pictures take, T.
    std::int64_t total_pixels() const { return total_; }
    // The rows of the merger's strip: T / 2000 + 2.
    std::int64_t strip_height() const { return strip_height_of(total_); }

private:
    std::unique_ptr<planned_picture[]> pictures_;
    int count_ = 0;
    std::int64_t total_ = 0;
};

// The picture's file name with the given ending (".tga", ".pcx").
constexpr int picture_file_name_size = picture_name_size + 8;
void picture_file_name(const planned_picture& picture, const char* ending, char* name);

// Ends the program through user_error with the message of tgasize for a
// picture whose header could not be read, naming its TGA file.
[[noreturn]] void stop_unsized(const planned_picture& picture);

// The strip pixel of stream position offset in a strip of that width.
stream_position stream_position_of(std::int64_t offset, std::int32_t width);
