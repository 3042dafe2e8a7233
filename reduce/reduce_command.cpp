#include "reduce_command.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <set>

#include "fatal.h"
#include "pcx.h"
#include "pic15.h"
#include "pic8.h"
#include "platform.h"
#include "reduce.h"
#include "strip_keys.h"

namespace {

struct strip_words {
    std::unique_ptr<std::uint16_t[]> words;
    std::int32_t width = 0, height = 0;
    std::size_t size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// The strip's pixel words, rows laid end to end.
strip_words read_strip(const char* name) {
    std::FILE* probe = platform::open_input(name);
    if (!probe) user_error("Cannot open TGA file!", name);
    std::fclose(probe);
    const pic15 picture(name);
    strip_words strip;
    strip.width = picture.xsize();
    strip.height = picture.ysize();
    check_picture_size(strip.width, strip.height, name);
    strip.words.reset(new (std::nothrow) std::uint16_t[strip.size()]);
    if (!strip.words) user_error("Not enough memory!");
    std::uint16_t* word = strip.words.get();
    for (std::int32_t y = 0; y < strip.height; ++y) {
        for (std::int32_t x = 0; x < strip.width; ++x) *word++ = picture.gpixel(x, y);
    }
    return strip;
}

// The histogram of the pixels the cutter reads.
std::unique_ptr<colour_histogram> pictures_histogram(const strip_words& strip, const strip_keys& keys) {
    std::unique_ptr<colour_histogram> histogram(new (std::nothrow) colour_histogram);
    if (!histogram) user_error("Not enough memory!");
    std::size_t pixels = strip.size();
    if (keys.picture_pixels >= 0 && static_cast<std::uint64_t>(keys.picture_pixels) < pixels)
        pixels = static_cast<std::size_t>(keys.picture_pixels);
    add_pixels(*histogram, strip.words.get(), pixels);
    return histogram;
}

void write_pcx(const strip_words& strip, const reduction& result, const char* name) {
    pic8 picture(strip.width, strip.height);
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[static_cast<std::size_t>(strip.width)]);
    if (!row) user_error("Not enough memory!");
    for (std::int32_t y = 0; y < strip.height; ++y) {
        map_pixels(result, strip.words.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(strip.width),
                   static_cast<std::size_t>(strip.width), row.get());
        for (std::int32_t x = 0; x < strip.width; ++x) picture.ppixel(x, y, row[x]);
    }
    pcxsave(picture, name, result.palette);
}

int entries_used(const colour_histogram& histogram, const reduction& result) {
    bool used[palette_entries] = {};
    for (int c = 0; c < colour_count; ++c) {
        if (histogram.count[c] > 0) used[result.table[c]] = true;
    }
    int count = 0;
    for (bool u : used) count += u;
    return count;
}

void print_summary(const char* name, const strip_words& strip, const colour_histogram& histogram,
                   const reduction& result) {
    const colour_error error = measure_error(histogram, result.palette, result.table);
    char psnr[32];
    if (std::isinf(error.psnr)) std::snprintf(psnr, sizeof psnr, "inf");
    else std::snprintf(psnr, sizeof psnr, "%.2f", error.psnr);
    std::printf("%s: %d x %d, %d colours (%d transparent), MSE %.3f, PSNR %s dB, largest error %.2f\n", name,
                static_cast<int>(strip.width), static_cast<int>(strip.height), entries_used(histogram, result),
                result.keys, error.mse, psnr, error.largest);
}

std::size_t distinct(const std::vector<std::uint16_t>& keys) {
    std::set<int> colours;
    for (std::uint16_t key : keys) colours.insert(key & colour_mask);
    return colours.size();
}

}  // namespace

int reduce_command(int argc, char** argv) {
    if (argc > 3) user_error("Usage: lgr reduce [IN.tga] [OUT.pcx]");
    const char* in = argc > 1 ? argv[1] : "tmp.tga";
    const char* out = argc > 2 ? argv[2] : "tmp.pcx";

    const strip_words strip = read_strip(in);
    const strip_keys keys = find_keys_here(strip.words.get(), strip.width, strip.height);
    const std::unique_ptr<colour_histogram> histogram = pictures_histogram(strip, keys);

    std::unique_ptr<reduction> result(new (std::nothrow) reduction);
    if (!result) user_error("Not enough memory!");
    if (!reduce_colours(*histogram, keys.colours.data(), keys.colours.size(), *result)) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%lu transparent colours",
                      static_cast<unsigned long>(distinct(keys.colours)));
        user_error("Too many transparent colours for a palette of 256:", detail);
    }
    write_pcx(strip, *result, out);
    print_summary(out, strip, *histogram, *result);
    return 0;
}
