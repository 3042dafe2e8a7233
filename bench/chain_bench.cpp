// Microbenchmarks of the hot paths of lgrjoin, lgrcut and lgrpack on
// generated game-like pictures (game_strip.h): TGA decoding in each form, the
// merger's strip copy, PCX decoding and encoding, the cutter's walk and the
// list reader. Files are read from and written to a scratch folder, so the
// figures include the standard streams (and the page cache), as in the
// programs. Throughput is given in bytes per second of the file read or
// written, and in pixels (items) per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game_set.h"
#include "game_strip.h"
#include "pcx_file.h"
#include "pic15.h"
#include "pic8.h"
#include "piclist.h"
#include "strip_cut.h"
#include "strip_join.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for the benchmark's files, removed at the end.
class scratch {
public:
    scratch() {
        path_ = fs::temp_directory_path() / ("lgr-chain-bench-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

const scratch& folder() {
    static const scratch s;
    return s;
}

void write_bytes(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::int64_t file_bytes(const std::string& name) { return static_cast<std::int64_t>(fs::file_size(name)); }

// A picture of 1000 x 1000 pixels of game-like content.
constexpr int picture_side = 1000;

const std::vector<std::uint16_t>& picture_words() {
    static const std::vector<std::uint16_t> words = gamestrip::strip(gamestrip::mixed, picture_side, picture_side, 7);
    return words;
}

// ---------------------------------------------------------------------------
// TGA decoding: the whole file constructor, one form per benchmark.

void tga_load(benchmark::State& state, gameset::tga_form form) {
    const std::string name = folder().file("picture" + std::to_string(static_cast<int>(form)) + ".tga");
    write_bytes(name, gameset::tga_file(picture_words(), picture_side, picture_side, form, false));
    for (auto _ : state) {
        pic15 picture(name.c_str());
        benchmark::DoNotOptimize(picture.row(0));
    }
    state.SetBytesProcessed(state.iterations() * file_bytes(name));
    state.SetItemsProcessed(state.iterations() * picture_side * picture_side);
}
BENCHMARK_CAPTURE(tga_load, raw16, gameset::tga_form::raw16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tga_load, rle16, gameset::tga_form::rle16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tga_load, raw24, gameset::tga_form::raw24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tga_load, rle24, gameset::tga_form::rle24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tga_load, raw32, gameset::tga_form::raw32)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The merger's strip copy: pictures of game sizes laid into a strip of 2000 x
// 5000 pixels, from the start again when it is full.

void strip_copy(benchmark::State& state) {
    gamestrip::random_source random(3);
    std::vector<std::unique_ptr<pic15>> pictures;
    std::int64_t pixels = 0;
    for (int i = 0; i < 64; ++i) {
        const int w = 16 + random.below(400), h = 16 + random.below(300);
        pictures.push_back(std::make_unique<pic15>(w, h));
        pixels += static_cast<std::int64_t>(w) * h;
    }
    pic15 strip(strip_width, 5000);
    const std::int64_t room = static_cast<std::int64_t>(strip_width) * (5000 - 1);
    stream_position at;
    std::int64_t laid = 0;
    for (auto _ : state) {
        for (const auto& picture : pictures) {
            if (static_cast<std::int64_t>(at.y) * strip_width + at.x + picture->xsize() * picture->ysize() > room)
                at = stream_position{};
            lay_picture(*picture, strip, at);
        }
        laid += pixels;
    }
    state.SetBytesProcessed(2 * laid);
    state.SetItemsProcessed(laid);
}
BENCHMARK(strip_copy)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// PCX: a reduced game strip of 2000 x 2000 pixels (indices from its colours'
// top bits, which keeps runs and noise where the strip has them).

constexpr int pcx_width = 2000;
constexpr int pcx_height = 2000;

const pic8& indexed_strip() {
    static const std::unique_ptr<pic8> strip = [] {
        const std::vector<std::uint16_t> words = gamestrip::strip(gamestrip::mixed, pcx_width, pcx_height, 11);
        auto p = std::make_unique<pic8>(pcx_width, pcx_height);
        for (int y = 0; y < pcx_height; ++y)
            for (int x = 0; x < pcx_width; ++x) {
                const std::uint16_t w = words[static_cast<std::size_t>(y) * pcx_width + x];
                p->row(y)[x] = static_cast<unsigned char>((w >> 12 & 7) << 5 | (w >> 7 & 7) << 2 | (w >> 3 & 3));
            }
        return p;
    }();
    return *strip;
}

const unsigned char* grey_palette() {
    static unsigned char palette[pcx_palette_size];
    for (int i = 0; i < pcx_palette_size; ++i) palette[i] = static_cast<unsigned char>(i / 3 / 4);
    return palette;
}

void pcx_encode(benchmark::State& state) {
    const std::string name = folder().file("encoded.pcx");
    for (auto _ : state) pcxsave(indexed_strip(), name.c_str(), grey_palette());
    state.SetBytesProcessed(state.iterations() * file_bytes(name));
    state.SetItemsProcessed(state.iterations() * pcx_width * pcx_height);
}
BENCHMARK(pcx_encode)->Unit(benchmark::kMillisecond);

void pcx_decode(benchmark::State& state) {
    const std::string name = folder().file("decoded.pcx");
    pcxsave(indexed_strip(), name.c_str(), grey_palette());
    for (auto _ : state) {
        std::FILE* file = std::fopen(name.c_str(), "rb");
        pic8 picture(name.c_str(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(picture.row(0));
    }
    state.SetBytesProcessed(state.iterations() * file_bytes(name));
    state.SetItemsProcessed(state.iterations() * pcx_width * pcx_height);
}
BENCHMARK(pcx_decode)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The cutter's walk: pictures of game sizes cut out of the indexed strip,
// from its start again when it runs out, each deleted once cut.

void cut_walk(benchmark::State& state) {
    const pic8& strip = indexed_strip();
    gamestrip::random_source random(5);
    std::vector<std::pair<int, int>> sizes;
    std::int64_t pixels = 0;
    for (int i = 0; i < 64; ++i) {
        sizes.emplace_back(16 + random.below(400), 16 + random.below(300));
        pixels += static_cast<std::int64_t>(sizes.back().first) * sizes.back().second;
    }
    const std::int64_t room = static_cast<std::int64_t>(pcx_width) * pcx_height;
    stream_position at;
    std::int64_t cut = 0;
    for (auto _ : state) {
        for (const auto& [w, h] : sizes) {
            if (static_cast<std::int64_t>(at.y) * pcx_width + at.x + w * h > room) at = stream_position{};
            auto picture = std::make_unique<pic8>(w, h);
            cut_picture(strip, *picture, at);
            benchmark::DoNotOptimize(picture->row(0));
        }
        cut += pixels;
    }
    state.SetBytesProcessed(cut);
    state.SetItemsProcessed(cut);
}
BENCHMARK(cut_walk)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The list reader on the longest list it takes: 2974 rows.

void list_read(benchmark::State& state) {
    std::string text;
    for (int row = 0; row < visit_limit - 26; ++row) {
        char line[64];
        static const char* const forms[] = {"pict %d G TL", "text %d U NO", "mask BR", "opti"};
        char tail[32];
        std::snprintf(tail, sizeof tail, forms[row % 4], row % 1000);
        std::snprintf(line, sizeof line, "P%05d %s\r\n", row, tail);
        text += line;
    }
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);  // reading right after writing, without a seek, is not defined
    auto list = std::make_unique<piclist>(file);  // one read ahead of the timing
    for (auto _ : state) {
        std::rewind(file);
        list = std::make_unique<piclist>(file);
        benchmark::DoNotOptimize(list->count);
    }
    std::fclose(file);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * list->count);
}
BENCHMARK(list_read)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
