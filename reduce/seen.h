// Colour error as people see it.
//
// The colours compared are those the game shows: a 5-bit source channel v
// as v * 255 / 31, a 6-bit palette level q as q * 255 / 63, each an sRGB
// value. Two display colours are apart by the distance of their Oklab
// coordinates, times 100: about 2 is a step a person just notices, over 5
// one that is plainly visible.
//
// Per picture: the share of its pixels plainly off (over 5 from their
// source colour) and the 95th percentile of the pixels' distances (the
// least distance that 95 % of its pixels are within).
//
// As the eye sees a picture from a little way off: the blurred error, the
// mean over the picture's pixels of the distance between the 3 x 3 means,
// taken in linear light, of the source's and of the shown colours. Only the
// pixels that are no key count, for the means and for the mean over the
// picture; the window stops at the picture's edges. Error diffusion trades
// a larger error of each pixel for a smaller blurred error.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace seen {

constexpr double just_noticeable = 2;
constexpr double plainly_off = 5;

// Oklab coordinates times 100: l 0 (black) to 100 (white).
struct lab {
    float l = 0, a = 0, b = 0;
};

// Linear light of each channel, 0 to 1.
struct light {
    float r = 0, g = 0, b = 0;
};

// The display colour of a 15-bit source colour, in linear light and in Oklab.
light source_light(int colour);
lab source_lab(int colour);
// The same for a palette entry of three 6-bit levels.
light level_light(const unsigned char* levels);
lab level_lab(const unsigned char* levels);
lab lab_of(light l);

inline float distance(const lab& x, const lab& y) {
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

// The distances of a picture's pixels, a count at a time.
class picture_tally {
public:
    void add(float distance, std::uint64_t count);
    void clear();

    std::uint64_t pixels() const { return pixels_; }
    std::uint64_t plainly_off() const { return off_; }
    // The least distance that 95 % of the pixels are within; 0 without pixels.
    double percentile_95();

private:
    std::vector<std::pair<float, std::uint64_t>> seen_;
    std::uint64_t pixels_ = 0, off_ = 0;
};

// One picture's figures.
struct figures {
    std::uint64_t pixels = 0;
    std::uint64_t plainly_off = 0;
    double p95 = 0;

    double off_share() const { return pixels > 0 ? static_cast<double>(plainly_off) / static_cast<double>(pixels) : 0; }
};

// The blurred error of one picture, fed a row at a time: the source
// colours, what each pixel shows (in linear light) and which pixels are
// keys. Rows are width long; the picture has as many rows as are fed. Up to
// two ways of showing the same picture are measured at once (each row then
// gives what each way shows), with the keys alike.
class blurred_error {
public:
    explicit blurred_error(std::int32_t width, int ways = 1);
    void add_row(const std::uint16_t* colours, const light* const* shown, const bool* key);
    void add_row(const std::uint16_t* colours, const light* shown, const bool* key) { add_row(colours, &shown, key); }
    // The mean over the pixels that are no key, of the first way, once every
    // row is fed; mean() gives each way's after that.
    double finish();
    double mean(int way) const { return counted_ > 0 ? total_[way] / static_cast<double>(counted_) : 0; }

private:
    // The sums of a row's pixels (no key) over each pixel and its two
    // neighbours on the row, in linear light.
    struct sums {
        float source[3] = {};
        float shown[2][3] = {};
        float n = 0;  // pixels counted
    };
    void measure_row(int row);  // of the ring; its neighbours as fed

    std::int32_t width_;
    int ways_;
    std::vector<sums> across_[3];        // the last three rows fed, a ring
    std::vector<unsigned char> key_[3];
    int fed_ = 0;
    double total_[2] = {};
    std::uint64_t counted_ = 0;
};

}  // namespace seen
