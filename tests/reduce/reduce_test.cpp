// The palette search, the table, the mapping and the error measure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "reduce.h"

namespace {

using words = std::vector<std::uint16_t>;

constexpr std::uint16_t rgb15(int r, int g, int b) { return static_cast<std::uint16_t>((r << 10) | (g << 5) | b); }

// The exact 6-bit form of a colour.
struct entry {
    int r, g, b;
    bool operator==(const entry&) const = default;
};
entry exact(int colour) { return {2 * ((colour >> 10) & 31), 2 * ((colour >> 5) & 31), 2 * (colour & 31)}; }
entry entry_at(const reduction& result, int index) {
    const unsigned char* p = result.palette + 3 * index;
    return {p[0], p[1], p[2]};
}
void PrintTo(const entry& e, std::ostream* out) { *out << '(' << e.r << ',' << e.g << ',' << e.b << ')'; }

int distance(entry a, entry b) { return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b); }

std::unique_ptr<colour_histogram> histogram_of(const words& pixels) {
    auto histogram = std::make_unique<colour_histogram>();
    add_pixels(*histogram, pixels.data(), pixels.size());
    return histogram;
}

std::unique_ptr<reduction> reduce(const colour_histogram& histogram, const words& keys = {}) {
    auto result = std::make_unique<reduction>();
    EXPECT_TRUE(reduce_colours(histogram, keys.data(), keys.size(), *result));
    return result;
}

// count distinct colours, each given a few pixels, drawn from the whole cube.
words distinct_colours(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::set<std::uint16_t> chosen;
    while (static_cast<int>(chosen.size()) < count) chosen.insert(static_cast<std::uint16_t>(random() & 0x7FFF));
    words pixels;
    for (std::uint16_t colour : chosen) pixels.insert(pixels.end(), 1 + random() % 5, colour);
    return pixels;
}

// Smooth ramps and noise: far more than 256 colours.
words busy_picture(unsigned seed) {
    std::mt19937 random(seed);
    words pixels;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 128; ++x) {
            int noise = static_cast<int>(random() % 3);
            pixels.push_back(rgb15(x / 4, (y / 3 + noise) % 32, (x + y) / 7 % 32));
        }
    }
    return pixels;
}

int value(entry e) { return (e.r << 12) | (e.g << 6) | e.b; }

// Every colour goes to the nearest entry it may use: keys only for
// themselves, the others for everything else. Of equally near entries the
// one of the lowest value (red, green, blue) wins, then the lowest index.
void expect_nearest_everywhere(const reduction& result, const std::set<int>& keys) {
    for (int c = 0; c < colour_count; ++c) {
        if (keys.count(c)) continue;
        int best = -1, best_distance = 1 << 30;
        for (int e = result.keys; e < result.entries; ++e) {
            int d = distance(exact(c), entry_at(result, e));
            bool tie_won = d == best_distance && value(entry_at(result, e)) < value(entry_at(result, best));
            if (d < best_distance || tie_won) best = e, best_distance = d;
        }
        ASSERT_EQ(result.table[c], best) << "colour " << c;
    }
}

TEST(exact_reduction, sets_of_up_to_256_colours_come_out_unchanged) {
    // With keys alone one black entry more serves the colours no pixel shows.
    struct set_case {
        int colours;
        int keys;
        int entries;
    };
    for (set_case c : {set_case{1, 0, 1}, {2, 0, 2}, {200, 0, 200}, {256, 0, 256}, {256, 3, 256}, {256, 256, 256},
                       {40, 40, 41}}) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours, " << c.keys << " of them keys");
        words pixels = distinct_colours(c.colours, static_cast<unsigned>(c.colours + c.keys));
        std::set<std::uint16_t> present(pixels.begin(), pixels.end());
        words keys(present.begin(), std::next(present.begin(), c.keys));
        auto histogram = histogram_of(pixels);
        auto result = reduce(*histogram, keys);
        EXPECT_EQ(result->entries, c.entries);
        for (std::uint16_t colour : present) EXPECT_EQ(entry_at(*result, result->table[colour]), exact(colour));
        EXPECT_EQ(measure_error(*histogram, result->palette, result->table).mse, 0);
    }
}

TEST(exact_reduction, an_empty_strip_still_maps_every_colour) {
    colour_histogram empty;
    auto result = reduce(empty);
    EXPECT_EQ(result->entries, 1);
    for (int c = 0; c < colour_count; ++c) ASSERT_EQ(result->table[c], 0);
}

TEST(key_colours, get_exact_entries_of_their_own_in_the_order_given) {
    // Bit 15 of a key is no colour, and a repeated key takes one entry.
    const words keys = {rgb15(31, 0, 31), rgb15(1, 2, 3) | 0x8000, rgb15(31, 0, 31), rgb15(0, 0, 0)};
    auto histogram = histogram_of(busy_picture(1));
    auto result = reduce(*histogram, keys);
    ASSERT_EQ(result->keys, 3);
    EXPECT_EQ(result->entries, 256);
    const int expected[] = {rgb15(31, 0, 31), rgb15(1, 2, 3), rgb15(0, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry_at(*result, i), exact(expected[i]));
        EXPECT_EQ(result->table[expected[i]], i);
    }
}

TEST(key_colours, keep_their_entries_against_many_close_neighbours) {
    // Thousands of pixels one step away from each key, and a crowd of other
    // colours: the cheapest palette would fold the neighbours into the keys.
    const words keys = {rgb15(16, 16, 16), rgb15(0, 31, 0)};
    words pixels = busy_picture(2);
    for (std::uint16_t key : keys) {
        pixels.insert(pixels.end(), 50, key);
        for (int step : {1, 1 << 5, 1 << 10}) {
            pixels.insert(pixels.end(), 3000, static_cast<std::uint16_t>(key + step));
            if (key & (31 * step)) pixels.insert(pixels.end(), 3000, static_cast<std::uint16_t>(key - step));
        }
    }
    auto histogram = histogram_of(pixels);
    auto result = reduce(*histogram, keys);
    ASSERT_EQ(result->keys, 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(entry_at(*result, i), exact(keys[static_cast<std::size_t>(i)]));
    expect_nearest_everywhere(*result, {keys[0], keys[1]});
}

TEST(key_colours, too_many_fail_and_leave_the_result_alone) {
    words keys;
    for (int i = 0; i < 257; ++i) keys.push_back(static_cast<std::uint16_t>(i * 97));
    auto only_keys = histogram_of(words(keys.begin(), keys.begin() + 256));
    auto more = histogram_of(busy_picture(3));
    reduction result;
    result.keys = -7;
    EXPECT_FALSE(reduce_colours(*only_keys, keys.data(), keys.size(), result));
    EXPECT_FALSE(reduce_colours(*more, keys.data(), 256, result));
    EXPECT_EQ(result.keys, -7);
    // 256 keys are fine while no other colour needs an entry.
    EXPECT_TRUE(reduce_colours(*only_keys, keys.data(), 256, result));
    EXPECT_EQ(result.entries, 256);
}

TEST(palette_search, maps_every_colour_to_its_nearest_entry) {
    auto histogram = histogram_of(busy_picture(4));
    auto result = reduce(*histogram, {rgb15(3, 3, 3)});
    EXPECT_EQ(result->entries, 256);
    expect_nearest_everywhere(*result, {rgb15(3, 3, 3)});
}

TEST(palette_search, finds_well_separated_clusters) {
    // 255 tight clusters (a centre and its six neighbours, the centre most
    // used) and one key: the best palette puts one entry on each centre's
    // cluster, so every pixel is off by at most one 5-bit step.
    std::mt19937 random(5);
    std::set<std::uint16_t> centres;
    while (centres.size() < 255) {
        int r = 1 + 3 * static_cast<int>(random() % 10), g = 1 + 3 * static_cast<int>(random() % 10),
            b = 1 + 3 * static_cast<int>(random() % 10);
        centres.insert(rgb15(r, g, b));
    }
    words pixels;
    for (std::uint16_t c : centres) {
        pixels.insert(pixels.end(), 40, c);
        for (int step : {1, 1 << 5, 1 << 10}) {
            pixels.insert(pixels.end(), 3, static_cast<std::uint16_t>(c + step));
            pixels.insert(pixels.end(), 3, static_cast<std::uint16_t>(c - step));
        }
    }
    pixels.insert(pixels.end(), 10, rgb15(31, 31, 31));
    auto histogram = histogram_of(pixels);
    auto result = reduce(*histogram, {rgb15(31, 31, 31)});
    colour_error error = measure_error(*histogram, result->palette, result->table);
    for (std::uint16_t c : centres) EXPECT_EQ(entry_at(*result, result->table[c]), exact(c));
    EXPECT_LE(error.largest, 8.0);
}

TEST(palette_search, most_used_entries_come_first) {
    words pixels = busy_picture(6);
    auto histogram = histogram_of(pixels);
    auto result = reduce(*histogram, {pixels[0]});
    std::vector<std::uint64_t> use(palette_entries);
    for (std::uint16_t p : pixels) use[result->table[p]] += 1;
    for (int e = result->keys + 1; e < result->entries; ++e) EXPECT_GE(use[e - 1], use[e]) << "entry " << e;
}

TEST(palette_search, ignores_bit_15) {
    words plain = busy_picture(7);
    words marked = plain;
    for (std::size_t i = 0; i < marked.size(); i += 3) marked[i] |= 0x8000;
    auto plain_histogram = histogram_of(plain);
    auto marked_histogram = histogram_of(marked);
    for (int c = 0; c < colour_count; ++c) ASSERT_EQ(plain_histogram->count[c], marked_histogram->count[c]);

    auto result = reduce(*plain_histogram);
    std::vector<unsigned char> from_plain(plain.size()), from_marked(marked.size());
    map_pixels(*result, plain.data(), plain.size(), from_plain.data());
    map_pixels(*result, marked.data(), marked.size(), from_marked.data());
    EXPECT_EQ(from_plain, from_marked);
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(from_plain[i], result->table[plain[i]]);
}

TEST(error_measure, counts_source_times_8_against_palette_times_4) {
    colour_histogram histogram;
    histogram.count[rgb15(31, 0, 16)] = 3;  // shown as (60, 2, 33): off by 8, -8, -4
    histogram.count[rgb15(0, 0, 0)] = 1;    // shown as (0, 0, 0)
    unsigned char palette[palette_bytes] = {0, 0, 0, 60, 2, 33};
    unsigned char table[colour_count] = {};
    table[rgb15(31, 0, 16)] = 1;
    colour_error error = measure_error(histogram, palette, table);
    EXPECT_EQ(error.pixels, 4u);
    EXPECT_DOUBLE_EQ(error.mse, 3 * 144 / 12.0);
    EXPECT_NEAR(error.psnr, 10 * std::log10(65025 / 36.0), 1e-9);
    EXPECT_DOUBLE_EQ(error.largest, 12.0);
}

TEST(error_measure, is_zero_with_infinite_psnr_for_an_exact_palette) {
    colour_histogram histogram;
    histogram.count[rgb15(5, 6, 7)] = 2;
    unsigned char palette[palette_bytes] = {10, 12, 14};
    unsigned char table[colour_count] = {};
    colour_error error = measure_error(histogram, palette, table);
    EXPECT_EQ(error.mse, 0);
    EXPECT_TRUE(std::isinf(error.psnr));
    EXPECT_EQ(error.largest, 0);
}

}  // namespace
