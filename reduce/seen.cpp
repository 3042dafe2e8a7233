#include "seen.h"

#include <algorithm>
#include <cmath>

namespace seen {

namespace {

// Linear light of an sRGB display value of 0 to 255.
float linear(double display) {
    const double c = display / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// Linear light of the 32 source levels and of the 64 palette levels.
struct level_tables {
    float source[32];
    float palette[64];
    level_tables() {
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
    static const std::vector<lab> labs = [] {
        std::vector<lab> all(32768);
        for (int c = 0; c < 32768; ++c) all[static_cast<std::size_t>(c)] = lab_of(source_light(c));
        return all;
    }();
    return labs;
}

}  // namespace

lab lab_of(light c) {
    const double l = std::cbrt(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b);
    const double m = std::cbrt(0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b);
    const double s = std::cbrt(0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
    return {static_cast<float>(100 * (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s)),
            static_cast<float>(100 * (1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s)),
            static_cast<float>(100 * (0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s))};
}

light source_light(int colour) {
    const level_tables& t = levels();
    return {t.source[(colour >> 10) & 31], t.source[(colour >> 5) & 31], t.source[colour & 31]};
}

lab source_lab(int colour) { return source_labs()[static_cast<std::size_t>(colour & 0x7FFF)]; }

light level_light(const unsigned char* q) {
    const level_tables& t = levels();
    return {t.palette[std::min(q[0], static_cast<unsigned char>(63))], t.palette[std::min(q[1], static_cast<unsigned char>(63))],
            t.palette[std::min(q[2], static_cast<unsigned char>(63))]};
}

lab level_lab(const unsigned char* levels) { return lab_of(level_light(levels)); }

// ---------------------------------------------------------------------------

void picture_tally::add(float distance, std::uint64_t count) {
    if (count == 0) return;
    seen_.push_back({distance, count});
    pixels_ += count;
    if (distance > seen::plainly_off) off_ += count;
}

void picture_tally::clear() {
    seen_.clear();
    pixels_ = off_ = 0;
}

double picture_tally::percentile_95() {
    if (pixels_ == 0) return 0;
    std::sort(seen_.begin(), seen_.end());
    // The first distance by which at least 95 % of the pixels are counted:
    // 95 pixels of 100 is the 95th one.
    const std::uint64_t wanted = (95 * pixels_ + 99) / 100;
    std::uint64_t counted = 0;
    for (const auto& [distance, count] : seen_) {
        counted += count;
        if (counted >= wanted) return distance;
    }
    return seen_.back().first;
}

// ---------------------------------------------------------------------------

blurred_error::blurred_error(std::int32_t width) : width_(width) {
    for (int i = 0; i < 3; ++i) {
        across_[i].resize(static_cast<std::size_t>(width));
        key_[i].resize(static_cast<std::size_t>(width));
    }
}

void blurred_error::add_row(const std::uint16_t* colours, const light* shown, const bool* key) {
    const int slot = fed_ % 3;
    std::vector<sums>& row = across_[slot];
    std::fill(row.begin(), row.end(), sums{});
    for (std::int32_t x = 0; x < width_; ++x) {
        key_[slot][static_cast<std::size_t>(x)] = key[x];
        if (key[x]) continue;
        const light s = source_light(colours[x]);
        const light& t = shown[x];
        for (std::int32_t at = std::max(x - 1, 0); at <= std::min(x + 1, width_ - 1); ++at) {
            sums& sum = row[static_cast<std::size_t>(at)];
            sum.sr += s.r, sum.sg += s.g, sum.sb += s.b;
            sum.tr += t.r, sum.tg += t.g, sum.tb += t.b;
            sum.n += 1;
        }
    }
    ++fed_;
    if (fed_ >= 2) measure_row(fed_ - 2);
}

void blurred_error::measure_row(int y) {
    const std::vector<sums>& centre = across_[y % 3];
    const std::vector<unsigned char>& key = key_[y % 3];
    const std::vector<sums>* above = y >= 1 ? &across_[(y - 1) % 3] : nullptr;
    const std::vector<sums>* below = y + 1 < fed_ ? &across_[(y + 1) % 3] : nullptr;
    for (std::size_t x = 0; x < centre.size(); ++x) {
        if (key[x]) continue;
        sums s = centre[x];
        for (const std::vector<sums>* other : {above, below}) {
            if (!other) continue;
            const sums& o = (*other)[x];
            s.sr += o.sr, s.sg += o.sg, s.sb += o.sb, s.tr += o.tr, s.tg += o.tg, s.tb += o.tb, s.n += o.n;
        }
        const lab source = lab_of({s.sr / s.n, s.sg / s.n, s.sb / s.n});
        const lab shown = lab_of({s.tr / s.n, s.tg / s.n, s.tb / s.n});
        total_ += distance(source, shown);
        counted_ += 1;
    }
}

double blurred_error::finish() {
    if (fed_ >= 1) measure_row(fed_ - 1);
    return counted_ > 0 ? total_ / static_cast<double>(counted_) : 0;
}

}  // namespace seen
