// The palette search, the table, the mapping, the error measure and the
// error diffusion, all on the display scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "reduce.h"
#include "seen.h"

namespace {

using words = std::vector<std::uint16_t>;

constexpr std::uint16_t rgb15(int r, int g, int b) { return static_cast<std::uint16_t>((r << 10) | (g << 5) | b); }
int channel(int colour, int c) { return (colour >> (10 - 5 * c)) & 31; }

// An entry as three 6-bit levels.
struct entry {
    int r, g, b;
    bool operator==(const entry&) const = default;
};
void PrintTo(const entry& e, std::ostream* out) { *out << '(' << e.r << ',' << e.g << ',' << e.b << ')'; }

// The levels that show a colour best, worked out on the display scale: for
// each channel the level q of 0 to 63 nearest to v * 255 / 31.
entry shown_best(int colour) {
    int levels[3];
    for (int c = 0; c < 3; ++c) {
        const double wanted = channel(colour, c) * 255.0 / 31;
        int best = 0;
        for (int q = 1; q < 64; ++q) {
            if (std::abs(q * 255.0 / 63 - wanted) < std::abs(best * 255.0 / 63 - wanted)) best = q;
        }
        levels[c] = best;
    }
    return {levels[0], levels[1], levels[2]};
}
entry entry_at(const reduction& result, int index) {
    const unsigned char* p = result.palette + 3 * index;
    return {p[0], p[1], p[2]};
}

// Squared distance on the display scale, 8-bit units.
double shown_distance(int colour, entry e) {
    const int levels[3] = {e.r, e.g, e.b};
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        const double apart = channel(colour, c) * 255.0 / 31 - levels[c] * 255.0 / 63;
        sum += apart * apart;
    }
    return sum;
}

picture_colours counted(const std::vector<words>& pictures) {
    auto counter = std::make_unique<colour_counter>();
    picture_colours result;
    for (const words& p : pictures) {
        counter->add(p.data(), p.size());
        counter->end_picture(result);
    }
    return result;
}

std::unique_ptr<reduction> reduce(const picture_colours& pictures, const words& keys = {}) {
    auto result = std::make_unique<reduction>();
    EXPECT_TRUE(reduce_colours(pictures, keys.data(), keys.size(), *result));
    return result;
}
std::unique_ptr<reduction> reduce(const words& pixels, const words& keys = {}) {
    return reduce(counted({pixels}), keys);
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

double seen_apart(int colour, entry e) {
    const unsigned char levels[3] = {static_cast<unsigned char>(e.r), static_cast<unsigned char>(e.g),
                                     static_cast<unsigned char>(e.b)};
    return seen::distance(seen::source_lab(colour), seen::level_lab(levels));
}

// Every colour goes to the nearest entry it may use on the display scale:
// keys only for themselves, the others for everything else. Of equally near
// entries the one of the lowest value (red, green, blue) wins. A colour that
// entry shows plainly off as people see it goes, as the reduction's mapping
// says, to the entry nearest to it as people see it among those that show it
// within 5 (with near_seen, those at most twice as far on the display scale).
void expect_nearest_everywhere(const reduction& result, const std::set<int>& keys) {
    for (int c = 0; c < colour_count; ++c) {
        if (keys.count(c)) continue;
        int best = -1;
        double best_distance = 1e30;
        for (int e = 0; e < result.entries; ++e) {
            if (result.key_entry[e]) continue;
            const double d = shown_distance(c, entry_at(result, e));
            const bool tie_won = std::abs(d - best_distance) < 1e-9 && value(entry_at(result, e)) < value(entry_at(result, best));
            if (d < best_distance - 1e-9 || tie_won) best = e, best_distance = d;
        }
        if (result.mapping != seen_mapping::nearest && seen_apart(c, entry_at(result, best)) > seen::plainly_off) {
            int seen_best = -1;
            double seen_least = seen::plainly_off;
            for (int e = 0; e < result.entries; ++e) {
                if (result.key_entry[e]) continue;
                if (result.mapping == seen_mapping::near_seen && shown_distance(c, entry_at(result, e)) > 4 * best_distance + 1e-6)
                    continue;
                const double d = seen_apart(c, entry_at(result, e));
                const bool nearer = seen_best < 0 ? d <= seen_least : d < seen_least || (d == seen_least && value(entry_at(result, e)) < value(entry_at(result, seen_best)));
                if (nearer) seen_best = e, seen_least = d;
            }
            if (seen_best >= 0) best = seen_best;
        }
        ASSERT_EQ(result.table[c], best) << "colour " << c;
    }
}

double picture_mse(const std::vector<error_tally>& tallies, std::size_t picture) {
    return tallies[picture].error().mse;
}

TEST(display_scale, each_channel_has_a_level_of_its_own_that_gives_it_back) {
    for (int v = 0; v < 32; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(channel_level(v), shown_best(rgb15(v, 0, 0)).r);
        EXPECT_EQ((4 * channel_level(v)) >> 3, v) << "the palette byte read back as a 5-bit channel";
    }
    EXPECT_EQ(channel_level(31), 63) << "full intensity stays full";
}

TEST(exact_reduction, sets_of_up_to_256_colours_come_out_at_their_levels) {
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
        auto result = reduce(pixels, keys);
        EXPECT_EQ(result->entries, c.entries);
        for (std::uint16_t colour : present) EXPECT_EQ(entry_at(*result, result->table[colour]), shown_best(colour));
    }
}

TEST(exact_reduction, an_empty_strip_still_maps_every_colour) {
    auto result = reduce(picture_colours{});
    EXPECT_EQ(result->entries, 1);
    for (int c = 0; c < colour_count; ++c) ASSERT_EQ(result->table[c], 0);
}

TEST(key_colours, get_exact_entries_of_their_own_in_the_order_given) {
    // Bit 15 of a key is no colour, and a repeated key takes one entry.
    const words keys = {rgb15(31, 0, 31), rgb15(1, 2, 3) | 0x8000, rgb15(31, 0, 31), rgb15(0, 0, 0)};
    auto result = reduce(busy_picture(1), keys);
    ASSERT_EQ(result->keys, 3);
    EXPECT_EQ(result->entries, 256);
    const int expected[] = {rgb15(31, 0, 31), rgb15(1, 2, 3), rgb15(0, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry_at(*result, i), shown_best(expected[i]));
        EXPECT_EQ(result->table[expected[i]], i);
        EXPECT_TRUE(result->key_entry[i]);
    }
    EXPECT_FALSE(result->key_entry[3]);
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
    auto result = reduce(pixels, keys);
    ASSERT_EQ(result->keys, 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(entry_at(*result, i), shown_best(keys[static_cast<std::size_t>(i)]));
    expect_nearest_everywhere(*result, {keys[0], keys[1]});
}

TEST(key_colours, too_many_fail_and_leave_the_result_alone) {
    words keys;
    for (int i = 0; i < 257; ++i) keys.push_back(static_cast<std::uint16_t>(i * 97));
    const picture_colours only_keys = counted({words(keys.begin(), keys.begin() + 256)});
    const picture_colours more = counted({busy_picture(3)});
    reduction result;
    result.keys = -7;
    EXPECT_FALSE(reduce_colours(only_keys, keys.data(), keys.size(), result));
    EXPECT_FALSE(reduce_colours(more, keys.data(), 256, result));
    EXPECT_EQ(result.keys, -7);
    // 256 keys are fine while no other colour needs an entry.
    EXPECT_TRUE(reduce_colours(only_keys, keys.data(), 256, result));
    EXPECT_EQ(result.entries, 256);
}

// 255 keys leave one entry to search for: every other colour maps to it.
TEST(key_colours, may_leave_a_single_entry_for_the_other_colours) {
    words keys;
    for (int i = 0; i < 255; ++i) keys.push_back(static_cast<std::uint16_t>(i * 97));
    const words others = busy_picture(3);
    reduction result;
    ASSERT_TRUE(reduce_colours(counted({keys, others}), keys.data(), keys.size(), result));
    EXPECT_EQ(result.keys, 255);
    EXPECT_EQ(result.entries, 256);
    for (std::uint16_t colour : others) {
        const int shown = colour & 0x7FFF;
        if (std::find(keys.begin(), keys.end(), shown) != keys.end()) continue;
        EXPECT_EQ(result.table[shown], 255) << shown;
    }
}

TEST(palette_search, maps_every_colour_to_its_nearest_entry_as_the_game_shows_them) {
    auto result = reduce(busy_picture(4), {rgb15(3, 3, 3)});
    EXPECT_EQ(result->entries, 256);
    expect_nearest_everywhere(*result, {rgb15(3, 3, 3)});
}

TEST(palette_search, finds_well_separated_clusters) {
    // 255 tight clusters (a centre and its six neighbours, the centre most
    // used) and one key: the best palette puts one entry on each centre's
    // cluster, so every pixel is off by one 5-bit step (255 / 31) on one
    // channel at most, plus what the levels miss on each channel (at most
    // 15.5 units of 255 / 1953).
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
    const picture_colours pictures = counted({pixels});
    auto result = reduce(pictures, {rgb15(31, 31, 31)});
    for (std::uint16_t c : centres) EXPECT_EQ(entry_at(*result, result->table[c]), shown_best(c));
    const double level_miss = 15.5 * 255 / 1953;
    EXPECT_LE(measure_pictures(pictures, *result)[0].error().largest,
              std::sqrt(std::pow(255.0 / 31 + level_miss, 2) + 2 * level_miss * level_miss));
}

TEST(palette_search, most_used_entries_come_first) {
    words pixels = busy_picture(6);
    auto result = reduce(pixels, {pixels[0]});
    std::vector<std::uint64_t> use(palette_entries);
    for (std::uint16_t p : pixels) use[result->table[p]] += 1;
    for (int e = result->keys + 1; e < result->entries; ++e) EXPECT_GE(use[e - 1], use[e]) << "entry " << e;
}

TEST(palette_search, ignores_bit_15) {
    words plain = busy_picture(7);
    words marked = plain;
    for (std::size_t i = 0; i < marked.size(); i += 3) marked[i] |= 0x8000;
    const picture_colours from_plain_pixels = counted({plain});
    const picture_colours from_marked_pixels = counted({marked});
    EXPECT_EQ(from_plain_pixels.colour, from_marked_pixels.colour);
    EXPECT_EQ(from_plain_pixels.count, from_marked_pixels.count);

    auto result = reduce(from_plain_pixels);
    std::vector<unsigned char> from_plain(plain.size()), from_marked(marked.size());
    map_pixels(*result, plain.data(), plain.size(), from_plain.data());
    map_pixels(*result, marked.data(), marked.size(), from_marked.data());
    EXPECT_EQ(from_plain, from_marked);
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(from_plain[i], result->table[plain[i]]);
}

TEST(palette_search, is_the_same_every_time) {
    const picture_colours pictures = counted({busy_picture(8), distinct_colours(500, 8), busy_picture(9)});
    auto first = reduce(pictures, {rgb15(31, 0, 31)});
    auto second = reduce(pictures, {rgb15(31, 0, 31)});
    EXPECT_EQ(std::vector<unsigned char>(first->palette, first->palette + palette_bytes),
              std::vector<unsigned char>(second->palette, second->palette + palette_bytes));
    EXPECT_EQ(std::vector<unsigned char>(first->table, first->table + colour_count),
              std::vector<unsigned char>(second->table, second->table + colour_count));
}

// A large picture whose colours fill a part of the cube densely, and a small
// sprite in violet shades that no other picture shows.
words large_greens() {
    words pixels;
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b) pixels.insert(pixels.end(), 24, rgb15(r, g, b));
    return pixels;
}
words small_violets() {
    words pixels;
    for (int i = 0; i < 60; ++i) pixels.push_back(rgb15(14 + i % 13, i % 4, 18 + (i * 7) % 13));
    return pixels;
}

TEST(palette_search, gives_a_small_picture_its_share_at_little_cost_to_a_large_one) {
    // The same pixels, once counted as two pictures and once as one.
    const words large = large_greens(), small = small_violets();
    const picture_colours two = counted({large, small});
    words together = large;
    together.insert(together.end(), small.begin(), small.end());
    const picture_colours one = counted({together});

    auto fair = reduce(two);
    auto bulk = reduce(one);
    const std::vector<error_tally> fair_errors = measure_pictures(two, *fair);
    const std::vector<error_tally> bulk_errors = measure_pictures(two, *bulk);
    EXPECT_LT(picture_mse(fair_errors, 1), 0.5 * picture_mse(bulk_errors, 1))
        << "the sprite's error as one of two pictures and as a sliver of one";
    EXPECT_LT(picture_mse(fair_errors, 0), 1.05 * picture_mse(bulk_errors, 0)) << "the large picture's error";
}

// A painted landscape: a sky from deep to pale blue, green hills and brown
// ground, each with a grain of noise. Thousands of colours.
words painted_landscape(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    words pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int grain = static_cast<int>(random() % 3) - 1;
            const int ridge = height / 2 + static_cast<int>(10 * std::sin(x / 17.0 + seed));
            if (y < ridge) pixels.push_back(rgb15(4 + 16 * y / height + grain, 10 + 16 * y / height, 26 + 5 * y / height));
            else if (y < ridge + height / 5) pixels.push_back(rgb15(4 + x % 5 + grain, 14 + 10 * (y - ridge) / height + grain, 3 + grain + 1));
            else pixels.push_back(rgb15(14 + grain + (x / 9) % 3, 9 + grain, 4 + (y / 7) % 2));
        }
    }
    return pixels;
}

// Smooth red and green ramps across the picture over a blue around the one
// given, with a grain: a slice through the colour cube.
words cube_slice(int width, int height, int blue, unsigned seed) {
    std::mt19937 random(seed);
    words pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(rgb15(31 * x / width, 31 * y / height, blue + static_cast<int>(random() % 5) - 2));
    return pixels;
}

// A ball of 24 x 24 in a colour given in 5-bit channels, shaded from dark
// to light, on the key colour.
constexpr std::uint16_t sprite_key = rgb15(31, 0, 31);
words shaded_ball(double r, double g, double b) {
    words pixels;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const double dx = (x - 11.5) / 12, dy = (y - 11.5) / 12;
            if (dx * dx + dy * dy > 1) {
                pixels.push_back(sprite_key);
                continue;
            }
            const double light = std::clamp(1.05 - 0.45 * (dx + dy), 0.35, 1.0);
            pixels.push_back(rgb15(static_cast<int>(r * light + 0.5), static_cast<int>(g * light + 0.5),
                                   static_cast<int>(b * light + 0.5)));
        }
    }
    return pixels;
}

// The colour of a hue (in turns) at full saturation and value, 5-bit.
void hue_colour(double hue, double& r, double& g, double& b) {
    auto channel = [hue](double shift) {
        const double h = std::fmod(hue + shift, 1.0) * 6;
        return 31 * std::clamp(std::abs(h - 3) - 1, 0.0, 1.0);
    };
    r = channel(0), g = channel(2.0 / 3), b = channel(1.0 / 3);
}

TEST(palette_search, keeps_small_sprites_in_hues_of_their_own_as_people_see_them) {
    // Three large landscapes whose colours fill the palette, and a ring of
    // small balls around the hue wheel, the violet of (139, 139, 255) among
    // them: each ball keeps its pixels within 5 as people see it, but for a
    // tenth at most, at a small cost to the error of all pixels: what the
    // same pixels give as one picture, where the balls are slivers.
    std::vector<words> pictures = {painted_landscape(400, 300, 1), cube_slice(400, 300, 8, 4),
                                   cube_slice(400, 300, 22, 5)};
    pictures.push_back(shaded_ball(17, 17, 31));
    for (int i = 0; i < 23; ++i) {
        double r, g, b;
        hue_colour(i / 23.0, r, g, b);
        pictures.push_back(shaded_ball(r, g, b));
    }
    const picture_colours counted_apart = counted(pictures);
    words together;
    for (const words& p : pictures) together.insert(together.end(), p.begin(), p.end());
    const picture_colours one = counted({together});

    auto result = reduce(counted_apart, {sprite_key});
    auto bulk = reduce(one, {sprite_key});
    for (std::size_t p = 3; p < pictures.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "ball " << p - 3);
        seen::picture_tally ball;
        for (std::uint16_t colour : pictures[p]) {
            if (colour != sprite_key) ball.add(static_cast<float>(seen_apart(colour, entry_at(*result, result->table[colour]))), 1);
        }
        EXPECT_LE(ball.plainly_off(), ball.pixels() / 10) << "of " << ball.pixels();
        EXPECT_LE(ball.percentile_95(), 8);
    }
    const std::uint16_t violet = pictures[3][12 * 24 + 6];
    EXPECT_LE(seen_apart(violet, entry_at(*result, result->table[violet])), seen::plainly_off);

    error_tally all, all_bulk;
    for (const error_tally& t : measure_pictures(counted_apart, *result)) all += t;
    for (const error_tally& t : measure_pictures(one, *bulk)) all_bulk += t;
    EXPECT_LT(all.error().mse, 1.15 * all_bulk.error().mse);
    expect_nearest_everywhere(*result, {sprite_key});
}

TEST(given_palette, keys_take_the_lowest_entry_of_their_colour_and_nothing_else) {
    // Entries: 0 and 5 show the key, 1 and 2 other colours; the rest black.
    unsigned char palette[palette_bytes] = {};
    const std::uint16_t key = rgb15(31, 0, 31);
    const entry key_levels = shown_best(key);
    auto put = [&](int e, entry levels) {
        palette[3 * e] = static_cast<unsigned char>(levels.r);
        palette[3 * e + 1] = static_cast<unsigned char>(levels.g);
        palette[3 * e + 2] = static_cast<unsigned char>(levels.b);
    };
    put(5, key_levels);
    put(1, {50, 0, 40});
    put(2, {10, 20, 30});
    put(0, key_levels);
    const words pixels = {key, rgb15(30, 0, 30), rgb15(5, 10, 15), 0};
    const picture_colours pictures = counted({pixels});
    reduction result;
    int missing = 0;
    ASSERT_TRUE(fit_palette(pictures, &key, 1, palette, result, missing));
    EXPECT_EQ(result.keys, 1);
    EXPECT_TRUE(result.key_entry[0]);
    EXPECT_FALSE(result.key_entry[5]);
    EXPECT_EQ(result.table[key], 0);
    EXPECT_EQ(result.table[rgb15(30, 0, 30)], 5) << "the key's colour at an entry no key holds";
    EXPECT_EQ(result.table[rgb15(5, 10, 15)], 2);
    expect_nearest_everywhere(result, {key});

    const std::uint16_t absent = rgb15(0, 31, 0);
    EXPECT_FALSE(fit_palette(pictures, &absent, 1, palette, result, missing));
    EXPECT_EQ(missing, absent);
}

TEST(given_palette, of_keys_alone_fails_when_another_colour_needs_an_entry) {
    unsigned char palette[palette_bytes];
    words keys;
    for (int e = 0; e < palette_entries; ++e) {
        const std::uint16_t colour = static_cast<std::uint16_t>(e * 127 + 1);
        keys.push_back(colour);
        const entry levels = shown_best(colour);
        palette[3 * e] = static_cast<unsigned char>(levels.r);
        palette[3 * e + 1] = static_cast<unsigned char>(levels.g);
        palette[3 * e + 2] = static_cast<unsigned char>(levels.b);
    }
    reduction result;
    int missing = 0;
    EXPECT_TRUE(fit_palette(counted({keys}), keys.data(), keys.size(), palette, result, missing));
    words more = keys;
    more.push_back(rgb15(0, 0, 0));
    EXPECT_FALSE(fit_palette(counted({more}), keys.data(), keys.size(), palette, result, missing));
    EXPECT_EQ(missing, -1);
}

TEST(error_measure, is_taken_as_the_game_shows_colours_per_picture) {
    // Picture 0: three pixels of (31, 0, 16) on entry 1 and one of black on
    // entry 0. Picture 1: two pixels of (5, 6, 7) on entry 2.
    const words first = {rgb15(31, 0, 16), rgb15(31, 0, 16), rgb15(31, 0, 16), 0};
    const words second = {rgb15(5, 6, 7), rgb15(5, 6, 7)};
    reduction result;
    const unsigned char palette[9] = {0, 0, 0, 62, 1, 33, 10, 12, 14};
    std::copy(palette, palette + 9, result.palette);
    result.table[rgb15(31, 0, 16)] = 1;
    result.table[rgb15(5, 6, 7)] = 2;
    const std::vector<error_tally> tallies = measure_pictures(counted({first, second}), result);
    ASSERT_EQ(tallies.size(), 2u);
    const double off = shown_distance(rgb15(31, 0, 16), {62, 1, 33});
    EXPECT_EQ(tallies[0].pixels, 4u);
    EXPECT_NEAR(tallies[0].error().mse, 3 * off / 12, 1e-9);
    EXPECT_NEAR(tallies[0].error().largest, std::sqrt(off), 1e-9);
    EXPECT_NEAR(tallies[1].error().mse, shown_distance(rgb15(5, 6, 7), {10, 12, 14}) / 3, 1e-9);

    error_tally all = tallies[0];
    all += tallies[1];
    const double mse = (3 * off + 2 * shown_distance(rgb15(5, 6, 7), {10, 12, 14})) / 18;
    EXPECT_NEAR(all.error().mse, mse, 1e-9);
    EXPECT_NEAR(all.error().psnr, 10 * std::log10(65025 / mse), 1e-9);
}

TEST(error_measure, is_zero_with_infinite_psnr_where_colours_show_exactly) {
    // Black and white are the only colours the display shows exactly.
    const words pixels = {0, rgb15(31, 31, 31)};
    auto result = reduce(pixels);
    const colour_error error = measure_pictures(counted({pixels}), *result)[0].error();
    EXPECT_EQ(error.mse, 0);
    EXPECT_TRUE(std::isinf(error.psnr));
    EXPECT_EQ(error.largest, 0);
}

// ---------------------------------------------------------------------------
// Error diffusion

// A picture through error diffusion, row by row.
std::vector<unsigned char> diffused(const reduction& result, const words& pixels, int width, error_tally& tally) {
    error_diffusion diffusion(result);
    diffusion.start(width);
    std::vector<unsigned char> indices(pixels.size());
    for (std::size_t at = 0; at < pixels.size(); at += static_cast<std::size_t>(width))
        diffusion.map_row(pixels.data() + at, indices.data() + at, tally);
    return indices;
}

TEST(error_diffusion, keeps_local_means_closer_to_a_smooth_gradient) {
    // A slow ramp through many colours, shown with the 27 entries of levels
    // 0, 32 and 63: plain mapping makes bands, diffusion mixes neighbouring
    // entries. Compared over blocks of 8 x 8 pixels on the display scale.
    constexpr int width = 256, height = 64;
    words pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(rgb15(x / 8, y / 2, 31 - x / 8));
    words keys = {rgb15(31, 0, 31)};
    pixels[0] = keys[0];
    auto result = std::make_unique<reduction>();
    unsigned char palette[palette_bytes] = {};
    const unsigned char levels[3] = {0, 32, 63};
    for (int e = 0; e < 27; ++e) {
        palette[3 * e] = levels[e / 9], palette[3 * e + 1] = levels[e / 3 % 3], palette[3 * e + 2] = levels[e % 3];
    }
    int missing = 0;
    ASSERT_TRUE(fit_palette(counted({pixels}), keys.data(), keys.size(), palette, *result, missing));
    const int key_entry = result->table[keys[0]];
    ASSERT_EQ(key_entry, 2 * 9 + 2);

    error_tally tally;
    const std::vector<unsigned char> dithered = diffused(*result, pixels, width, tally);
    std::vector<unsigned char> plain(pixels.size());
    map_pixels(*result, pixels.data(), pixels.size(), plain.data());

    auto block_error = [&](const std::vector<unsigned char>& indices) {
        double squared = 0;
        for (int by = 0; by < height; by += 8) {
            for (int bx = 0; bx < width; bx += 8) {
                double source[3] = {}, shown[3] = {};
                for (int y = by; y < by + 8; ++y) {
                    for (int x = bx; x < bx + 8; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y * width + x);
                        for (int c = 0; c < 3; ++c) {
                            source[c] += channel(pixels[i], c) * 255.0 / 31;
                            shown[c] += result->palette[3 * indices[i] + static_cast<std::size_t>(c)] * 255.0 / 63;
                        }
                    }
                }
                for (int c = 0; c < 3; ++c) squared += std::pow((source[c] - shown[c]) / 64, 2);
            }
        }
        return squared;
    };
    EXPECT_LT(block_error(dithered), 0.5 * block_error(plain));
    EXPECT_EQ(dithered[0], key_entry) << "the key pixel keeps its entry";
    for (std::size_t i = 1; i < dithered.size(); ++i) ASSERT_NE(dithered[i], key_entry) << "pixel " << i;
    EXPECT_EQ(tally.pixels, pixels.size());
}

TEST(error_diffusion, passes_nothing_through_key_pixels_and_starts_each_picture_afresh) {
    // A column of key pixels splits the picture: what lies right of it
    // comes out the same whatever lies left of it.
    constexpr int width = 9, height = 6;
    const std::uint16_t key = rgb15(0, 31, 0);
    auto picture = [&](int left_colour) {
        words pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(x < 4 ? rgb15(left_colour, 3, 9) : x == 4 ? key : rgb15(13 + y, 7, 20));
        return pixels;
    };
    const words one = picture(2), other = picture(29);
    // A coarse palette, so that every pixel passes a large error on.
    auto result = std::make_unique<reduction>();
    unsigned char coarse[palette_bytes] = {};
    coarse[0] = 0, coarse[1] = 63, coarse[2] = 0;
    for (int e = 1; e < 6; ++e) coarse[3 * e] = static_cast<unsigned char>(12 * e), coarse[3 * e + 2] = 40;
    int missing = 0;
    ASSERT_TRUE(fit_palette(counted({one, other}), &key, 1, coarse, *result, missing));
    error_tally tally;
    const std::vector<unsigned char> from_one = diffused(*result, one, width, tally);
    const std::vector<unsigned char> from_other = diffused(*result, other, width, tally);
    for (int y = 0; y < height; ++y) {
        for (int x = 4; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * width + x);
            ASSERT_EQ(from_one[i], from_other[i]) << "pixel " << x << ", " << y;
        }
        EXPECT_EQ(from_one[static_cast<std::size_t>(y * width + 4)], 0);
    }

    // A fresh start forgets what the picture before left.
    error_diffusion diffusion(*result);
    std::vector<unsigned char> again(one.size());
    diffusion.start(width);
    for (std::size_t at = 0; at < other.size(); at += width) diffusion.map_row(other.data() + at, again.data() + at, tally);
    diffusion.start(width);
    for (std::size_t at = 0; at < one.size(); at += width) diffusion.map_row(one.data() + at, again.data() + at, tally);
    EXPECT_EQ(again, from_one);
}

}  // namespace
