/*
 * Works out the display colours of source colours and palette entries in linear light and Oklab,
 * and the figures built from distances between them. The level tables and the Oklab table of every
 * source colour are built once, on first use, in function-local statics. picture_tally gathers
 * distances with their counts and finds the 95th percentile by selection rather than a full sort.
 * blurred_error keeps a ring of three rows of horizontal sums and measures each row once the row
 * after it is fed; finish measures the last.
 */
#include "seen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace seen {

namespace {

// Linear light of an sRGB display value of 0 to 255.
float linear(double display) {
    const double c = display / 255.0;
    // The standard sRGB decoding: a straight segment up to 0.04045, the 2.4 power curve above it.
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// Linear light of the 32 source levels and of the 64 palette levels.
struct level_tables {
    float source[32];
    float palette[64];
    level_tables() {
        // The display value is left unrounded: level 16 gives about 131.6 and 31 gives 255.
        for (int v = 0; v < 32; ++v) source[v] = linear(v * 255.0 / 31);
        for (int q = 0; q < 64; ++q) palette[q] = linear(q * 255.0 / 63);
    }
};
const level_tables& levels() {
    static const level_tables tables;
    return tables;
}

// Oklab of every source colour, made once.
const std::vector<lab>& source_labs() {
    // 32768 entries cover every 15-bit colour.
    static const std::vector<lab> labs = [] {
        std::vector<lab> all(32768);
        for (int c = 0; c < 32768; ++c) all[static_cast<std::size_t>(c)] = lab_of(source_light(c));
        return all;
    }();
    return labs;
}

}  // namespace

// The cube root of x, 0 to 1, to float precision: a first guess from the
// bits of x, then Newton's steps (the blurred error takes three a pixel).
float cube_root(float x) {
    // Zero and negative inputs give 0, so the guess from the bits always starts from a positive
    // float.
    if (x <= 0) return 0;
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = bits / 3 + 709921077u;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    for (int step = 0; step < 2; ++step) y -= (y * y * y - x) / (3 * y * y);
    return y;
}

lab lab_of(light c) {
    // Three weighted mixes of linear light, each cube-rooted, are combined into lightness and two
    // opposing colour axes, scaled by 100 to the distances of seen.h.
    const float l = cube_root(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
    const float m = cube_root(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
    const float s = cube_root(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
    return {100 * (0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s),
            100 * (1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s),
            100 * (0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s)};
}

light source_light(int colour) {
    const level_tables& t = levels();
    return {t.source[(colour >> 10) & 31], t.source[(colour >> 5) & 31], t.source[colour & 31]};
}

// Bits above the 15 colour bits are masked off, so any int indexes the table.
lab source_lab(int colour) { return source_labs()[static_cast<std::size_t>(colour & 0x7FFF)]; }

light level_light(const unsigned char* q) {
    const level_tables& t = levels();
    // Levels above 63 are clamped to 63 so the table index stays in range.
    return {t.palette[std::min(q[0], static_cast<unsigned char>(63))], t.palette[std::min(q[1], static_cast<unsigned char>(63))],
            t.palette[std::min(q[2], static_cast<unsigned char>(63))]};
}

lab level_lab(const unsigned char* levels) { return lab_of(level_light(levels)); }

// ---------------------------------------------------------------------------

void picture_tally::add(float distance, std::uint64_t count) {
    // Entries with no pixels are dropped so they cannot be chosen as the percentile.
    if (count == 0) return;
    seen_.push_back({distance, count});
    pixels_ += count;
    // Only distances strictly over 5 count as off; exactly 5 does not.
    if (distance > seen::plainly_off) off_ += count;
}

void picture_tally::clear() {
    seen_.clear();
    pixels_ = off_ = 0;
}

double picture_tally::percentile_95() {
    if (pixels_ == 0) return 0;
    // The first distance by which at least 95 % of the pixels are counted
    // (95 pixels of 100 is the 95th one), found by halving the distances
    // around their middle one, not by sorting them all.
    const std::uint64_t wanted = (95 * pixels_ + 99) / 100;
    auto weight = [](auto from, auto to) {
        std::uint64_t sum = 0;
        for (; from != to; ++from) sum += from->second;
        return sum;
    };
    auto low = seen_.begin(), high = seen_.end();
    std::uint64_t below = 0;  // the pixels before low
    while (high - low > 1) {
        const auto middle = low + (high - low) / 2;
        // nth_element puts smaller distances of the range before middle, so weight counts the
        // pixels closer than middle's distance. It reorders seen_, hence the method is not const.
        std::nth_element(low, middle, high);
        const std::uint64_t before = weight(low, middle);
        if (below + before >= wanted) {
            high = middle;
        } else if (below + before + middle->second >= wanted) {
            return middle->first;
        } else {
            below += before + middle->second;
            low = middle + 1;
        }
    }
    // One entry is left and holds the wanted pixel; the range is never empty, since pixels_ above
    // 0 means seen_ holds an entry.
    return low->first;
}

// ---------------------------------------------------------------------------

blurred_error::blurred_error(std::int32_t width, int ways) : width_(width), ways_(std::clamp(ways, 1, 2)) {
    // ways is clamped to 1 or 2, the two shown slots of sums.
    for (int i = 0; i < 3; ++i) {
        across_[i].resize(static_cast<std::size_t>(width));
        key_[i].resize(static_cast<std::size_t>(width));
    }
}

void blurred_error::add_row(const std::uint16_t* colours, const light* const* shown, const bool* key) {
    // The oldest of the three ring rows is overwritten by this one.
    const int slot = fed_ % 3;
    std::vector<sums>& row = across_[slot];
    std::fill(row.begin(), row.end(), sums{});
    for (std::int32_t x = 0; x < width_; ++x) {
        key_[slot][static_cast<std::size_t>(x)] = key[x];
        if (key[x]) continue;
        const light s = source_light(colours[x]);
        // Each non-key pixel adds itself to the sums of itself and its row neighbours, clipped at
        // the edges, and n counts those pixels.
        for (std::int32_t at = std::max(x - 1, 0); at <= std::min(x + 1, width_ - 1); ++at) {
            sums& sum = row[static_cast<std::size_t>(at)];
            sum.source[0] += s.r, sum.source[1] += s.g, sum.source[2] += s.b;
            for (int way = 0; way < ways_; ++way) {
                const light& t = shown[way][x];
                sum.shown[way][0] += t.r, sum.shown[way][1] += t.g, sum.shown[way][2] += t.b;
            }
            sum.n += 1;
        }
    }
    ++fed_;
    // A row is measured once the row below it is fed: feeding row 1 measures row 0.
    if (fed_ >= 2) measure_row(fed_ - 2);
}

void blurred_error::measure_row(int y) {
    const std::vector<sums>& centre = across_[y % 3];
    const std::vector<unsigned char>& key = key_[y % 3];
    const std::vector<sums>* above = y >= 1 ? &across_[(y - 1) % 3] : nullptr;
    // The row below exists only if it has been fed; at finish the last row has none.
    const std::vector<sums>* below = y + 1 < fed_ ? &across_[(y + 1) % 3] : nullptr;
    for (std::size_t x = 0; x < centre.size(); ++x) {
        if (key[x]) continue;
        sums s = centre[x];
        for (const std::vector<sums>* other : {above, below}) {
            if (!other) continue;
            const sums& o = (*other)[x];
            for (int c = 0; c < 3; ++c) {
                s.source[c] += o.source[c];
                for (int way = 0; way < ways_; ++way) s.shown[way][c] += o.shown[way][c];
            }
            s.n += o.n;
        }
        // The centre pixel is no key and counted itself, so n is at least 1.
        const lab source = lab_of({s.source[0] / s.n, s.source[1] / s.n, s.source[2] / s.n});
        for (int way = 0; way < ways_; ++way)
            total_[way] += distance(source, lab_of({s.shown[way][0] / s.n, s.shown[way][1] / s.n, s.shown[way][2] / s.n}));
        counted_ += 1;
    }
}

double blurred_error::finish() {
    // With no rows fed nothing is measured, and the mean is 0.
    if (fed_ >= 1) measure_row(fed_ - 1);
    return mean(0);
}

}  // namespace seen
