/*
 * Finds each picture's key colour by walking the strip plan over a strip read through a
 * stream_word callback, so one walk serves word arrays, pic15 strips and any other source. The
 * piclist overload builds the plan and stops on an unsized picture before walking. The _here
 * overloads look for pictures.lst first and return the default result, with picture_pixels -1,
 * when it is absent.
 */
#include "strip_keys.h"

#include <new>
#include <string>
#include <utility>

#include "fatal.h"
#include "platform.h"
#include "reduce.h"
#include "strip_plan.h"

namespace {

// Pixel word 0: the key a T0 picture starts with, and the first colour when any picture is T0.
constexpr std::uint16_t black = 0;

}  // namespace

strip_keys find_keys(const strip_plan& plan, const stream_word& word_at, std::int64_t strip_pixels) {
    strip_keys found;
    std::vector<std::uint16_t> corners;
    bool any_t0 = false;
    for (const planned_picture& planned : plan) {
        strip_picture picture;
        picture.name = planned.name;
        picture.start = planned.offset;
        picture.width = planned.width;
        picture.height = planned.height;
        picture.transparency = planned.transparency;
        const std::int32_t w = picture.width, h = picture.height;
        // A T0 picture starts with black; a corner found below replaces it with that corner's
        // colour.
        if (picture.transparency == transparency_t0) {
            any_t0 = true;
            picture.key = black;
        }
        std::int32_t x, y;
        if (w > 0 && h > 0 && corner_pixel(picture.transparency, w, h, x, y)) {
            // Row y of a picture begins at start + y * w. For start 100, w 10 and corner (9, 4), k
            // is 149; with strip_pixels 149 that corner lies beyond the strip, so the key stays as
            // it was.
            const std::int64_t k = picture.start + static_cast<std::int64_t>(y) * w + x;
            if (k < strip_pixels) {
                picture.key = word_at(k) & colour_mask;
                corners.push_back(static_cast<std::uint16_t>(picture.key));
            }
        }
        found.pictures.push_back(std::move(picture));
    }
    // Black comes once, in front of all corner colours, however many pictures are T0.
    if (any_t0) found.colours.push_back(black);
    found.colours.insert(found.colours.end(), corners.begin(), corners.end());
    // Set even for an empty plan, so 0 still marks a list that was read, unlike the default -1.
    found.picture_pixels = plan.total_pixels();
    return found;
}

strip_keys find_keys(const piclist& list, const stream_word& word_at, std::int64_t strip_pixels) {
    check_visit_total(list);
    strip_plan plan;
    if (!plan.make(list)) user_error("Not enough memory!");
    for (const planned_picture& planned : plan) {
        // An unsized picture ends the program here, before any key is looked for.
        if (planned.size != tga_size_status::ok) stop_unsized(planned);
    }
    return find_keys(plan, word_at, strip_pixels);
}

std::vector<strip_picture> pictures_or_whole(const strip_keys& keys, std::int32_t width, std::int32_t height,
                                             const char* name) {
    // Only -1, the result when no list was read, falls back to the whole strip.
    if (keys.picture_pixels >= 0) return keys.pictures;
    strip_picture whole;
    whole.name = name;
    whole.width = width;
    whole.height = height;
    return {whole};
}

strip_keys find_keys_here(const stream_word& word_at, std::int64_t strip_pixels) {
    char list_name[64];
    if (!platform::find_name("pictures.lst", list_name, sizeof list_name)) return {};
    piclist* list = new (std::nothrow) piclist;
    if (!list) user_error("Not enough memory!");
    strip_keys found = find_keys(*list, word_at, strip_pixels);
    delete list;
    return found;
}

// Stream position k is strip pixel (k mod width, k / width): word k of the
// rows laid end to end.
strip_keys find_keys(const piclist& list, const std::uint16_t* words, std::int32_t width, std::int32_t height) {
    // The pixel count is formed in 64 bits, so a large width times height cannot overflow int32.
    return find_keys(list, [words](std::int64_t k) { return words[k]; }, static_cast<std::int64_t>(width) * height);
}

strip_keys find_keys_here(const std::uint16_t* words, std::int32_t width, std::int32_t height) {
    return find_keys_here([words](std::int64_t k) { return words[k]; }, static_cast<std::int64_t>(width) * height);
}

strip_keys find_keys_here(const pic15& strip) {
    const std::int32_t width = strip.xsize();
    // Position k maps back to row k / width and column k % width: with width 2000, k 4005 reads
    // row 2, column 5.
    return find_keys_here([&strip, width](std::int64_t k) { return strip.row(static_cast<std::int32_t>(k / width))[k % width]; },
                          static_cast<std::int64_t>(width) * strip.ysize());
}
