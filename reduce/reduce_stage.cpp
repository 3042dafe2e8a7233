/*
 * Chooses the strip's palette, maps each picture onto it and sums the results into the figures
 * behind the summary lines. choose_palette fits a given palette (fit_given) or searches one with
 * reduce_colours, filling a palette_fault on failure that palette_fault_text turns into a message.
 * map_picture writes each picture's indices through the caller's row callbacks and marks the
 * entries used, and entries_used adds those reached by the counted colours. sum_up takes tallies,
 * seen figures and dithering results indexed like the pictures, and seen_line and dithering_line
 * format two of its lines.
 */
#include "reduce_stage.h"

#include <algorithm>
#include <cstdio>

std::string palette_fault_text(const palette_fault& fault, const char* palette_name) {
    // A null palette name is shown as "?"; the ok status gives an empty text.
    const std::string palette = std::string("the palette of ") + (palette_name ? palette_name : "?");
    switch (fault.status) {
        case palette_status::too_many_keys:
            return "Too many transparent colours for a palette of 256: " + std::to_string(fault.keys) +
                   " transparent colours";
        case palette_status::t0_entry_not_black: return fault.picture + " is T0, but entry 0 of " + palette + " is not black";
        case palette_status::key_missing: {
            char colour[48];
            // The key packs 5 bits a channel, red highest; each channel is shifted up 3 to the
            // display range, so 31 gives 248 and 16 gives 128.
            std::snprintf(colour, sizeof colour, "RGB %d %d %d", (fault.key >> 10 & 31) << 3,
                          (fault.key >> 5 & 31) << 3, (fault.key & 31) << 3);
            return fault.picture + ": its transparent colour (" + colour + ") has no entry in " + palette;
        }
        case palette_status::ok: break;
    }
    return "";
}

namespace {

// Every fault kind records the count of distinct keys, and the result is always false so callers
// can return it directly.
bool fail(palette_fault& fault, palette_status status, const strip_keys& keys) {
    fault.status = status;
    fault.keys = distinct_keys(keys.colours.data(), keys.colours.size()).size();
    return false;
}

// A given palette must show every key exactly, black at entry 0 for T0
// pictures; the first picture it fails is named.
bool fit_given(const picture_colours& counted, const strip_keys& keys, const unsigned char* palette,
               reduction& result, palette_fault& fault) {
    for (const strip_picture& picture : keys.pictures) {
        // Any nonzero level of entry 0 fails. This is checked before fitting, so it is reported
        // ahead of a missing key.
        if (picture.transparency == transparency_t0 && (palette[0] | palette[1] | palette[2]) != 0) {
            fault.picture = picture.name;
            return fail(fault, palette_status::t0_entry_not_black, keys);
        }
    }
    int missing = 0;
    if (fit_palette(counted, keys.colours.data(), keys.colours.size(), palette, result, missing)) return true;
    // A negative missing is taken as too many keys; otherwise missing is the key colour with no
    // exact entry.
    if (missing < 0) return fail(fault, palette_status::too_many_keys, keys);
    // The first picture with that key is named; if none has it, the picture stays unset.
    for (const strip_picture& picture : keys.pictures) {
        if (picture.key != missing) continue;
        fault.picture = picture.name;
        break;
    }
    fault.key = missing;
    return fail(fault, palette_status::key_missing, keys);
}

}  // namespace

bool choose_palette(const picture_colours& counted, const strip_keys& keys, const unsigned char* given,
                    reduction& result, palette_fault& fault) {
    if (given) return fit_given(counted, keys, given, result, fault);
    // The search's only failure is reported as too many keys.
    if (reduce_colours(counted, keys.colours.data(), keys.colours.size(), result)) return true;
    return fail(fault, palette_status::too_many_keys, keys);
}

mapped_picture map_picture(const reduction& result, error_diffusion* diffusion, std::int32_t width,
                           std::int32_t height, const picture_row_reader& get, const picture_row_writer& put,
                           error_tally& tally, bool* used) {
    mapped_picture mapped;
    const std::size_t row = static_cast<std::size_t>(width);
    // Without diffusion each row is mapped and written at once through one reused buffer; tally is
    // untouched and the returned figures keep their defaults.
    if (!diffusion) {
        std::vector<unsigned char> indices(row);
        for (std::int32_t y = 0; y < height; ++y) {
            map_pixels(result, get(y), row, indices.data());
            for (unsigned char index : indices) used[index] = true;
            put(y, indices.data());
        }
        return mapped;
    }
    // A negative height counts as no rows, so the buffers are never sized from it; 320 x 200
    // gathers 64000 words.
    const std::size_t count = row * static_cast<std::size_t>(std::max(height, 0));
    std::vector<std::uint16_t> words(count);
    std::vector<unsigned char> indices(count);
    // The whole picture is gathered before dithering, since dither_picture takes it in one piece.
    for (std::int32_t y = 0; y < height; ++y) std::copy_n(get(y), row, words.begin() + static_cast<std::ptrdiff_t>(y * row));
    mapped.dithering = dither_picture(result, *diffusion, words.data(), width, height, indices.data(), tally);
    mapped.seen = see_mapped(result, words.data(), indices.data(), count);
    for (unsigned char index : indices) used[index] = true;
    for (std::int32_t y = 0; y < height; ++y) put(y, indices.data() + static_cast<std::size_t>(y) * row);
    return mapped;
}

int entries_used(const picture_colours& counted, const reduction& result, bool* used) {
    // used may already hold marks from map_picture, so the count covers both sets of entries.
    for (std::uint16_t colour : counted.colour) used[result.table[colour]] = true;
    return static_cast<int>(std::count(used, used + palette_entries, true));
}

reduce_figures sum_up(const reduction& result, int colours, const std::vector<strip_picture>& pictures,
                      const std::vector<error_tally>& tallies, const std::vector<seen::figures>& seen,
                      const std::vector<dithered_picture>& dithering) {
    reduce_figures figures;
    figures.colours = colours;
    figures.keys = result.keys;
    error_tally all;
    for (const error_tally& tally : tallies) all += tally;
    // The overall error pools every pixel, unlike mean_mse, which averages the pictures' own
    // errors.
    figures.overall = all.error();
    std::vector<std::size_t> shown;
    double sum = 0;
    // Pictures without pixels are left out of the count, the mean and the largest list: MSEs 4 and
    // 6 and an empty third give 2 pictures, mean 5.
    for (std::size_t p = 0; p < tallies.size(); ++p) {
        if (tallies[p].pixels == 0) continue;
        shown.push_back(p);
        sum += tallies[p].error().mse;
    }
    figures.pictures = shown.size();
    figures.mean_mse = shown.empty() ? 0.0 : sum / static_cast<double>(shown.size());

    std::uint64_t seen_pixels = 0, off = 0;
    // most starts at seen.size(), meaning none. The strict comparison keeps the earlier of equal
    // shares, and pictures without pixels are never chosen.
    std::size_t most = seen.size();
    for (std::size_t p = 0; p < seen.size(); ++p) {
        seen_pixels += seen[p].pixels;
        off += seen[p].plainly_off;
        if (seen[p].pixels > 0 && (most == seen.size() || seen[p].off_share() > seen[most].off_share())) most = p;
    }
    figures.off_share = seen_pixels > 0 ? static_cast<double>(off) / static_cast<double>(seen_pixels) : 0;
    if (most < seen.size()) {
        figures.most_off = pictures[most].name;
        figures.most_off_share = seen[most].off_share();
        figures.most_off_p95 = seen[most].p95;
    }

    // An empty dithering list means no dithering. Each blurred error is divided by the count of
    // pictures with pixels before adding, giving their mean.
    figures.dithering = !dithering.empty();
    for (std::size_t p : shown) {
        if (!figures.dithering) break;
        figures.dithered += dithering[p].dithered;
        figures.blurred += dithering[p].blurred / static_cast<double>(shown.size());
        figures.plain_blurred += dithering[p].plain_blurred / static_cast<double>(shown.size());
    }

    // stable_sort by falling MSE keeps equal pictures in list order, so the first three are the
    // largest, the earlier first.
    std::stable_sort(shown.begin(), shown.end(),
                     [&](std::size_t a, std::size_t b) { return tallies[a].error().mse > tallies[b].error().mse; });
    for (std::size_t i = 0; i < shown.size() && i < 3; ++i)
        figures.largest.push_back({pictures[shown[i]].name, tallies[shown[i]].error().mse});
    return figures;
}

std::string seen_line(const reduce_figures& figures) {
    char line[160];
    // off_share is a fraction; 0.0123 prints as "1.23%".
    std::snprintf(line, sizeof line, "%.2f%% of pixels plainly off", 100 * figures.off_share);
    std::string text = line;
    if (figures.most_off.empty()) return text;
    std::snprintf(line, sizeof line, " %.1f%% (95th percentile %.1f)", 100 * figures.most_off_share, figures.most_off_p95);
    return text + ", most in " + figures.most_off + line;
}

std::string dithering_line(const reduce_figures& figures) {
    char line[160];
    std::snprintf(line, sizeof line, "%zu of %zu pictures, blurred error %.2f (%.2f undithered)", figures.dithered,
                  figures.pictures, figures.blurred, figures.plain_blurred);
    return line;
}
