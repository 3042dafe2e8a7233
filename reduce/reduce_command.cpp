/*
 * Runs the reduce command: reads the 15-bit strip, finds its pictures and key colours, counts each
 * picture's colours, chooses a palette, then writes the strip as palette indices through a
 * pcx_writer and can print a summary of the error. Pixels are addressed as stream positions, y *
 * width + x over the strip, so a picture may start mid-row and wrap across strip rows.
 * for_each_piece cuts such ranges into pieces that each lie within one strip row, and index_stream
 * gathers indices back into whole strip rows for the writer. Without dithering the strip is mapped
 * row by row through the table and the error is measured from the colour counts; with dithering
 * each picture goes through map_picture and its error is tallied as it is written.
 */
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
#include "reduce_stage.h"

namespace {

std::int64_t strip_pixels(const pic15& strip) { return static_cast<std::int64_t>(strip.xsize()) * strip.ysize(); }

// Calls take(words, count) for the stream positions start to start +
// count - 1, a strip row's piece at a time.
template <typename Take>
void for_each_piece(const pic15& strip, std::int64_t start, std::int64_t count, Take take) {
    const std::int32_t width = strip.xsize();
    while (count > 0) {
        // For example, with a width of 100, start 250 and count 120 give row 2 from x 50 for 50
        // words, then row 3 from x 0 for 70 words.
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
    // A strip of 1000 positions and a picture starting at 900 with 200 pixels gives 100. A picture
    // starting at or past the strip's end gives 0.
    return std::clamp<std::int64_t>(strip_pixels(strip) - picture.start, 0, picture.pixels());
}

picture_colours count_colours(const pic15& strip, const std::vector<strip_picture>& pictures) {
    // The counter's two arrays of some 32768 entries take about 190 KB, so it goes on the heap,
    // where a shortage ends in a message.
    std::unique_ptr<colour_counter> counter(new (std::nothrow) colour_counter);
    if (!counter) user_error("Not enough memory!");
    picture_colours counted;
    for (const strip_picture& picture : pictures) {
        for_each_piece(strip, picture.start, pixels_inside(picture, strip),
                       [&](const std::uint16_t* words, std::size_t count) { counter->add(words, count); });
        // Called for every picture, even one with nothing inside, so counted holds one picture per
        // strip_picture at the same index.
        counter->end_picture(counted);
    }
    return counted;
}

// Collects palette indices in stream order and writes each strip row once
// it is full.
class index_stream {
public:
    index_stream(pcx_writer& writer, std::int32_t width) : writer_(writer), row_(static_cast<std::size_t>(width)) {}

    void put(const unsigned char* indices, std::size_t count) {
        while (count > 0) {
            // A put may fill several rows and flushes each one as it fills. A partial row waits in
            // row_, so the callers must put width * height indices in all, or the last row is
            // never written.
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
        // Without a tally the pixels are written but neither counted nor marked used.
        for (std::size_t i = 0; tally && i < n; ++i) {
            tally->add(shown_distance(words[i] & colour_mask, result.palette + 3 * indices[i]), 1);
            used[indices[i]] = true;
        }
        out.put(indices.data(), n);
    });
}

// Error diffusion picture by picture, each row gathered in its own width;
// returns every picture's error and marks the entries used.
// Every picture's error, on the display scale and as people see it, and
// what dithering did to it.
struct picture_results {
    std::vector<error_tally> tallies;
    std::vector<seen::figures> seen;
    std::vector<dithered_picture> dithering;  // empty without dithering
};

picture_results write_dithered(const pic15& strip, const std::vector<strip_picture>& pictures,
                               const reduction& result, pcx_writer& writer, bool* used) {
    index_stream out(writer, strip.xsize());
    std::unique_ptr<error_diffusion> diffusion(new (std::nothrow) error_diffusion(result));
    if (!diffusion) user_error("Not enough memory!");
    picture_results results;
    std::vector<error_tally>& tallies = results.tallies;
    tallies.resize(pictures.size());
    std::vector<std::uint16_t> words;
    std::int64_t end = 0;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        const strip_picture& picture = pictures[p];
        const std::int64_t inside = pixels_inside(picture, strip);
        // A width of 0 gives no rows and avoids dividing by zero. With 250 positions inside and a
        // width of 100 there are 2 whole rows, and the last 50 positions go plain below.
        const std::int64_t whole_rows = picture.width > 0 ? inside / picture.width : 0;
        words.resize(static_cast<std::size_t>(picture.width));
        // The row source gathers picture row y from positions start + y * width, which may span
        // several strip rows, into words. That buffer is reused, so each pointer it returns holds
        // only until the next call. The sink puts one picture width of indices per row, in order.
        const mapped_picture mapped = map_picture(
            result, diffusion.get(), picture.width, static_cast<std::int32_t>(whole_rows),
            [&](std::int32_t y) {
                std::size_t filled = 0;
                for_each_piece(strip, picture.start + std::int64_t{y} * picture.width, picture.width,
                               [&](const std::uint16_t* piece, std::size_t n) {
                                   std::copy(piece, piece + n, words.begin() + static_cast<std::ptrdiff_t>(filled));
                                   filled += n;
                               });
                return words.data();
            },
            [&](std::int32_t, const unsigned char* indices) { out.put(indices, words.size()); }, tallies[p], used);
        results.dithering.push_back(mapped.dithering);
        results.seen.push_back(mapped.seen);
        // A picture cut off by the strip's end keeps its last part plain.
        const std::int64_t done = whole_rows * picture.width;
        // These leftover positions still add to this picture's tally and mark their entries used.
        put_plain(strip, result, picture.start + done, inside - done, out, &tallies[p], used);
        end = picture.start + inside;
    }
    // The positions from the last picture's end to the strip's end are written through the table,
    // so the writer gets every row. They count in no tally and mark no entry used.
    put_plain(strip, result, end, strip_pixels(strip) - end, out, nullptr, nullptr);
    return results;
}

void print_summary(std::FILE* out, const char* name, const pic15& strip, const reduce_figures& figures, bool listed) {
    const colour_error& error = figures.overall;
    char psnr[32];
    // When the MSE is 0 the PSNR is infinite, and it is printed as inf instead of through %.2f.
    if (std::isinf(error.psnr)) std::snprintf(psnr, sizeof psnr, "inf");
    else std::snprintf(psnr, sizeof psnr, "%.2f", error.psnr);
    std::fprintf(out, "%s: %d x %d, %d colours (%d transparent), MSE %.3f, PSNR %s dB, largest error %.2f\n", name,
                static_cast<int>(strip.xsize()), static_cast<int>(strip.ysize()), figures.colours, figures.keys,
                error.mse, psnr, error.largest);
    // The per-picture line appears only when keys.picture_pixels is not negative.
    if (listed) {
        std::fprintf(out, "pictures: %zu, mean MSE %.3f, largest MSE:", figures.pictures, figures.mean_mse);
        for (std::size_t i = 0; i < figures.largest.size(); ++i)
            std::fprintf(out, "%s %s %.3f", i > 0 ? "," : "", figures.largest[i].name.c_str(), figures.largest[i].mse);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "as seen: %s\n", seen_line(figures).c_str());
    if (figures.dithering) std::fprintf(out, "dithered: %s\n", dithering_line(figures).c_str());
}

// OUT cannot be made or written: named with the system's reason ("no space
// left on the device").
[[noreturn]] void cannot_write(const char* name, int error) {
    // Handed to pcx_writer as its failure callback. user_error does not return.
    user_error((std::string("cannot write ") + name + ":").c_str(), platform::error_text(error));
}

}  // namespace

int reduce_command(const reduce_settings& settings) {
    // A missing strip is the user's to mend, not a fault of the reader.
    std::FILE* probe = platform::open_input(settings.in);
    if (!probe) user_error("Cannot open TGA file!", settings.in);
    std::fclose(probe);
    // The strip is read only after the probe has shown that the file opens.
    const pic15 strip(settings.in);
    check_picture_size(strip.xsize(), strip.ysize(), settings.in);
    const strip_keys keys = find_keys_here(strip);
    const std::vector<strip_picture> pictures = pictures_or_whole(keys, strip.xsize(), strip.ysize(), settings.in);
    const picture_colours counted = count_colours(strip, pictures);

    std::unique_ptr<reduction> result(new (std::nothrow) reduction);
    if (!result) user_error("Not enough memory!");
    palette_fault fault;
    // On failure the fault becomes the user's message, naming the palette given in the settings.
    if (!choose_palette(counted, keys, settings.palette, *result, fault))
        user_error(palette_fault_text(fault, settings.palette_name).c_str());

    bool used[palette_entries] = {};
    picture_results results;
    // The writer's buffer is large: on the heap, where its shortage has a
    // message, not on the stack.
    std::unique_ptr<pcx_writer> writer(
        new (std::nothrow) pcx_writer(settings.out, strip.xsize(), strip.ysize(), cannot_write));
    if (!writer) user_error("Not enough memory!");
    // Both paths give the writer every strip row before finish. The plain path measures afterwards
    // from the colour counts instead of from the pixels written.
    if (settings.dither) {
        results = write_dithered(strip, pictures, *result, *writer, used);
    } else {
        write_plain(strip, *result, *writer);
        results.tallies = measure_pictures(counted, *result);
        results.seen = see_pictures(counted, *result);
    }
    // The palette goes out only after all rows have been put.
    writer->finish(result->palette);
    // With dithering, the count is of the entries that the writing marked, which leaves out those
    // used only after the last picture. Without it, entries_used works it out from the counts and
    // fills used.
    const int colours = settings.dither ? static_cast<int>(std::count(used, used + palette_entries, true))
                                        : entries_used(counted, *result, used);
    if (settings.report)
        print_summary(settings.report, settings.out, strip,
                      sum_up(*result, colours, pictures, results.tallies, results.seen, results.dithering),
                      keys.picture_pixels >= 0);
    return 0;
}
