// The colour error as people see it: Oklab of the display colours, the
// figures of a picture and the blurred error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "seen.h"

namespace {

constexpr std::uint16_t rgb15(int r, int g, int b) { return static_cast<std::uint16_t>((r << 10) | (g << 5) | b); }

TEST(seen_colours, are_oklab_of_the_display_colours) {
    // Published Oklab coordinates of sRGB white, red and blue, times 100.
    struct known {
        std::uint16_t colour;
        unsigned char levels[3];
        float l, a, b;
    };
    const known cases[] = {
        {rgb15(31, 31, 31), {63, 63, 63}, 100.0f, 0.0f, 0.0f},
        {rgb15(31, 0, 0), {63, 0, 0}, 62.80f, 22.49f, 12.59f},
        {rgb15(0, 0, 31), {0, 0, 63}, 45.20f, -3.25f, -31.15f},
        {0, {0, 0, 0}, 0.0f, 0.0f, 0.0f},
    };
    for (const known& k : cases) {
        SCOPED_TRACE(k.colour);
        for (const seen::lab& lab : {seen::source_lab(k.colour), seen::level_lab(k.levels)}) {
            EXPECT_NEAR(lab.l, k.l, 0.02);
            EXPECT_NEAR(lab.a, k.a, 0.02);
            EXPECT_NEAR(lab.b, k.b, 0.02);
        }
    }
    EXPECT_NEAR(seen::distance(seen::source_lab(0), seen::source_lab(rgb15(31, 31, 31))), 100, 0.01);
}

TEST(seen_colours, tell_a_plainly_visible_shift_from_a_level_step) {
    // A 5-bit channel and its nearest 6-bit level are never noticeably
    // apart; the violet shown sky blue is plainly off.
    for (int v = 0; v < 32; ++v) {
        const unsigned char level = static_cast<unsigned char>((126 * v + 31) / 62);
        const unsigned char levels[3] = {level, level, level};
        EXPECT_LT(seen::distance(seen::source_lab(rgb15(v, v, v)), seen::level_lab(levels)), seen::just_noticeable) << v;
    }
    const unsigned char sky_blue[3] = {130 * 63 / 255, 158 * 63 / 255, 223 * 63 / 255};
    EXPECT_GT(seen::distance(seen::source_lab(rgb15(139 >> 3, 139 >> 3, 255 >> 3)), seen::level_lab(sky_blue)),
              seen::plainly_off);
}

TEST(picture_tally, counts_the_plainly_off_pixels_and_the_95th_percentile) {
    struct tally_case {
        std::vector<std::pair<float, std::uint64_t>> added;
        std::uint64_t off;
        double p95;
    };
    const tally_case cases[] = {
        {{}, 0, 0},
        {{{3, 1}}, 0, 3},
        {{{1, 95}, {9, 5}}, 5, 1},          // the 95th of 100 pixels is the last at 1
        {{{9, 5}, {1, 94}, {6, 1}}, 6, 6},  // the 95th is the one at 6, added in any order
        {{{5, 10}, {5.01f, 10}}, 10, 5.01},
    };
    for (const tally_case& c : cases) {
        seen::picture_tally tally;
        std::uint64_t pixels = 0;
        for (auto [distance, count] : c.added) tally.add(distance, count), pixels += count;
        EXPECT_EQ(tally.pixels(), pixels);
        EXPECT_EQ(tally.plainly_off(), c.off);
        EXPECT_NEAR(tally.percentile_95(), c.p95, 1e-6);
    }
}

// The blurred error of a picture given as source colours and shown colours
// (15-bit, shown exactly), key pixels marked by a colour.
double blurred(const std::vector<std::uint16_t>& source, const std::vector<std::uint16_t>& shown, int width,
               int key = -1) {
    seen::blurred_error error(width);
    for (std::size_t at = 0; at < source.size(); at += static_cast<std::size_t>(width)) {
        std::vector<seen::light> lights;
        std::unique_ptr<bool[]> keys(new bool[static_cast<std::size_t>(width)]);
        for (int x = 0; x < width; ++x) {
            lights.push_back(seen::source_light(shown[at + static_cast<std::size_t>(x)]));
            keys[static_cast<std::size_t>(x)] = source[at + static_cast<std::size_t>(x)] == key;
        }
        error.add_row(source.data() + at, lights.data(), keys.get());
    }
    return error.finish();
}

TEST(blurred_error, is_the_distance_of_3_by_3_means_in_linear_light) {
    const int width = 6, height = 5;
    const std::vector<std::uint16_t> grey(width * height, rgb15(20, 20, 20));
    EXPECT_EQ(blurred(grey, grey, width), 0);
    // Shown a step darker everywhere: every mean is that step apart.
    const std::vector<std::uint16_t> darker(width * height, rgb15(19, 19, 19));
    EXPECT_NEAR(blurred(grey, darker, width),
                seen::distance(seen::source_lab(rgb15(20, 20, 20)), seen::source_lab(rgb15(19, 19, 19))), 1e-4);
    // Mid grey in linear light shown as rows of black and white: from a
    // little way off the stripes come near the grey, which plain black is not.
    std::vector<std::uint16_t> mid(width * 4, rgb15(23, 23, 23)), stripes;  // 23 / 31 shows about half the light
    for (int y = 0; y < 4; ++y) stripes.insert(stripes.end(), width, y % 2 ? rgb15(31, 31, 31) : 0);
    const double striped = blurred(mid, stripes, width);
    EXPECT_LT(striped, 0.5 * blurred(mid, std::vector<std::uint16_t>(width * 4, 0), width));
    EXPECT_LT(striped, 0.5 * seen::distance(seen::source_lab(rgb15(23, 23, 23)), seen::source_lab(0)));
}

TEST(blurred_error, leaves_key_pixels_out_of_every_mean) {
    // A key column shown in any colour changes nothing.
    const int width = 5;
    std::vector<std::uint16_t> source, shown_one, shown_other;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool key = x == 2;
            source.push_back(key ? rgb15(31, 0, 31) : rgb15(10, 12 + y, 14));
            shown_one.push_back(key ? 0 : rgb15(10, 12, 14));
            shown_other.push_back(key ? rgb15(31, 31, 31) : rgb15(10, 12, 14));
        }
    }
    const double one = blurred(source, shown_one, width, rgb15(31, 0, 31));
    EXPECT_GT(one, 0);
    EXPECT_EQ(one, blurred(source, shown_other, width, rgb15(31, 0, 31)));
}

}  // namespace
