#include "reduce_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <set>

#include "fatal.h"
#include "pcx_file.h"
#include "pic15.h"
#include "pic8.h"
#include "platform.h"
#include "reduce.h"
#include "strip_keys.h"

namespace {

std::int64_t strip_pixels(const pic15& strip) { return static_cast<std::int64_t>(strip.xsize()) * strip.ysize(); }

// Stream position k is strip pixel (k mod width, k / width).
std::uint16_t stream_word_at(const pic15& strip, std::int64_t k) {
    return strip.row(static_cast<std::int32_t>(k / strip.xsize()))[k % strip.xsize()];
}

// The histogram of the pixels the cutter reads, row by row.
std::unique_ptr<colour_histogram> pictures_histogram(const pic15& strip, const strip_keys& keys) {
    std::unique_ptr<colour_histogram> histogram(new (std::nothrow) colour_histogram);
    if (!histogram) user_error("Not enough memory!");
    std::int64_t pixels = strip_pixels(strip);
    if (keys.picture_pixels >= 0 && keys.picture_pixels < pixels) pixels = keys.picture_pixels;
    std::unique_ptr<pixel_counter> counter(new (std::nothrow) pixel_counter);
    if (!counter) user_error("Not enough memory!");
    for (std::int32_t y = 0; pixels > 0; ++y) {
        const std::int64_t take = std::min<std::int64_t>(pixels, strip.xsize());
        counter->add(strip.row(y), static_cast<std::size_t>(take));
        pixels -= take;
    }
    counter->add_to(*histogram);
    return histogram;
}

// Maps and writes one row at a time: the strip is never held twice.
void write_pcx(const pic15& strip, const reduction& result, const char* name) {
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[static_cast<std::size_t>(strip.xsize())]);
    if (!row) user_error("Not enough memory!");
    pcx_writer writer(name, strip.xsize(), strip.ysize());
    for (std::int32_t y = 0; y < strip.ysize(); ++y) {
        map_pixels(result, strip.row(y), static_cast<std::size_t>(strip.xsize()), row.get());
        writer.put_row(row.get());
    }
    writer.finish(result.palette);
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

void print_summary(const char* name, const pic15& strip, const colour_histogram& histogram,
                   const reduction& result) {
    const colour_error error = measure_error(histogram, result.palette, result.table);
    char psnr[32];
    if (std::isinf(error.psnr)) std::snprintf(psnr, sizeof psnr, "inf");
    else std::snprintf(psnr, sizeof psnr, "%.2f", error.psnr);
    std::printf("%s: %d x %d, %d colours (%d transparent), MSE %.3f, PSNR %s dB, largest error %.2f\n", name,
                static_cast<int>(strip.xsize()), static_cast<int>(strip.ysize()), entries_used(histogram, result),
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

    // A missing strip is the user's to mend, not a fault of the reader.
    std::FILE* probe = platform::open_input(in);
    if (!probe) user_error("Cannot open TGA file!", in);
    std::fclose(probe);
    const pic15 strip(in);
    check_picture_size(strip.xsize(), strip.ysize(), in);
    const strip_keys keys =
        find_keys_here([&strip](std::int64_t k) { return stream_word_at(strip, k); }, strip_pixels(strip));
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
