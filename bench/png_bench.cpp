// Microbenchmarks of the PNG pictures of lgr: decoding a PNG file (lgr
// build's sources), converting it into TGA pixel words under a keyed rule,
// and encoding palette pictures (lgr extract --png and lgr show), on
// game-like pictures (game_strip.h) in memory. Throughput in bytes per
// second of the PNG file and in pixels (items) per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game_strip.h"
#include "png.h"
#include "png_source.h"

namespace {

constexpr int side = 1000;

// The picture as RGBA: its words' colours, a fifth of it transparent.
const std::vector<unsigned char>& picture_rgba() {
    static const std::vector<unsigned char> rgba = [] {
        const std::vector<std::uint16_t> words = gamestrip::strip(gamestrip::mixed, side, side, 7);
        std::vector<unsigned char> out;
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (int shift : {10, 5, 0}) out.push_back(static_cast<unsigned char>(((words[i] >> shift) & 31) << 3));
            out.push_back(i % side < side / 5 ? 0 : 255);
        }
        return out;
    }();
    return rgba;
}

const std::vector<unsigned char>& picture_png() {
    static const std::vector<unsigned char> file = [] {
        std::vector<unsigned char> bytes;
        memory_sink out(bytes);
        png_encode_rgba(out, side, side, picture_rgba().data());
        return bytes;
    }();
    return file;
}

void png_decode_rgba(benchmark::State& state) {
    const std::vector<unsigned char>& file = picture_png();
    for (auto _ : state) {
        png_rgba picture;
        png_decode(file, picture, std::int64_t{side} * side);
        benchmark::DoNotOptimize(picture.pixels.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(png_decode_rgba)->Unit(benchmark::kMillisecond);

// Decoding and converting, as lgr build does for a picture keyed by TL.
void png_convert_keyed(benchmark::State& state) {
    const std::vector<unsigned char>& file = picture_png();
    png_rule rule;
    rule.add(transparency_tl);
    for (auto _ : state) {
        const png_conversion conversion = convert_png(file, rule);
        benchmark::DoNotOptimize(conversion.words.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(png_convert_keyed)->Unit(benchmark::kMillisecond);

void png_encode_palette(benchmark::State& state) {
    std::vector<unsigned char> indices(std::size_t{side} * side);
    const std::vector<std::uint16_t> words = gamestrip::strip(gamestrip::mixed, side, side, 7);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<unsigned char>(words[i] * 2654435761u >> 24);
    png_palette palette;
    std::vector<unsigned char> file;
    for (auto _ : state) {
        file.clear();
        memory_sink out(file);
        png_encode_indexed(out, side, side, indices.data(), palette);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(png_encode_palette)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
