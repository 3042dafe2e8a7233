// lgr build in one process against the four programs run by hand: on the
// example set and on sets of random pictures with keys of every corner, T0,
// opaque rows, masks, opti rows and a picture listed twice, the package is
// the same byte for byte, plain and dithered, and --steps writes the very
// files the programs write. Then what a one-process build promises beyond
// that: a set that only lgrpack's limit stops is named by lgr check and
// leaves the folder as it was, and -o puts the package where it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pcx_fixture.h"
#include "test_support.h"
#include "tga_fixture.h"

namespace {

namespace fs = std::filesystem;
using lgrtest::bytes;
using lgrtest::run_program;
using lgrtest::run_result;
using lgrtest::scratch_dir;

std::map<std::string, bytes> files_of(const fs::path& dir) {
    std::map<std::string, bytes> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = lgrtest::read_file(entry.path());
    return files;
}

void copy_folder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), to / entry.path().filename());
}

// A set of pictures drawn at random from the seed: the 25 required ones
// (some large), then rows of every kind, in TGA files of every form.
void random_set(const fs::path& dir, unsigned seed) {
    std::mt19937 random(seed);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const mergertest::tga_form forms[] = {{}, {10, 16}, {2, 24, false}, {10, 24}, {2, 32}, {10, 32, false}, {2, 15}};
    const auto write_picture = [&](const std::string& name, int width, int height) {
        const mergertest::tga_form& form = forms[below(7)];
        const bool attribute = (form.depth == 16 || form.depth == 15) && below(2) == 0;
        lgrtest::write_file(dir / (name + ".tga"),
                            mergertest::encode_tga(mergertest::pattern(width, height, random(), attribute), form));
    };
    fs::create_directories(dir);
    for (const char* name : mergertest::required_names) write_picture(name, 1 + below(90), 1 + below(60));
    const char* keys[] = {"TL", "TR", "BL", "BR", "T0"};
    std::string list;
    for (int r = 0; r < 9; ++r) {
        const std::string name = "P" + std::to_string(r);
        const int kind = below(6);
        if (kind == 0) {
            list += name + " text " + std::to_string(below(1000)) + " U NO\n";
        } else if (kind == 1) {
            list += name + " opti\n";
        } else if (kind == 2) {
            const int w = 1 + below(40), h = 1 + below(30);
            bytes pixels(static_cast<std::size_t>(w) * h);
            for (unsigned char& pixel : pixels) pixel = static_cast<unsigned char>(random());
            lgrtest::write_file(dir / (name + ".pcx"), pcxtest::pcx_picture(w, h, pixels, pcxtest::test_palette()));
            list += name + " mask " + keys[below(4)] + "\n";
            continue;
        } else {
            list += name + (below(2) ? " pict " : " text ") + std::to_string(below(1000)) + " G " + keys[below(5)] + "\n";
        }
        write_picture(name, 1 + below(300), 1 + below(200));
    }
    list += "P3 pict 5 S TL\n";  // listed twice, or a row more that names a mask or a missing opti
    if (!fs::exists(dir / "P3.tga") && !fs::exists(dir / "P3.pcx")) write_picture("P3", 7, 5);
    lgrtest::write_file(dir / "pictures.lst", bytes(list.begin(), list.end()));
}

struct identity_case {
    const char* what;
    unsigned seed;  // 0: the example set
    bool dither;
};

void PrintTo(const identity_case& c, std::ostream* out) { *out << c.what; }

class build_identity : public ::testing::TestWithParam<identity_case> {};

TEST_P(build_identity, gives_the_package_and_the_files_of_the_four_programs) {
    const identity_case& c = GetParam();
    scratch_dir dir;
    if (c.seed == 0) {
        ASSERT_EQ(run_program("lgr", dir.path(), {"example", "set"}).status, 0);
    } else {
        random_set(dir / "set", c.seed);
    }
    copy_folder(dir / "set", dir / "by_hand");
    copy_folder(dir / "set", dir / "steps");
    const auto before = files_of(dir / "set");

    std::vector<std::string> build = {"build"};
    if (c.dither) build.push_back("--dither");
    build.push_back("set");
    const run_result built = run_program("lgr", dir.path(), build);
    ASSERT_EQ(built.status, 0) << built.err;
    auto expected = before;
    expected["NONAME.LGR"] = lgrtest::read_file(dir / "set" / "NONAME.LGR");
    EXPECT_EQ(files_of(dir / "set"), expected) << "the package is all a build writes";

    const fs::path hand = dir / "by_hand";
    ASSERT_EQ(run_program("lgrjoin", hand).status, 0);
    const run_result reduced = run_program("lgr", hand, c.dither ? std::vector<std::string>{"reduce", "--dither"}
                                                                : std::vector<std::string>{"reduce"});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    ASSERT_EQ(run_program("lgrcut", hand).status, 0);
    const run_result packed = run_program("lgrpack", hand);
    ASSERT_EQ(packed.status, 0) << packed.out;
    EXPECT_TRUE(lgrtest::read_file(hand / "NONAME.LGR") == expected["NONAME.LGR"]) << "the packages differ";

    build.back() = "steps";
    build.insert(build.end() - 1, "--steps");
    ASSERT_EQ(run_program("lgr", dir.path(), build).status, 0);
    EXPECT_TRUE(files_of(dir / "steps") == files_of(hand)) << "--steps writes other files than the programs";
}

INSTANTIATE_TEST_SUITE_P(sets, build_identity,
                         ::testing::Values(identity_case{"example", 0, false}, identity_case{"example_dithered", 0, true},
                                           identity_case{"random_1", 1, false}, identity_case{"random_2", 2, true},
                                           identity_case{"random_3", 3, false}, identity_case{"random_4", 4, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A picture whose PCX file would be longer than lgrpack packs (noise of
// every colour): lgr check names it, lgr build writes nothing, and lgrpack
// by hand stops on the very file.
TEST(build, a_set_only_lgrpacks_limit_stops_leaves_the_folder_as_it_was) {
    scratch_dir dir;
    ASSERT_EQ(run_program("lgr", dir.path(), {"example", "set"}).status, 0);
    const fs::path set = dir / "set";
    mergertest::picture noise{1500, 1200, {}};
    std::mt19937 random(7);
    for (int i = 0; i < noise.width * noise.height; ++i) noise.words.push_back(static_cast<std::uint16_t>(random() & 0x7FFF));
    lgrtest::write_file(set / "grass.tga", mergertest::encode_tga(noise));
    const auto before = files_of(set);

    const run_result checked = run_program("lgr", set, {"check"});
    EXPECT_EQ(checked.status, 1);
    const auto found = lgrtest::printed(checked.out);
    ASSERT_EQ(found.size(), 2u) << checked.out;
    EXPECT_TRUE(found[0].starts_with("grass.tga:0: error: its PCX file comes to ")) << found[0];
    EXPECT_TRUE(found[0].ends_with(" bytes, longer than the 2000000 that lgrpack packs: make the picture smaller, or "
                                   "give it larger areas of one colour (line 6 of pictures.lst lists it)"))
        << found[0];
    EXPECT_EQ(found[1], "1 error, 0 warnings: the set cannot be built");

    const run_result built = run_program("lgr", dir.path(), {"build", "set"});
    EXPECT_EQ(built.status, 1);
    EXPECT_EQ(built.out, "");
    EXPECT_EQ(lgrtest::printed(built.err).back(), "lgr: 1 error, 0 warnings: the set cannot be built; nothing was written");
    EXPECT_TRUE(files_of(set) == before) << "the folder changed";

    ASSERT_EQ(run_program("lgrjoin", set).status, 0);
    ASSERT_EQ(run_program("lgr", set, {"reduce"}).status, 0);
    ASSERT_EQ(run_program("lgrcut", set).status, 0);
    EXPECT_EQ(lgrtest::lines(run_program("lgrpack", set).out),
              (std::vector<std::string>{"File is too long (>2000000bytes):", "grass.pcx", "Press a key!"}));
}

// -o FILE: the package there, relative to where lgr runs, and nothing in
// the set's folder.
TEST(build, writes_the_package_where_o_points) {
    scratch_dir dir;
    ASSERT_EQ(run_program("lgr", dir.path(), {"example", "set"}).status, 0);
    ASSERT_EQ(run_program("lgr", dir.path(), {"build", "set"}).status, 0);
    const bytes package = lgrtest::read_file(dir / "set" / "NONAME.LGR");
    fs::remove(dir / "set" / "NONAME.LGR");
    fs::create_directory(dir / "out");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build", "-o", "out/forest.lgr", "set"}, {"build", "--output=out/two.lgr", "set"}}) {
        const run_result built = run_program("lgr", dir.path(), args);
        ASSERT_EQ(built.status, 0) << built.err;
        const std::string target = args[1] == "-o" ? args[2] : args[1].substr(9);
        EXPECT_EQ(lgrtest::printed(built.out).at(0), "package   " + target);
        EXPECT_EQ(lgrtest::read_file(dir / target), package);
    }
    EXPECT_FALSE(fs::exists(dir / "set" / "NONAME.LGR"));
    const run_result missing = run_program("lgr", dir.path(), {"build", "-o"});
    EXPECT_EQ(missing.status, 2);
}

}  // namespace
