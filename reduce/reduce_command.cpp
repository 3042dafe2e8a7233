#include "reduce_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fatal.h"
#include "pcx_file.h"
#include "pic15.h"
#include "pic8.h"
#include "platform.h"
#include "reduce.h"
#include "strip_keys.h"

namespace {

std::int64_t strip_pixels(const pic15& strip) { return static_cast<std::int64_t>(strip.xsize()) * strip.ysize(); }

// Calls take(words, count) for the stream positions start to start +
// count - 1, a strip row's piece at a time.
template <typename Take>
void for_each_piece(const pic15& strip, std::int64_t start, std::int64_t count, Take take) {
    const std::int32_t width = strip.xsize();
    while (count > 0) {
        const auto y = static_cast<std::int32_t>(start / width);
        const auto x = static_cast<std::int32_t>(start % width);
        const std::int64_t piece = std::min<std::int64_t>(count, width - x);
        take(strip.row(y) + x, static_cast<std::size_t>(piece));
        start += piece;
        count -= piece;
    }
}

// The stream positions of a picture that lie inside the strip.
std::int64_t pixels_inside(const strip_picture& picture, const pic15& strip) {
    return std::clamp<std::int64_t>(strip_pixels(strip) - picture.start, 0, picture.pixels());
}

picture_colours count_colours(const pic15& strip, const std::vector<strip_picture>& pictures) {
    std::unique_ptr<colour_counter> counter(new (std::nothrow) colour_counter);
    if (!counter) user_error("Not enough memory!");
    picture_colours counted;
    for (const strip_picture& picture : pictures) {
        for_each_piece(strip, picture.start, pixels_inside(picture, strip),
                       [&](const std::uint16_t* words, std::size_t count) { counter->add(words, count); });
        counter->end_picture(counted);
    }
    return counted;
}

[[noreturn]] void too_many_keys(const strip_keys& keys) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "%lu transparent colours", static_cast<unsigned long>(distinct_keys(keys.colours.data(), keys.colours.size()).size()));
    user_error("Too many transparent colours for a palette of 256:", detail);
}

// A given palette must show every key exactly, black at entry 0 for T0
// pictures; the first picture it fails is named.
void fit_given_palette(const picture_colours& counted, const strip_keys& keys, const reduce_settings& settings,
                       reduction& result) {
    const unsigned char* palette = settings.palette;
    std::string problem;
    for (const strip_picture& picture : keys.pictures) {
        if (picture.transparency == transparency_t0 && (palette[0] | palette[1] | palette[2]) != 0) {
            problem = picture.name + " is T0, but entry 0 of the palette of " + settings.palette_name + " is not black";
            user_error(problem.c_str());
        }
    }
    int missing = 0;
    if (fit_palette(counted, keys.colours.data(), keys.colours.size(), palette, result, missing)) return;
    if (missing < 0) too_many_keys(keys);
    for (const strip_picture& picture : keys.pictures) {
        if (picture.key != missing) continue;
        char colour[48];
        std::snprintf(colour, sizeof colour, "RGB %d %d %d", (missing >> 10 & 31) << 3, (missing >> 5 & 31) << 3,
                      (missing & 31) << 3);
        problem = picture.name + ": its transparent colour (" + colour + ") has no entry in the palette of " +
                  settings.palette_name;
        user_error(problem.c_str());
    }
    internal_error("fit_given_palette-ben missing key of no picture!");
}

// Collects palette indices in stream order and writes each strip row once
// it is full.
class index_stream {
public:
    index_stream(pcx_writer& writer, std::int32_t width) : writer_(writer), row_(static_cast<std::size_t>(width)) {}

    void put(const unsigned char* indices, std::size_t count) {
        while (count > 0) {
            const std::size_t piece = std::min(count, row_.size() - used_);
            std::copy(indices, indices + piece, row_.begin() + static_cast<std::ptrdiff_t>(used_));
            used_ += piece;
            indices += piece;
            count -= piece;
            if (used_ == row_.size()) {
                writer_.put_row(row_.data());
                used_ = 0;
            }
        }
    }

private:
    pcx_writer& writer_;
    std::vector<unsigned char> row_;
    std::size_t used_ = 0;
};

// Maps and writes one row at a time: the strip is never held twice.
void write_plain(const pic15& strip, const reduction& result, pcx_writer& writer) {
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[static_cast<std::size_t>(strip.xsize())]);
    if (!row) user_error("Not enough memory!");
    for (std::int32_t y = 0; y < strip.ysize(); ++y) {
        map_pixels(result, strip.row(y), static_cast<std::size_t>(strip.xsize()), row.get());
        writer.put_row(row.get());
    }
}

// Plain mapping of stream positions, with their error counted.
void put_plain(const pic15& strip, const reduction& result, std::int64_t start, std::int64_t count,
               index_stream& out, error_tally* tally, bool* used) {
    std::vector<unsigned char> indices(static_cast<std::size_t>(strip.xsize()));
    for_each_piece(strip, start, count, [&](const std::uint16_t* words, std::size_t n) {
        map_pixels(result, words, n, indices.data());
        for (std::size_t i = 0; tally && i < n; ++i) {
            tally->add(shown_distance(words[i] & colour_mask, result.palette + 3 * indices[i]), 1);
            used[indices[i]] = true;
        }
        out.put(indices.data(), n);
    });
}

// Every picture's error, on the display scale and as people see it, and
// what dithering did to it.
struct picture_results {
    std::vector<error_tally> tallies;
    std::vector<seen::figures> seen;
    std::vector<dithered_picture> dithered;  // empty without dithering
};

// Dithering that only helps (dither_picture), picture by picture, each
// gathered whole in its own width; a picture cut off by the strip's end
// keeps its last part plain, and the padding is mapped plainly. Marks the
// entries used.
picture_results write_dithered(const pic15& strip, const std::vector<strip_picture>& pictures,
                               const reduction& result, pcx_writer& writer, bool* used) {
    index_stream out(writer, strip.xsize());
    std::unique_ptr<error_diffusion> diffusion(new (std::nothrow) error_diffusion(result));
    if (!diffusion) user_error("Not enough memory!");
    picture_results results;
    results.tallies.resize(pictures.size());
    std::vector<std::uint16_t> words;
    std::vector<unsigned char> indices;
    std::int64_t end = 0;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        const strip_picture& picture = pictures[p];
        const std::int64_t inside = pixels_inside(picture, strip);
        const std::int64_t whole_rows = picture.width > 0 ? inside / picture.width : 0;
        const std::int64_t done = whole_rows * picture.width;
        try {
            words.resize(static_cast<std::size_t>(done));
            indices.resize(words.size());
        } catch (const std::bad_alloc&) {
            user_error("Not enough memory!");
        }
        std::size_t filled = 0;
        for_each_piece(strip, picture.start, done, [&](const std::uint16_t* piece, std::size_t n) {
            std::copy(piece, piece + n, words.begin() + static_cast<std::ptrdiff_t>(filled));
            filled += n;
        });
        results.dithered.push_back(dither_picture(result, *diffusion, words.data(), picture.width,
                                                  static_cast<std::int32_t>(whole_rows), indices.data(), results.tallies[p]));
        results.seen.push_back(see_mapped(result, words.data(), indices.data(), indices.size()));
        for (unsigned char index : indices) used[index] = true;
        out.put(indices.data(), indices.size());
        put_plain(strip, result, picture.start + done, inside - done, out, &results.tallies[p], used);
        end = picture.start + inside;
    }
    put_plain(strip, result, end, strip_pixels(strip) - end, out, nullptr, nullptr);
    return results;
}

int entries_used(const picture_colours& counted, const reduction& result, bool* used) {
    for (std::uint16_t colour : counted.colour) used[result.table[colour]] = true;
    return static_cast<int>(std::count(used, used + palette_entries, true));
}

void print_summary(const char* name, const pic15& strip, const reduction& result, int colours,
                   const std::vector<strip_picture>& pictures, const picture_results& results, bool listed) {
    const std::vector<error_tally>& tallies = results.tallies;
    error_tally all;
    for (const error_tally& tally : tallies) all += tally;
    const colour_error error = all.error();
    char psnr[32];
    if (std::isinf(error.psnr)) std::snprintf(psnr, sizeof psnr, "inf");
    else std::snprintf(psnr, sizeof psnr, "%.2f", error.psnr);
    std::printf("%s: %d x %d, %d colours (%d transparent), MSE %.3f, PSNR %s dB, largest error %.2f\n", name,
                static_cast<int>(strip.xsize()), static_cast<int>(strip.ysize()), colours, result.keys, error.mse,
                psnr, error.largest);

    std::vector<std::size_t> shown;
    double sum = 0;
    for (std::size_t p = 0; p < tallies.size(); ++p) {
        if (tallies[p].pixels == 0) continue;
        shown.push_back(p);
        sum += tallies[p].error().mse;
    }
    if (listed) {
        std::vector<std::size_t> by_error = shown;
        std::stable_sort(by_error.begin(), by_error.end(),
                         [&](std::size_t a, std::size_t b) { return tallies[a].error().mse > tallies[b].error().mse; });
        std::printf("pictures: %zu, mean MSE %.3f, largest MSE:", by_error.size(),
                    by_error.empty() ? 0.0 : sum / static_cast<double>(by_error.size()));
        for (std::size_t i = 0; i < by_error.size() && i < 3; ++i) {
            std::printf("%s %s %.3f", i > 0 ? "," : "", pictures[by_error[i]].name.c_str(),
                        tallies[by_error[i]].error().mse);
        }
        std::printf("\n");
    }

    // As people see it: the share plainly off, and the picture where it is
    // largest (of equal ones the earlier).
    std::uint64_t seen_pixels = 0, off = 0;
    std::size_t most = results.seen.size();
    for (std::size_t p = 0; p < results.seen.size(); ++p) {
        seen_pixels += results.seen[p].pixels;
        off += results.seen[p].plainly_off;
        if (results.seen[p].pixels > 0 && (most == results.seen.size() || results.seen[p].off_share() > results.seen[most].off_share()))
            most = p;
    }
    std::printf("as seen: %.2f%% of pixels plainly off", seen_pixels > 0 ? 100.0 * static_cast<double>(off) / static_cast<double>(seen_pixels) : 0.0);
    if (most < results.seen.size())
        std::printf(", most in %s %.1f%% (95th percentile %.1f)", pictures[most].name.c_str(),
                    100 * results.seen[most].off_share(), results.seen[most].p95);
    std::printf("\n");

    if (results.dithered.empty()) return;
    std::size_t dithered = 0;
    double blurred = 0, plain_blurred = 0;
    for (std::size_t p : shown) {
        dithered += results.dithered[p].dithered;
        blurred += results.dithered[p].blurred;
        plain_blurred += results.dithered[p].plain_blurred;
    }
    const double counted = shown.empty() ? 1.0 : static_cast<double>(shown.size());
    std::printf("dithered: %zu of %zu pictures, blurred error %.2f (%.2f undithered)\n", dithered, shown.size(),
                blurred / counted, plain_blurred / counted);
}

}  // namespace

int reduce_command(const reduce_settings& settings) {
    // A missing strip is the user's to mend, not a fault of the reader.
    std::FILE* probe = platform::open_input(settings.in);
    if (!probe) user_error("Cannot open TGA file!", settings.in);
    std::fclose(probe);
    const pic15 strip(settings.in);
    check_picture_size(strip.xsize(), strip.ysize(), settings.in);
    const strip_keys keys = find_keys_here(strip);
    const std::vector<strip_picture> pictures = pictures_or_whole(keys, strip.xsize(), strip.ysize(), settings.in);
    const picture_colours counted = count_colours(strip, pictures);

    std::unique_ptr<reduction> result(new (std::nothrow) reduction);
    if (!result) user_error("Not enough memory!");
    if (settings.palette) {
        fit_given_palette(counted, keys, settings, *result);
    } else if (!reduce_colours(counted, keys.colours.data(), keys.colours.size(), *result)) {
        too_many_keys(keys);
    }

    bool used[palette_entries] = {};
    picture_results results;
    // The writer's buffer is large: on the heap, where its shortage has a
    // message, not on the stack.
    std::unique_ptr<pcx_writer> writer(new (std::nothrow) pcx_writer(settings.out, strip.xsize(), strip.ysize()));
    if (!writer) user_error("Not enough memory!");
    if (settings.dither) {
        results = write_dithered(strip, pictures, *result, *writer, used);
    } else {
        write_plain(strip, *result, *writer);
        results.tallies = measure_pictures(counted, *result);
        results.seen = see_pictures(counted, *result);
    }
    writer->finish(result->palette);
    const int colours = settings.dither ? static_cast<int>(std::count(used, used + palette_entries, true))
                                        : entries_used(counted, *result, used);
    print_summary(settings.out, strip, *result, colours, pictures, results, keys.picture_pixels >= 0);
    return 0;
}
