// Microbenchmarks of the colour reduction, stage by stage, on generated
// pictures of 60 million pixels together, the size of a large set. Counting,
// mapping and error diffusion report pixels per second; the palette search
// works on the pictures' colours alone, so its time grows with the colours,
// not with the pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game_strip.h"
#include "reduce.h"

namespace {

// At two bytes a word, this is about 120 MB. The set overshoots it by at most one picture.
constexpr std::size_t set_pixels = 60'000'000;

// Pictures of every kind end to end, with their widths and sizes.
struct picture_set {
    // Picture p starts at the sum of the earlier pixels entries. width gives its row length for
    // the dithering benchmark.
    std::vector<std::uint16_t> words;
    std::vector<int> width;
    std::vector<std::size_t> pixels;
};

// Built on the first call and shared afterwards. Benchmarks call it before their timed loop so the
// generation stays out of the timings.
const picture_set& big_set() {
    static const picture_set set = [] {
        picture_set s;
        gamestrip::random_source random(1);
        while (s.words.size() < set_pixels) {
            const auto kind = static_cast<gamestrip::kind>(1 + random.below(4));
            const int w = 16 + random.below(400), h = 16 + random.below(300);
            const std::vector<std::uint16_t> p = gamestrip::picture(kind, w, h, random);
            s.words.insert(s.words.end(), p.begin(), p.end());
            s.width.push_back(w);
            s.pixels.push_back(p.size());
        }
        return s;
    }();
    return set;
}

// Each picture is ended separately, so counted keeps per-picture colours. The counter passed in is
// reused across calls.
picture_colours count_set(colour_counter& counter) {
    const picture_set& set = big_set();
    picture_colours counted;
    std::size_t start = 0;
    for (std::size_t p = 0; p < set.pixels.size(); ++p) {
        counter.add(set.words.data() + start, set.pixels[p]);
        counter.end_picture(counted);
        start += set.pixels[p];
    }
    return counted;
}

const picture_colours& big_colours() {
    static const picture_colours counted = [] {
        auto counter = std::make_unique<colour_counter>();
        return count_set(*counter);
    }();
    return counted;
}

// A few corners' colours, as a set's transparent pictures give them.
const std::uint16_t keys[] = {gamestrip::rgb15(31, 0, 31), 0, gamestrip::rgb15(0, 31, 0)};

const reduction& big_reduction() {
    static const std::unique_ptr<reduction> result = [] {
        auto r = std::make_unique<reduction>();
        reduce_colours(big_colours(), keys, std::size(keys), *r);
        return r;
    }();
    return *result;
}

// Every benchmark makes what it reads before its timed loop.

void counting(benchmark::State& state) {
    big_set();
    auto counter = std::make_unique<colour_counter>();
    // A fresh picture_colours is built and returned on every pass, so building it is part of the
    // time.
    for (auto _ : state) benchmark::DoNotOptimize(count_set(*counter).colour.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(big_set().words.size()));
}
BENCHMARK(counting)->Unit(benchmark::kMillisecond);

void palette_search(benchmark::State& state) {
    const picture_colours& counted = big_colours();
    auto result = std::make_unique<reduction>();
    for (auto _ : state) benchmark::DoNotOptimize(reduce_colours(counted, keys, std::size(keys), *result));
    state.counters["pictures"] = static_cast<double>(counted.pictures());
    state.counters["pairs"] = static_cast<double>(counted.colour.size());
    error_tally all;
    // Runs after the timed loop: it sums the per-picture errors of the last reduction into one
    // mean squared error counter.
    for (const error_tally& t : measure_pictures(counted, *result)) all += t;
    state.counters["mse"] = all.error().mse;
}
BENCHMARK(palette_search)->Unit(benchmark::kMillisecond);

void mapping(benchmark::State& state) {
    const auto& words = big_set().words;
    // Called only to build the shared reduction before timing starts.
    big_reduction();
    std::vector<unsigned char> indices(words.size());
    for (auto _ : state) {
        map_pixels(big_reduction(), words.data(), words.size(), indices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(mapping)->Unit(benchmark::kMillisecond);

void dithering(benchmark::State& state) {
    const picture_set& set = big_set();
    big_reduction();
    std::vector<unsigned char> indices(set.words.size());
    auto diffusion = std::make_unique<error_diffusion>(big_reduction());
    for (auto _ : state) {
        error_tally tally;
        std::size_t start = 0;
        for (std::size_t p = 0; p < set.pixels.size(); ++p) {
            // The diffusion is restarted with each picture's width, then fed its rows top to
            // bottom, so error never carries over from one picture into another. The tally,
            // however, accumulates over the whole set.
            diffusion->start(set.width[p]);
            for (std::size_t at = start; at < start + set.pixels[p]; at += static_cast<std::size_t>(set.width[p]))
                diffusion->map_row(set.words.data() + at, indices.data() + at, tally);
            start += set.pixels[p];
        }
        benchmark::DoNotOptimize(tally.squared);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(set.words.size()));
}
BENCHMARK(dithering)->Unit(benchmark::kMillisecond);

void error_measure(benchmark::State& state) {
    big_reduction();
    // Reports time only: no byte or item counts are set.
    for (auto _ : state) benchmark::DoNotOptimize(measure_pictures(big_colours(), big_reduction()).size());
}
BENCHMARK(error_measure)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
