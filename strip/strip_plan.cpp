/*
 * Builds the strip plan from a picture list. Each picture gets its size from a sizer callback and
 * a stream offset equal to the pixels of all pictures before it. Helpers name a picture's files,
 * stop on an unsized picture, and turn an offset into a strip pixel.
 */
#include "strip_plan.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "fatal.h"

namespace {

// Long enough for a directory name and a picture's file name.
constexpr int path_size = 4096;

}  // namespace

bool strip_plan::make(const piclist& list, const char* dir) {
    return make(list, [dir](const char* name, std::int32_t& width, std::int32_t& height) {
        char path[path_size];
        // Dir "sets/" and name "SKY" give "sets/SKY.tga".
        const int length = std::snprintf(path, sizeof path, "%s%s.tga", dir, name);
        // An encoding error or a truncated path counts as a file that cannot be opened.
        if (length <= 0 || length >= path_size) return tga_size_status::cannot_open;
        return tgasize(path, &width, &height);
    });
}

bool strip_plan::make(const piclist& list, const picture_sizer& size_of) {
    // Sized for every visit, an upper bound, since mask rows are skipped and count_ can end lower.
    pictures_.reset(new (std::nothrow) planned_picture[static_cast<std::size_t>(visit_total(list))]);
    if (!pictures_) return false;
    // Reset so making the plan again starts from an empty plan.
    count_ = 0;
    total_ = 0;
    for (int position = 0; position < visit_total(list); ++position) {
        if (visit_type(list, position) == type_mask) continue;
        planned_picture& picture = pictures_[static_cast<std::size_t>(count_++)];
        picture.position = position;
        std::memset(picture.name, 0, sizeof picture.name);
        // Copied with truncation to the name field; the memset zeroes the rest of it.
        std::snprintf(picture.name, sizeof picture.name, "%s", visit_name(list, position));
        picture.type = visit_type(list, position);
        picture.transparency = visit_transparency(list, position);
        picture.width = 0;
        picture.height = 0;
        picture.size = size_of(picture.name, picture.width, picture.height);
        // An unsized picture takes no stream positions, so the offsets after it are unchanged.
        if (picture.size != tga_size_status::ok) picture.width = picture.height = 0;
        // Pictures of 10 x 5 and then 3 x 3 get offsets 0 and 50, and a total of 59.
        picture.offset = total_;
        total_ += picture.pixels();
    }
    return true;
}

void picture_file_name(const planned_picture& picture, const char* ending, char* name) {
    std::snprintf(name, picture_file_name_size, "%s%s", picture.name, ending);
}

void stop_unsized(const planned_picture& picture) {
    char name[picture_file_name_size];
    picture_file_name(picture, ".tga", name);
    user_error(tgasize_text(picture.size), name);
}

stream_position stream_position_of(std::int64_t offset, std::int32_t width) {
    // Offset 4005 in a strip 2000 wide gives x 5, y 2.
    return {static_cast<std::int32_t>(offset % width), static_cast<std::int32_t>(offset / width)};
}
