// Generated strips that look like a graphics set after the merger: pictures
// of many sizes laid end to end, row by row, in 15-bit pixel words. Four
// kinds of picture, mixed or alone:
//
//   flat      a few solid rectangles, as sky, ground fills and frames
//   gradient  vertical ramps between two colours, as skies
//   sprite    a shaded ellipse with a dark outline on a background colour
//             that the picture's top-left corner holds (its key colour)
//   noise     a base colour with a few steps of random noise, as textures
//
// Everything follows from the seed, so a benchmark sees the same pixels on
// every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gamestrip {

enum kind { mixed, flat, gradient, sprite, noise };

class random_source {
public:
    explicit random_source(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

inline std::uint16_t rgb15(int r, int g, int b) {
    auto clamp = [](int v) { return std::clamp(v, 0, 31); };
    return static_cast<std::uint16_t>(clamp(r) << 10 | clamp(g) << 5 | clamp(b));
}

inline std::uint16_t random_colour(random_source& random) {
    return static_cast<std::uint16_t>(random.next() & 0x7FFF);
}

inline int channel(std::uint16_t colour, int shift) { return (colour >> shift) & 31; }

// One picture of w by h pixels, row by row.
inline std::vector<std::uint16_t> picture(kind k, int w, int h, random_source& random) {
    std::vector<std::uint16_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const std::uint16_t a = random_colour(random), b = random_colour(random);
    auto at = [&](int x, int y) -> std::uint16_t& { return p[static_cast<std::size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            switch (k) {
                case flat: at(x, y) = (x * 3 / w + y * 2 / h) % 2 ? a : b; break;
                case gradient: {
                    int t = y * 64 / h;
                    auto mix = [&](int shift) { return (channel(a, shift) * (64 - t) + channel(b, shift) * t) / 64; };
                    at(x, y) = rgb15(mix(10), mix(5), mix(0));
                    break;
                }
                case sprite: {
                    const int dx = 2 * x - w, dy = 2 * y - h;
                    const long inside = static_cast<long>(dx) * dx * h * h + static_cast<long>(dy) * dy * w * w;
                    const long edge = static_cast<long>(w) * w * h * h * 8 / 10;
                    const long rim = static_cast<long>(w) * w * h * h * 9 / 10;
                    if (inside > rim) at(x, y) = rgb15(31, 0, 31);
                    else if (inside > edge) at(x, y) = rgb15(2, 2, 3);
                    else {
                        const int shade = 12 - (dx + dy) * 10 / (w + h);
                        at(x, y) = rgb15(channel(a, 10) / 2 + shade, channel(a, 5) / 2 + shade, channel(a, 0) / 2 + shade);
                    }
                    break;
                }
                case noise:
                default: {
                    const int n = random.below(5) - 2;
                    at(x, y) = rgb15(channel(a, 10) + n, channel(a, 5) + n + random.below(3) - 1, channel(a, 0) + n);
                    break;
                }
            }
        }
    }
    return p;
}

// A strip of width by height words: pictures end to end, then black.
inline std::vector<std::uint16_t> strip(kind k, int width, int height, std::uint32_t seed) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint16_t> words;
    words.reserve(size);
    random_source random(seed);
    // Leave the last row black, as the merger does.
    const std::size_t pictures_end = size - static_cast<std::size_t>(width);
    while (words.size() < pictures_end) {
        const kind this_kind = k == mixed ? static_cast<kind>(1 + random.below(4)) : k;
        const int w = 16 + random.below(400), h = 16 + random.below(300);
        std::vector<std::uint16_t> p = picture(this_kind, w, h, random);
        const std::size_t take = std::min(p.size(), pictures_end - words.size());
        words.insert(words.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(take));
    }
    words.resize(size, 0);
    return words;
}

}  // namespace gamestrip
