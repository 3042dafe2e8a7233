// Helper of the benchmarks (run_e2e runs it; each subcommand also works by
// hand):
//
//   bench_tool set DIR PIXELS SEED
//       writes a generated graphics set of about PIXELS pixels into DIR
//       (see game_set.h) and prints "pictures N rows R pixels P tga_bytes B"
//   bench_tool floor PLAN
//       does the least a step of the chain must do: reads whole every file
//       of the lines "r PATH" and writes, for every line "w PATH SIZE", a
//       file of SIZE bytes
//   bench_tool art DIR SEED
//       writes the drawn art set (see art_set.h) into DIR, with the same
//       summary as set
//   bench_tool quality STRIP.tga RESULT.pcx...
//       run in the set's folder: the colour error of 256-colour results of
//       the strip over its pictures, as the game shows colours, one line per
//       result: "NAME mse psnr mean_picture_mse worst_mse worst_name holes
//       off_percent most_off_percent most_off_name most_off_p95 mean_blurred
//       worst_blurred_ratio worst_ratio_name" (see "Colour error" below)
//   bench_tool run RESULT COMMAND [ARGUMENTS...]
//       runs COMMAND and writes "WALL CPU PEAK STATUS" into the file RESULT:
//       wall and CPU time in seconds, the largest resident set in KiB and
//       the exit status (-1 when a signal ended it). A fork of this small
//       tool starts it, so the peak is the command's own wherever it is
//       above this tool's few MiB (a process's peak counts from the fork).
//   bench_tool strip KIND SEED WIDTH HEIGHT OUT.tga
//       writes a generated strip (KIND: mixed, flat, gradient, sprite,
//       noise; see game_strip.h) as a 16-bit TGA file, top row first
//
// Failures end the tool with a message on standard error and status 1;
// wrong arguments with the usage and status 2.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "art_set.h"
#include "bytes.h"
#include "fatal.h"
#include "game_set.h"
#include "game_strip.h"
#include "pcx.h"
#include "pic15.h"
#include "pic8.h"
#include "platform.h"
#include "seen.h"
#include "strip_keys.h"

namespace {

int usage() {
    std::fputs("usage: bench_tool set DIR PIXELS SEED\n"
               "       bench_tool floor PLAN\n"
               "       bench_tool art DIR SEED\n"
               "       bench_tool quality STRIP.tga RESULT.pcx...\n"
               "       bench_tool run RESULT COMMAND [ARGUMENTS...]\n"
               "       bench_tool strip KIND SEED WIDTH HEIGHT OUT.tga\n",
               stderr);
    return 2;
}

void print_set(const gameset::set_summary& summary) {
    std::printf("pictures %d rows %d pixels %lld tga_bytes %llu\n", summary.pictures, summary.rows,
                static_cast<long long>(summary.pixels), static_cast<unsigned long long>(summary.tga_bytes));
}

int write_set(char** argv) {
    const long long pixels = std::atoll(argv[1]);
    if (pixels < 1) return usage();
    gameset::set_summary summary;
    std::string error;
    if (!gameset::write_set(argv[0], pixels, static_cast<std::uint32_t>(std::atol(argv[2])), summary, error))
        user_error(error.c_str());
    print_set(summary);
    return 0;
}

int write_art(char** argv) {
    gameset::set_summary summary;
    std::string error;
    if (!artset::write_set(argv[0], static_cast<std::uint32_t>(std::atol(argv[1])), summary, error))
        user_error(error.c_str());
    print_set(summary);
    return 0;
}

// ---------------------------------------------------------------------------
// The floor: plain reads and writes with one large buffer.

constexpr std::size_t floor_buffer_size = 1 << 20;

void read_whole(const char* path, char* buffer) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) user_error("cannot open", path);
    while (std::fread(buffer, 1, floor_buffer_size, file) == floor_buffer_size) {
    }
    std::fclose(file);
}

void write_sized(const char* path, unsigned long long size, const char* buffer) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) user_error("cannot create", path);
    while (size > 0) {
        const std::size_t piece = size < floor_buffer_size ? static_cast<std::size_t>(size) : floor_buffer_size;
        if (std::fwrite(buffer, 1, piece, file) != piece) user_error("cannot write", path);
        size -= piece;
    }
    if (std::fclose(file) != 0) user_error("cannot write", path);
}

int floor_run(const char* plan_name) {
    std::FILE* plan = std::fopen(plan_name, "r");
    if (!plan) user_error("cannot open", plan_name);
    std::vector<char> buffer(floor_buffer_size);
    char line[4200];
    while (std::fgets(line, sizeof line, plan)) {
        line[std::strcspn(line, "\n")] = '\0';
        unsigned long long size = 0;
        if (line[0] == 'r' && line[1] == ' ') {
            read_whole(line + 2, buffer.data());
        } else if (line[0] == 'w' && line[1] == ' ') {
            char* gap = std::strrchr(line + 2, ' ');
            if (!gap || std::sscanf(gap + 1, "%llu", &size) != 1) user_error("bad plan line:", line);
            *gap = '\0';
            write_sized(line + 2, size, buffer.data());
        } else if (line[0] != '\0') {
            user_error("bad plan line:", line);
        }
    }
    std::fclose(plan);
    return 0;
}

// ---------------------------------------------------------------------------
// Colour error as the game shows colours: a source channel v as
// v * 255 / 31, a palette byte p as (p >> 2) * 255 / 63 (the cutter keeps
// six bits of it, which the display spreads over its whole range). Over
// the pictures of "pictures.lst" in the current directory (the whole strip
// as one picture without it): the mean squared error per channel over all
// their pixels, PSNR = 10 log10(255^2 / MSE), the mean of the pictures'
// own errors, the picture of the largest error, and the holes: opaque
// pixels on their picture's transparent entry (entry 0 for T0, the corner
// pixel's entry for TL, TR, BL, BR), which the game would not draw.
// As people see it (seen.h), over the pixels that are no key: the share of
// pixels plainly off, in per cent, overall and in the picture where it is
// largest, with that picture's name and 95th percentile; the mean of the
// pictures' blurred errors; and the largest ratio of a picture's blurred
// error to its blurred error in the first result (an error below 0.1 taken
// as 0.1), with that picture's name.

struct pcx_palette_bytes {
    unsigned char bytes[pcx_palette_size];
};

pcx_palette_bytes palette_trailer(const char* name) {
    std::FILE* file = platform::open_input(name);
    if (!file) user_error("cannot open", name);
    pcx_palette_bytes palette;
    if (std::fseek(file, -(pcx_palette_size + 1), SEEK_END) != 0 || std::fgetc(file) != pcx_palette_marker ||
        std::fread(palette.bytes, 1, sizeof palette.bytes, file) != sizeof palette.bytes)
        user_error("no 256-colour palette at the end of", name);
    std::fclose(file);
    return palette;
}

// One picture's error and holes, and its error as people see it.
struct picture_figures {
    double squared = 0;
    std::int64_t pixels = 0;
    std::int64_t holes = 0;
    seen::figures seen;
    double blurred = 0;
};

// The entries' display colours as people see them: a palette byte p is the
// level p >> 2.
struct entry_colours {
    seen::lab lab[256];
    seen::light light[256];
    explicit entry_colours(const pcx_palette_bytes& palette) {
        for (int e = 0; e < 256; ++e) {
            const unsigned char levels[3] = {static_cast<unsigned char>(palette.bytes[3 * e] >> 2),
                                             static_cast<unsigned char>(palette.bytes[3 * e + 1] >> 2),
                                             static_cast<unsigned char>(palette.bytes[3 * e + 2] >> 2)};
            lab[e] = seen::level_lab(levels);
            light[e] = seen::level_light(levels);
        }
    }
};

picture_figures measure_picture(const strip_picture& picture, const pic15& strip, const pic8& result,
                                const pcx_palette_bytes& palette, const entry_colours& entries) {
    picture_figures figures;
    const std::int32_t width = strip.xsize();
    const std::int64_t end =
        std::min(picture.start + picture.pixels(), static_cast<std::int64_t>(width) * strip.ysize());
    int key_index = -1;
    if (picture.transparency == transparency_t0) key_index = 0;
    else if (picture.key >= 0) {
        // The corner that gave the key: the first pixel of that colour at a corner.
        const std::int64_t corners[4] = {0, picture.width - 1, static_cast<std::int64_t>(picture.height - 1) * picture.width,
                                         picture.pixels() - 1};
        const int corner = picture.transparency - transparency_tl;
        const std::int64_t k = picture.start + corners[corner];
        key_index = result.row(static_cast<std::int32_t>(k / width))[k % width];
    }
    seen::picture_tally tally;
    seen::blurred_error blurred(std::max(picture.width, 1));
    std::vector<std::uint16_t> row_words;
    std::vector<seen::light> row_shown;
    std::unique_ptr<bool[]> row_key(new bool[static_cast<std::size_t>(std::max(picture.width, 1))]);
    for (std::int64_t k = picture.start; k < end; ++k) {
        const std::uint16_t word = strip.row(static_cast<std::int32_t>(k / width))[k % width];
        const unsigned char index = result.row(static_cast<std::int32_t>(k / width))[k % width];
        const unsigned char* entry = palette.bytes + 3 * index;
        for (int c = 0; c < 3; ++c) {
            const double apart = gamestrip::channel(word, 10 - 5 * c) * 255.0 / 31 - (entry[c] >> 2) * 255.0 / 63;
            figures.squared += apart * apart;
        }
        figures.pixels += 1;
        const bool is_key = picture.key >= 0 && (word & 0x7FFF) == picture.key;
        if (index == key_index && !is_key) figures.holes += 1;
        if (!is_key) tally.add(seen::distance(seen::source_lab(word), entries.lab[index]), 1);
        row_key[row_words.size()] = is_key;
        row_words.push_back(word);
        row_shown.push_back(entries.light[index]);
        if (static_cast<std::int32_t>(row_words.size()) == picture.width) {
            blurred.add_row(row_words.data(), row_shown.data(), row_key.get());
            row_words.clear();
            row_shown.clear();
        }
    }
    figures.seen = {tally.pixels(), tally.plainly_off(), tally.percentile_95()};
    figures.blurred = blurred.finish();
    return figures;
}

// Each picture's blurred error in the first result, the one the others are
// compared with.
std::vector<double> first_blurred;

void print_error(const char* name, const pic15& strip, const std::vector<strip_picture>& pictures) {
    std::FILE* file = platform::open_input(name);
    if (!file) user_error("cannot open", name);
    const pic8 result(name, file);
    std::fclose(file);
    if (result.xsize() != strip.xsize() || result.ysize() != strip.ysize()) {
        std::printf("%s size %d x %d\n", name, static_cast<int>(result.xsize()), static_cast<int>(result.ysize()));
        return;
    }
    const pcx_palette_bytes palette = palette_trailer(name);
    const entry_colours entries(palette);
    double squared = 0, picture_sum = 0, worst = -1, blurred_sum = 0, worst_ratio = -1;
    std::int64_t pixels = 0, holes = 0, counted = 0, seen_pixels = 0, off = 0;
    const char* worst_name = "-";
    const char* most_off_name = "-";
    const char* worst_ratio_name = "-";
    seen::figures most_off;
    const bool first = first_blurred.empty();
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        const strip_picture& picture = pictures[p];
        const picture_figures figures = measure_picture(picture, strip, result, palette, entries);
        if (first) first_blurred.push_back(figures.blurred);
        if (figures.pixels == 0) continue;
        squared += figures.squared;
        pixels += figures.pixels;
        holes += figures.holes;
        const double mse = figures.squared / (3.0 * static_cast<double>(figures.pixels));
        picture_sum += mse;
        counted += 1;
        if (mse > worst) worst = mse, worst_name = picture.name.c_str();
        seen_pixels += static_cast<std::int64_t>(figures.seen.pixels);
        off += static_cast<std::int64_t>(figures.seen.plainly_off);
        if (figures.seen.off_share() > most_off.off_share() || most_off_name[0] == '-')
            most_off = figures.seen, most_off_name = picture.name.c_str();
        blurred_sum += figures.blurred;
        // Against the first result; an error below 0.1 is taken as 0.1, a
        // difference no one sees.
        const double ratio = std::max(figures.blurred, 0.1) / std::max(first_blurred[p], 0.1);
        if (ratio > worst_ratio) worst_ratio = ratio, worst_ratio_name = picture.name.c_str();
    }
    const double mse = pixels > 0 ? squared / (3.0 * static_cast<double>(pixels)) : 0;
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
    const double share = seen_pixels > 0 ? 100.0 * static_cast<double>(off) / static_cast<double>(seen_pixels) : 0;
    std::printf("%s %.4f %.3f %.4f %.4f %s %lld %.3f %.3f %s %.2f %.3f %.3f %s\n", name, mse, psnr,
                counted > 0 ? picture_sum / counted : 0.0, worst, worst_name, static_cast<long long>(holes), share,
                100 * most_off.off_share(), most_off_name, most_off.p95, counted > 0 ? blurred_sum / counted : 0.0,
                worst_ratio, worst_ratio_name);
}

int quality(int argc, char** argv) {
    const pic15 strip(argv[0]);
    const strip_keys keys = find_keys_here(strip);
    const std::vector<strip_picture> pictures = pictures_or_whole(keys, strip.xsize(), strip.ysize(), argv[0]);
    for (int i = 1; i < argc; ++i) print_error(argv[i], strip, pictures);
    return 0;
}

// ---------------------------------------------------------------------------

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

int run_timed(char** argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) user_error("cannot start", argv[1]);
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) user_error("cannot wait for", argv[1]);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::FILE* result = std::fopen(argv[0], "w");
    if (!result) user_error("cannot create", argv[0]);
    std::fprintf(result, "%.6f %.6f %ld %d\n", wall, seconds(usage.ru_utime) + seconds(usage.ru_stime),
                 usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (std::fclose(result) != 0) user_error("cannot write", argv[0]);
    return 0;
}

int write_strip(char** argv) {
    const char* const kinds[] = {"mixed", "flat", "gradient", "sprite", "noise"};
    int kind = -1;
    for (int i = 0; i < 5; ++i) {
        if (std::strcmp(argv[0], kinds[i]) == 0) kind = i;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (kind < 0 || width < 1 || height < 2 || width > 65535 || height > 65535) return usage();
    const auto seed = static_cast<std::uint32_t>(std::atol(argv[1]));
    const std::vector<std::uint16_t> words = gamestrip::strip(static_cast<gamestrip::kind>(kind), width, height, seed);
    const std::vector<unsigned char> file = gameset::tga_file(words, width, height, gameset::tga_form::raw16, true);
    std::FILE* out = std::fopen(argv[4], "wb");
    if (!out) return usage();
    std::fwrite(file.data(), 1, file.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* command = argc >= 2 ? argv[1] : "";
    if (std::strcmp(command, "set") == 0 && argc == 5) return write_set(argv + 2);
    if (std::strcmp(command, "floor") == 0 && argc == 3) return floor_run(argv[2]);
    if (std::strcmp(command, "art") == 0 && argc == 4) return write_art(argv + 2);
    if (std::strcmp(command, "quality") == 0 && argc >= 4) return quality(argc - 2, argv + 2);
    if (std::strcmp(command, "run") == 0 && argc >= 4) return run_timed(argv + 2);
    if (std::strcmp(command, "strip") == 0 && argc == 7) return write_strip(argv + 2);
    return usage();
}
