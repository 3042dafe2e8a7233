/*
 * Builds the working directories the reliability tests hand each program: an empty "pictures.lst"
 * and the required pictures, written through the mergertest and pcxtest helpers. Some sets then
 * run lgrjoin or lgrpack through make_with, so the next program reads a real output. The large
 * sets repeat one pseudo-random block to fill their files quickly. large_set returns the pixel
 * count that large_cut_set turns into a strip height.
 */
#include "program_sets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcx_fixture.h"
#include "tga_fixture.h"

namespace reltest {

namespace {

std::vector<mergertest::picture> required_set(const lgrtest::scratch_dir& dir) {
    dir.write("pictures.lst", "");
    // The returned pictures let cut_set count how much the strip must hold.
    return mergertest::write_required(dir, {mergertest::pattern(strip_width, 100, 1)});
}

// Large files are made of one block of bytes over and over, so that they
// are quick to make (the tests also run unoptimised under the sanitizers).
lgrtest::bytes repeated(const lgrtest::bytes& block, std::size_t size) {
    lgrtest::bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const std::size_t take = std::min(block.size(), size - out.size());
        // Whole copies of the block go in first, then one copy cut to fit: a 3-byte block and size
        // 7 give 3 + 3 + 1 bytes.
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return out;
}

lgrtest::bytes varied_bytes(std::size_t size, unsigned seed) {
    lgrtest::bytes block(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (unsigned char& byte : block) {
        // A linear congruential step, of which only the top byte is kept; the seed is scrambled
        // first so that nearby seeds start far apart.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return block;
}

// The first five required pictures are large, the others 1 x 1. Returns the
// number of pixels of all 25.
std::size_t large_set(const lgrtest::scratch_dir& dir) {
    dir.write("pictures.lst", "");
    mergertest::write_required(dir);
    const struct {
        int width, height;
    } large[] = {{strip_width, 2500}, {1000, 500}, {1000, 500}, {1000, 500}, {1000, 500}};
    // All 25 pictures are first counted as 1 x 1, then each large one adds its size less the pixel
    // already counted: 25 + 4,999,999 + 4 x 499,999 = 7,000,020.
    std::size_t pixels = 25;
    for (std::size_t i = 0; i < std::size(large); ++i) {
        const std::size_t count = static_cast<std::size_t>(large[i].width) * large[i].height;
        lgrtest::bytes file = mergertest::tga_header(2, large[i].width, large[i].height, 16, 0x20);
        // The file takes two bytes a pixel; the block length is odd, so each repeat starts on the
        // other byte of a word.
        const lgrtest::bytes words = repeated(varied_bytes(65521, static_cast<unsigned>(i)), count * 2);
        file.insert(file.end(), words.begin(), words.end());
        // Replaces the small file that write_required made under this name.
        dir.write(std::string(mergertest::required_names[i]) + ".tga", file);
        pixels += count - 1;
    }
    return pixels;
}

// The lgrpack set with each picture file made by write_picture.
void pack_set_of(const lgrtest::scratch_dir& dir, const std::function<void(const std::string&)>& write_picture) {
    dir.write("pictures.lst", "");
    for (const char* name : mergertest::required_names) write_picture(name);
}

}  // namespace

void join_set(const lgrtest::scratch_dir& dir) { required_set(dir); }

void cut_set(const lgrtest::scratch_dir& dir) {
    std::size_t total = 0;
    for (const mergertest::picture& p : required_set(dir)) total += p.words.size();
    // The extra row makes the strip hold at least total pixels: a total of 200,300 gives 100 + 1 =
    // 101 rows.
    const int height = static_cast<int>(total / strip_width + 1);
    lgrtest::bytes pixels(static_cast<std::size_t>(strip_width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 % 251);
    dir.write("tmp.pcx", pcxtest::pcx_picture(strip_width, height, pixels, pcxtest::test_palette()));
}

void pack_set(const lgrtest::scratch_dir& dir) {
    pack_set_of(dir, [&](const std::string& name) { dir.write(name + ".pcx", "picture " + name); });
}

// Runs one of the programs to make a file the set needs.
void make_with(const char* program, const lgrtest::scratch_dir& dir, const char* made) {
    lgrtest::run_program(program, dir.path());
    // The exit status is not checked; the set counts as made once the expected file exists.
    if (!dir.exists(made)) throw std::runtime_error(std::string(program) + " did not make " + made);
}

void package_set(const lgrtest::scratch_dir& dir) {
    pack_set(dir);
    package_set_from_files(dir);
}

void package_set_from_files(const lgrtest::scratch_dir& dir) { make_with("lgrpack", dir, "NONAME.LGR"); }

void strip_set(const lgrtest::scratch_dir& dir) {
    dir.write("pictures.lst", "");
    mergertest::write_required(dir, {mergertest::pattern(strip_width, 30, 2)});
    make_with("lgrjoin", dir, "tmp.tga");
}

void large_join_set(const lgrtest::scratch_dir& dir) { large_set(dir); }

void large_build_set(const lgrtest::scratch_dir& dir) {
    large_set(dir);
    const struct {
        int width, height;
    } large[] = {{strip_width, 2500}, {1000, 500}, {1000, 500}, {1000, 500}, {1000, 500}};
    for (std::size_t i = 0; i < std::size(large); ++i) {
        lgrtest::bytes file = mergertest::tga_header(2, large[i].width, large[i].height, 16, 0x20);
        for (int y = 0; y < large[i].height; ++y) {
            // Each row of a large picture is one 15-bit word that differs by row and picture: row
            // 1 is 37 in the first picture and 1037 in the second.
            const unsigned word = (static_cast<unsigned>(y) * 37 + static_cast<unsigned>(i) * 1000) % 0x8000;
            for (int x = 0; x < large[i].width; ++x) lgrtest::append_le16(file, word);
        }
        dir.write(std::string(mergertest::required_names[i]) + ".tga", file);
    }
}

void large_strip_set(const lgrtest::scratch_dir& dir) {
    large_set(dir);
    make_with("lgrjoin", dir, "tmp.tga");
}

// Rows of count pairs of one (C1 and the pixel), the same varied row over
// and over.
void large_cut_set(const lgrtest::scratch_dir& dir) {
    // For the large set, 7,000,020 / 2000 + 1 gives 3501 rows.
    const int height = static_cast<int>(large_set(dir) / strip_width + 1);
    lgrtest::bytes row;
    for (unsigned char pixel : varied_bytes(strip_width, 7)) row.insert(row.end(), {0xC1, pixel});
    const lgrtest::bytes rows = repeated(row, row.size() * height);
    dir.write("tmp.pcx", pcxtest::pcx_file(pcxtest::header_for(strip_width, height), rows, pcxtest::test_palette()));
}

void large_pack_set(const lgrtest::scratch_dir& dir) {
    const std::string first = std::string(mergertest::required_names[0]) + ".pcx";
    // Only this file is written; the other names become hard links to it, so the 25 files cost one
    // file's space and writing time.
    dir.write(first, repeated(varied_bytes(65521, 3), 1900000));
    pack_set_of(dir, [&](const std::string& name) {
        // The first name already exists and is skipped, because create_hard_link fails on an
        // existing target.
        if (!dir.exists(name + ".pcx")) std::filesystem::create_hard_link(dir / first, dir / (name + ".pcx"));
    });
}

void large_package_set(const lgrtest::scratch_dir& dir) {
    large_pack_set(dir);
    package_set_from_files(dir);
}

}  // namespace reltest
