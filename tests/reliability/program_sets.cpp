#include "program_sets.h"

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

}  // namespace

void join_set(const lgrtest::scratch_dir& dir) { required_set(dir); }

void cut_set(const lgrtest::scratch_dir& dir) {
    std::size_t total = 0;
    for (const mergertest::picture& p : required_set(dir)) total += p.words.size();
    const int height = static_cast<int>(total / strip_width + 1);
    lgrtest::bytes pixels(static_cast<std::size_t>(strip_width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 % 251);
    dir.write("tmp.pcx", pcxtest::pcx_picture(strip_width, height, pixels, pcxtest::test_palette()));
}

void pack_set(const lgrtest::scratch_dir& dir) {
    dir.write("pictures.lst", "");
    for (const char* name : mergertest::required_names) dir.write(std::string(name) + ".pcx", "picture " + std::string(name));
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

}  // namespace reltest
