#include "program_sets.h"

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
    return mergertest::write_required(dir, {mergertest::pattern(strip_width, 100, 1)});
}

std::vector<mergertest::picture> large_set(const lgrtest::scratch_dir& dir) {
    dir.write("pictures.lst", "");
    std::vector<mergertest::picture> large = {mergertest::pattern(strip_width, 2500, 1)};
    for (unsigned seed = 2; seed <= 5; ++seed) large.push_back(mergertest::pattern(1000, 500, seed));
    return mergertest::write_required(dir, large);
}

// A "tmp.pcx" of the strip's width that holds every pixel of the pictures.
void write_strip_pcx(const lgrtest::scratch_dir& dir, const std::vector<mergertest::picture>& pictures) {
    std::size_t total = 0;
    for (const mergertest::picture& p : pictures) total += p.words.size();
    const int height = static_cast<int>(total / strip_width + 1);
    lgrtest::bytes pixels(static_cast<std::size_t>(strip_width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 % 251);
    dir.write("tmp.pcx", pcxtest::pcx_picture(strip_width, height, pixels, pcxtest::test_palette()));
}

// The lgrpack set with each picture file made by write_picture.
void pack_set_of(const lgrtest::scratch_dir& dir, const std::function<void(const std::string&)>& write_picture) {
    dir.write("pictures.lst", "");
    for (const char* name : mergertest::required_names) write_picture(name);
}

}  // namespace

void join_set(const lgrtest::scratch_dir& dir) { required_set(dir); }

void cut_set(const lgrtest::scratch_dir& dir) { write_strip_pcx(dir, required_set(dir)); }

void pack_set(const lgrtest::scratch_dir& dir) {
    pack_set_of(dir, [&](const std::string& name) { dir.write(name + ".pcx", "picture " + name); });
}

// Runs one of the programs to make a file the set needs.
void make_with(const char* program, const lgrtest::scratch_dir& dir, const char* made) {
    lgrtest::run_program(program, dir.path());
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

void large_strip_set(const lgrtest::scratch_dir& dir) {
    large_set(dir);
    make_with("lgrjoin", dir, "tmp.tga");
}

void large_cut_set(const lgrtest::scratch_dir& dir) { write_strip_pcx(dir, large_set(dir)); }

void large_pack_set(const lgrtest::scratch_dir& dir) {
    const std::string first = std::string(mergertest::required_names[0]) + ".pcx";
    dir.write(first, lgrtest::bytes(1900000, 0x5A));
    pack_set_of(dir, [&](const std::string& name) {
        if (!dir.exists(name + ".pcx")) std::filesystem::create_hard_link(dir / first, dir / (name + ".pcx"));
    });
}

void large_package_set(const lgrtest::scratch_dir& dir) {
    large_pack_set(dir);
    package_set_from_files(dir);
}

}  // namespace reltest
