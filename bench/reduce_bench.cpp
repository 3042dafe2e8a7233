// Microbenchmarks of the colour reduction, stage by stage, on a generated
// strip of 2000 x 30000 pixels (60 million), the size of a large set. The
// histogram and the mapping report pixels per second; the palette search
// works on the histogram alone, so its time does not grow with the strip.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game_strip.h"
#include "reduce.h"

namespace {

constexpr int strip_width = 2000;
constexpr int strip_height = 30000;

const std::vector<std::uint16_t>& big_strip() {
    static const std::vector<std::uint16_t> words = gamestrip::strip(gamestrip::mixed, strip_width, strip_height, 1);
    return words;
}

const colour_histogram& big_histogram() {
    static const std::unique_ptr<colour_histogram> histogram = [] {
        auto h = std::make_unique<colour_histogram>();
        add_pixels(*h, big_strip().data(), big_strip().size());
        return h;
    }();
    return *histogram;
}

// A few corners' colours, as a set's transparent pictures give them.
const std::uint16_t keys[] = {gamestrip::rgb15(31, 0, 31), 0, gamestrip::rgb15(0, 31, 0)};

void histogram(benchmark::State& state) {
    const auto& words = big_strip();
    auto h = std::make_unique<colour_histogram>();
    for (auto _ : state) {
        *h = colour_histogram{};
        add_pixels(*h, words.data(), words.size());
        benchmark::DoNotOptimize(h->count[0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(histogram)->Unit(benchmark::kMillisecond);

void palette_search(benchmark::State& state) {
    const colour_histogram& h = big_histogram();
    auto result = std::make_unique<reduction>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reduce_colours(h, keys, std::size(keys), *result));
    }
    state.counters["colours"] = [&] {
        int distinct = 0;
        for (std::uint32_t c : h.count) distinct += c > 0;
        return distinct;
    }();
    state.counters["mse"] = measure_error(h, result->palette, result->table).mse;
}
BENCHMARK(palette_search)->Unit(benchmark::kMillisecond);

void mapping(benchmark::State& state) {
    const auto& words = big_strip();
    auto result = std::make_unique<reduction>();
    reduce_colours(big_histogram(), keys, std::size(keys), *result);
    std::vector<unsigned char> indices(words.size());
    for (auto _ : state) {
        map_pixels(*result, words.data(), words.size(), indices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(mapping)->Unit(benchmark::kMillisecond);

void error_measure(benchmark::State& state) {
    const colour_histogram& h = big_histogram();
    auto result = std::make_unique<reduction>();
    reduce_colours(h, keys, std::size(keys), *result);
    for (auto _ : state) benchmark::DoNotOptimize(measure_error(h, result->palette, result->table));
}
BENCHMARK(error_measure)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
