// lgr with pictures drawn as PNG files, run as a program: a set made only of
// PNG files in every form builds, and its package holds their colours with
// the transparent pixels exactly on the key entry; the user's files are
// never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "package_fixture.h"
#include "package_reader.h"
#include "pcx.h"
#include "pic8.h"
#include "png.h"
#include "png_fixture.h"
#include "tga.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using lgrtest::bytes;
using lgrtest::run_result;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;

constexpr int NO = 10, T0 = 11, TL = 12, TR = 13, BL = 14, BR = 15;

using lgrtest::printed;

run_result lgr(const fs::path& dir, const list& args) { return lgrtest::run_program("lgr", dir, args); }

// ---- the pictures ------------------------------------------------------------

// 150 colours, each channel a multiple of 8, so that each is a colour of its
// own on the 15-bit scale, and none is black or magenta.
std::array<std::uint8_t, 3> pool_colour(int k) {
    return {static_cast<std::uint8_t>(8 + (k * 40) % 240), static_cast<std::uint8_t>(8 + (k * 88) % 240),
            static_cast<std::uint8_t>(16 + (k / 6) * 8 % 224)};
}

struct form {
    pngfix::colour_type type;
    int depth;
    bool interlaced;
};

// A picture in a form, its pixels chosen from the pool (grey forms: the
// levels of the depth), transparent (alpha 0) where hole(x, y) says so, and
// in the forms without alpha through a tRNS colour that no other pixel has.
pngfix::png_picture picture(const form& f, int w, int h, int seed, bool (*hole)(int, int, int, int)) {
    const bool grey = f.type == pngfix::grey || f.type == pngfix::grey_alpha;
    const int levels = f.depth < 8 ? 1 << f.depth : 32;
    const int colours = f.type == pngfix::indexed ? (1 << f.depth) - 1 : 150;
    bytes rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int k = (x * 7 + y * 13 + seed) % colours;
            std::array<std::uint8_t, 3> c = pool_colour(k + seed % 40);
            if (grey) {
                const int level = 1 + k % (levels - 1);
                const auto v = static_cast<std::uint8_t>(level * 255 / (levels - 1));
                c = {v, v, v};
            }
            const bool clear = hole && hole(x, y, w, h);
            if (clear) c = {0, 0, 0};
            rgba.insert(rgba.end(), {c[0], c[1], c[2], static_cast<std::uint8_t>(clear ? 0 : 255)});
        }
    }
    const bool has_alpha = f.type == pngfix::rgba || f.type == pngfix::grey_alpha || f.type == pngfix::indexed;
    if (hole && !has_alpha) {
        // The tRNS colour: grey 0 or black, which no other pixel has.
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
    pngfix::png_picture p = pngfix::from_rgba(f.type, f.depth, f.interlaced, w, h, rgba);
    if (hole && !has_alpha) p.transparent.assign(static_cast<std::size_t>(pngfix::channels(f.type)), 0);
    return p;
}

bool border(int x, int y, int w, int h) { return x == 0 || y == 0 || x == w - 1 || y == h - 1; }
bool top_left_half(int x, int y, int, int) { return x + y < 3; }
bool checks(int x, int y, int, int) { return (x + y) % 3 == 0; }

// Sets pixel (x, y) of an 8-bit RGBA picture.
void set_rgba8(pngfix::png_picture& p, int x, int y, std::array<std::uint16_t, 4> rgba) {
    std::copy(rgba.begin(), rgba.end(), p.samples.begin() + 4 * (static_cast<std::ptrdiff_t>(y) * p.width + x));
}

struct source {
    std::string name;
    int transparency;  // NO for the pictures every set holds
    pngfix::png_picture png;
    std::string row;   // the line of pictures.lst, empty for a required picture
};

const form forms[] = {
    {pngfix::grey, 1, false},      {pngfix::grey, 2, true},        {pngfix::grey, 4, false},
    {pngfix::grey, 8, true},       {pngfix::grey, 16, false},      {pngfix::grey_alpha, 8, false},
    {pngfix::grey_alpha, 16, true}, {pngfix::rgb, 8, false},        {pngfix::rgb, 16, true},
    {pngfix::rgba, 8, true},       {pngfix::rgba, 16, false},      {pngfix::indexed, 1, false},
    {pngfix::indexed, 2, true},    {pngfix::indexed, 4, false},    {pngfix::indexed, 8, true},
};

// The set: the 25 pictures every set holds in every form in turn (QFLAG with
// transparent pixels, laid over black), and listed pictures keyed by each
// corner and by T0 in forms with alpha, tRNS colours and tRNS palette
// entries, an opaque text and an opti picture.
std::vector<source> png_set() {
    std::vector<source> set;
    for (int i = 0; i < 25; ++i) {
        const form& f = forms[i % 15];
        const bool flag = std::string(lgrfix::required_names[i]) == "QFLAG";
        set.push_back({lgrfix::required_names[i], NO,
                       picture(flag ? form{pngfix::rgba, 8, false} : f, 5 + i % 4, 4 + i % 3, i,
                               flag ? checks : nullptr),
                       ""});
    }
    auto add = [&](const std::string& name, const std::string& rest, int transparency, const form& f, int w, int h,
                   bool (*hole)(int, int, int, int)) {
        const int seed = static_cast<int>(set.size()) * 3;
        set.push_back({name, transparency, picture(f, w, h, seed, hole), name + " " + rest});
    };
    add("KEYTL", "pict 100 G TL", TL, {pngfix::rgba, 8, false}, 9, 7, top_left_half);
    add("KEYTR", "pict 200 S TR", TR, {pngfix::rgba, 16, true}, 8, 6, border);
    add("KEYBL", "text 300 U BL", BL, {pngfix::grey_alpha, 8, true}, 7, 7, border);
    add("KEYBR", "pict 400 G BR", BR, {pngfix::indexed, 8, true}, 10, 5, border);
    add("Keyrgb", "pict 500 G TL", TL, {pngfix::rgb, 8, false}, 6, 6, checks);
    add("KEYGREY", "text 600 S TR", TR, {pngfix::grey, 16, true}, 6, 9, border);
    add("T0RGBA", "pict 700 G T0", T0, {pngfix::rgba, 8, true}, 8, 8, checks);
    add("T0PAL", "text 800 U T0", T0, {pngfix::indexed, 4, false}, 7, 5, border);
    add("GRASS", "text 900 U NO", NO, {pngfix::rgb, 16, false}, 12, 4, nullptr);
    add("INFO", "opti", NO, {pngfix::grey, 4, true}, 5, 5, nullptr);
    // KEYTL has an opaque magenta, so its key is the colour below it; T0RGBA
    // an opaque black, which moves to 0, 0, 8.
    set_rgba8(set[25].png, 5, 3, {255, 0, 255, 255});
    set_rgba8(set[31].png, 4, 2, {0, 0, 0, 255});
    return set;
}

void write_set(const fs::path& dir, const std::vector<source>& set) {
    std::string list_text;
    for (const source& s : set) {
        lgrtest::write_file(dir / (s.name + ".png"), pngfix::png_file(s.png));
        if (!s.row.empty()) list_text += s.row + "\n";
    }
    lgrtest::write_file(dir / "pictures.lst", bytes(list_text.begin(), list_text.end()));
}

// Every file of dir whose name ends in ending, with its bytes.
std::map<std::string, bytes> files_ending(const fs::path& dir, const std::string& ending) {
    std::map<std::string, bytes> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(ending)) files[name] = lgrtest::read_file(entry.path());
    }
    return files;
}

// ---- the package --------------------------------------------------------------

struct entry_picture {
    pic8 pixels;
    unsigned char palette[pcx_palette_size];
};

void decode_entry(const package_entry& entry, entry_picture& out) {
    const std::span<const unsigned char> file(entry.file, static_cast<std::size_t>(entry.length));
    ASSERT_EQ(read_pcx(file, out.pixels), pcx_status::ok) << entry.name;
    ASSERT_EQ(pcx_read_palette(file, out.palette), pcx_status::ok) << entry.name;
}

int key_index(const pic8& p, int transparency) {
    switch (transparency) {
        case T0: return 0;
        case TL: return p.gpixel(0, 0);
        case TR: return p.gpixel(p.xsize() - 1, 0);
        case BL: return p.gpixel(0, p.ysize() - 1);
        case BR: return p.gpixel(p.xsize() - 1, p.ysize() - 1);
        default: return -1;
    }
}

// The package's picture holds the source's colours on the 15-bit scale (a
// 6-bit palette level shifted right by one gives the 5-bit channel back),
// opaque pixels laid over black where the picture is opaque, and where it
// is keyed its transparent pixels exactly on the key entry and no opaque
// pixel there.
void expect_source_colours(const source& s, const entry_picture& got) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(got.pixels.xsize(), s.png.width);
    ASSERT_EQ(got.pixels.ysize(), s.png.height);
    const bytes rgba = pngfix::expected_rgba(s.png);
    const int key = key_index(got.pixels, s.transparency);
    int wrong = 0;
    for (int y = 0; y < s.png.height; ++y) {
        for (int x = 0; x < s.png.width; ++x) {
            const unsigned char* px = &rgba[4 * (static_cast<std::size_t>(y) * s.png.width + x)];
            const int index = got.pixels.gpixel(x, y);
            const bool clear = px[3] < 128;
            if (key >= 0 && clear) {
                wrong += index != key;
                continue;
            }
            if (key >= 0) wrong += index == key;
            int want[3];
            for (int c = 0; c < 3; ++c) want[c] = (key >= 0 ? px[c] : (px[c] * px[3] + 127) / 255) >> 3;
            if (s.transparency == T0 && want[0] == 0 && want[1] == 0 && want[2] == 0) want[2] = 1;
            for (int c = 0; c < 3; ++c) wrong += (got.palette[3 * index + c] >> 1) != want[c];
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(png_build, a_set_of_png_files_in_every_form_gives_their_colours_and_keys) {
    scratch_dir dir;
    const std::vector<source> set = png_set();
    write_set(dir.path(), set);
    const std::map<std::string, bytes> sources = files_ending(dir.path(), ".png");

    run_result r = lgr(dir.path(), {"build", "."});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const list out = printed(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "package   NONAME.LGR");
    EXPECT_EQ(printed(r.err),
              (list{"QFLAG.png:0: warning: 10 pixels are transparent (alpha below half), but QFLAG is opaque (a "
                    "picture every set holds): every pixel is laid over black",
                    "T0RGBA.png:0: warning: 1 opaque pixels have the T0 black (8-bit channels 0 to 7), which is "
                    "transparent in T0RGBA: they become 0, 0, 8"}));

    const bytes package = dir.read("NONAME.LGR");
    package_view view;
    package_fault fault;
    ASSERT_TRUE(read_package(package, view, fault)) << describe(fault);
    std::vector<const source*> packed;
    for (const source& s : set) {
        if (s.name != "INFO") packed.push_back(&s);
    }
    ASSERT_EQ(view.entries.size(), packed.size());
    for (std::size_t e = 0; e < packed.size(); ++e) {
        entry_picture got;
        decode_entry(view.entries[e], got);
        expect_source_colours(*packed[e], got);
    }

    // The pictures were converted in memory: no file but the package.
    EXPECT_EQ(files_ending(dir.path(), ".tga"), (std::map<std::string, bytes>{}));
    EXPECT_FALSE(dir.exists("lgr-made.txt"));
    r = lgr(dir.path(), {"build", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("NONAME.LGR"), package);
    EXPECT_EQ(files_ending(dir.path(), ".png"), sources) << "a source changed";
}

// The 64-bit FNV-1a of bytes, as the record of earlier versions holds it.
std::string fnv1a(const bytes& data) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char byte : data) hash = (hash ^ byte) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The user's files: a NAME.tga beside a NAME.png is read, and never
// touched.
TEST(png_build, never_replaces_a_file_of_the_users) {
    scratch_dir dir;
    const std::vector<source> set = png_set();
    write_set(dir.path(), set);
    // KEYBR.tga of the user's: 4 x 3 pixels keyed by their bottom-right one.
    const std::vector<std::uint16_t> words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x7FFF};
    const bytes users = tga_file(words, 4, 3, tga_form::raw16, true);
    dir.write("KEYBR.tga", users);

    run_result r = lgr(dir.path(), {"build", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    const list warnings = printed(r.err);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "KEYBR.png:0: warning: not read, since KEYBR.tga is there and lgr did not make it: remove "
                        "KEYBR.tga to build from this file (line 4 of pictures.lst lists it)"),
              warnings.end())
        << r.err;
    EXPECT_EQ(dir.read("KEYBR.tga"), users);
    package_view view;
    package_fault fault;
    const bytes package = dir.read("NONAME.LGR");
    ASSERT_TRUE(read_package(package, view, fault));
    int width = 0, height = 0;
    ASSERT_TRUE(pcx_picture_size(view.entries[28], width, height));
    EXPECT_EQ(std::string(view.entries[28].name), "KEYBR.pcx");
    EXPECT_EQ(width * 10 + height, 43);
}

// A folder built by an earlier version holds a NAME.tga made of every
// NAME.png, listed in lgr-made.txt with the fingerprint of its bytes. One
// unchanged since is removed by the next build, with its line, and its PNG
// read; one the user changed since is the user's, kept and read, which the
// build says once.
TEST(png_build, tidies_a_folder_an_earlier_version_built) {
    scratch_dir dir;
    const std::vector<source> set = png_set();
    write_set(dir.path(), set);
    ASSERT_EQ(lgr(dir.path(), {"build", "."}).status, 0);
    const bytes from_png = dir.read("NONAME.LGR");

    // As the earlier version left them: KEYTL.tga and KEYTR.tga made, the
    // first edited since; a record line for a picture no longer listed.
    const std::vector<std::uint16_t> words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const bytes made = tga_file(words, 4, 3, tga_form::rle24, false);
    bytes edited = made;
    edited.back() ^= 8;
    dir.write("KEYTL.tga", edited);
    dir.write("KEYTR.tga", made);
    dir.write("OLD.tga", made);
    dir.write("lgr-made.txt", "# The TGA files lgr build made from PNG files\n"
                              "KEYTL.tga KEYTL.png 0123456789abcdef:" + fnv1a(made) + "\n"
                              "KEYTR.tga KEYTR.png 0123456789abcdef:" + fnv1a(made) + "\n"
                              "OLD.tga OLD.png 0123456789abcdef:" + fnv1a(made) + "\n");
    run_result r = lgr(dir.path(), {"build", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("KEYTL.tga:0: warning: changed after an earlier lgr made it from KEYTL.png: it is yours now "
                         "and is read as it is (lgr build says so this once); remove it to build from KEYTL.png "
                         "(line 1 of pictures.lst lists it)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(std::find(printed(r.out).begin(), printed(r.out).end(),
                        "removed 1 TGA file that an earlier lgr made of PNG pictures, which are read instead"),
              printed(r.out).end())
        << r.out;
    EXPECT_FALSE(dir.exists("KEYTR.tga"));
    EXPECT_EQ(dir.read("KEYTL.tga"), edited);
    EXPECT_EQ(dir.read("OLD.tga"), made) << "a file of no listed picture is left alone";
    const bytes record = dir.read("lgr-made.txt");
    EXPECT_EQ(std::string(record.begin(), record.end()).find("KEYT"), std::string::npos);
    EXPECT_NE(std::string(record.begin(), record.end()).find("OLD.tga OLD.png"), std::string::npos);

    // Said once: the next build takes KEYTL.tga for one the user made.
    r = lgr(dir.path(), {"build", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("changed after an earlier lgr"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("KEYTL.png:0: warning: not read, since KEYTL.tga is there"), std::string::npos) << r.err;

    // Without the edited file the package is the PNG files' again.
    std::filesystem::remove(dir / "KEYTL.tga");
    ASSERT_EQ(lgr(dir.path(), {"build", "."}).status, 0);
    EXPECT_EQ(dir.read("NONAME.LGR"), from_png);
}

TEST(png_build, stops_on_an_opaque_key_corner) {
    scratch_dir dir;
    std::vector<source> set = png_set();
    pngfix::png_picture& keybl = set[27].png;  // grey with alpha, keyed by BL
    keybl.samples[2 * (static_cast<std::size_t>(keybl.width) * (keybl.height - 1)) + 1] = 200;
    write_set(dir.path(), set);
    const run_result r = lgr(dir.path(), {"build", "."});
    EXPECT_EQ(r.status, 1);
    const list err = printed(r.err);
    EXPECT_NE(std::find(err.begin(), err.end(),
                        "KEYBL.png:0: error: its bottom-left corner pixel is not transparent, but BL in pictures.lst "
                        "makes it the key: its transparent corners are TL, TR and BR; give it an alpha below half, "
                        "or name a transparent corner (line 3 of pictures.lst lists it)"),
              err.end())
        << r.err;
    EXPECT_EQ(err.back(), "lgr: 1 error, 2 warnings: the set cannot be built; nothing was written");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("NONAME.LGR"));
    EXPECT_FALSE(dir.exists("KEYBL.tga"));
}

// A mask is packed from its NAME.pcx: a NAME.png alone is named beside the
// missing file, and the build stops before its first step.
TEST(png_build, names_a_mask_drawn_as_png_only) {
    scratch_dir dir;
    write_set(dir.path(), png_set());
    const bytes list_text = dir.read("pictures.lst");
    std::string with_mask(list_text.begin(), list_text.end());
    dir.write("pictures.lst", with_mask + "HOLE mask BL\n");
    dir.write("HOLE.png", dir.read("KEYBL.png"));
    const run_result r = lgr(dir.path(), {"build", "."});
    EXPECT_EQ(r.status, 1);
    const list err = printed(r.err);
    EXPECT_NE(std::find(err.begin(), err.end(),
                        "HOLE.pcx:0: error: missing: put HOLE.pcx in the folder; HOLE.png is not read (line 11 of "
                        "pictures.lst lists it as a mask, whose PCX file is packed as it is)"),
              err.end())
        << r.err;
    EXPECT_EQ(r.out, "");
}

// ---- lgr extract --png ------------------------------------------------------

constexpr const char* python = "/usr/bin/python3";

bool have_pillow() {
    scratch_dir dir;
    return lgrtest::run_command(dir.path(), {python, "-c", "import PIL.Image"}).status == 0;
}

// Pillow's RGBA of every NAME.png named, as NAME.rgba beside it.
void pillow_rgba(const fs::path& dir, const list& names) {
    list words = {python, "-c",
                  "import sys\nfrom PIL import Image\n"
                  "for name in sys.argv[1:]:\n"
                  "    open(name + '.rgba', 'wb').write(Image.open(name + '.png').convert('RGBA').tobytes())\n"};
    words.insert(words.end(), names.begin(), names.end());
    const run_result r = lgrtest::run_command(dir, words);
    ASSERT_EQ(r.status, 0) << r.err;
}

// The RGBA the game shows for an entry: each index as its palette entry's
// colour (a 6-bit level q as q * 255 / 63, rounded), alpha 0 on the key.
bytes shown_rgba(const entry_picture& picture, int key) {
    bytes rgba;
    for (std::int32_t y = 0; y < picture.pixels.ysize(); ++y) {
        for (std::int32_t x = 0; x < picture.pixels.xsize(); ++x) {
            const int index = picture.pixels.gpixel(x, y);
            for (int c = 0; c < 3; ++c)
                rgba.push_back(static_cast<unsigned char>((picture.palette[3 * index + c] * 255 + 31) / 63));
            rgba.push_back(index == key ? 0 : 255);
        }
    }
    return rgba;
}

struct package_pictures {
    bytes bytes_;
    package_view view;
    std::vector<entry_picture> pictures;
};

void read_pictures(const fs::path& file, package_pictures& out) {
    out.bytes_ = lgrtest::read_file(file);
    package_fault fault;
    ASSERT_TRUE(read_package(out.bytes_, out.view, fault)) << describe(fault);
    out.pictures = std::vector<entry_picture>(out.view.entries.size());
    for (std::size_t e = 0; e < out.view.entries.size(); ++e) decode_entry(out.view.entries[e], out.pictures[e]);
}

// Extracted as PNG files, every picture is its colours as the game shows
// them with alpha 0 exactly on its transparent pixels (as Pillow reads the
// files); and the folder extracted builds a package of the same colours and
// the same transparent pixels.
TEST(png_extract, writes_the_pictures_as_the_game_shows_them_and_they_build_again) {
    if (!have_pillow()) GTEST_SKIP() << "Pillow is not installed for " << python;
    scratch_dir dir;
    std::vector<source> set = png_set();
    set.pop_back();  // INFO: an opti picture is not packed, so not extracted
    write_set(dir.path(), set);
    ASSERT_EQ(lgr(dir.path(), {"build", "."}).status, 0);
    package_pictures built;
    read_pictures(dir / "NONAME.LGR", built);

    const run_result r = lgr(dir.path(), {"extract", "--png", "NONAME.LGR", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(printed(r.out), list{"NONAME.LGR: 34 picture files, 34 PNG pictures and pictures.lst written to out"});
    EXPECT_EQ(r.err, "");
    list names;
    for (const source& s : set) names.push_back(s.name);
    pillow_rgba(dir / "out", names);
    for (std::size_t e = 0; e < set.size(); ++e) {
        SCOPED_TRACE(set[e].name);
        const int key = key_index(built.pictures[e].pixels, set[e].transparency);
        EXPECT_EQ(dir.read("out/" + set[e].name + ".rgba"), shown_rgba(built.pictures[e], key));
    }

    const run_result again = lgr(dir / "out", {"build", "."});
    ASSERT_EQ(again.status, 0) << again.err;
    package_pictures rebuilt;
    read_pictures(dir / "out" / "NONAME.LGR", rebuilt);
    ASSERT_EQ(rebuilt.pictures.size(), built.pictures.size());
    for (std::size_t e = 0; e < set.size(); ++e) {
        SCOPED_TRACE(set[e].name);
        const int key = key_index(built.pictures[e].pixels, set[e].transparency);
        const int rebuilt_key = key_index(rebuilt.pictures[e].pixels, set[e].transparency);
        bytes shown = shown_rgba(rebuilt.pictures[e], rebuilt_key);
        EXPECT_EQ(shown, shown_rgba(built.pictures[e], key));
    }
}

// An opti picture is never packed: extract names it, and the folder builds
// once it is put back.
TEST(png_extract, names_the_opti_pictures_the_folder_needs_back) {
    scratch_dir dir;
    ASSERT_EQ(lgr(dir.path(), {"example", "set"}).status, 0);
    ASSERT_EQ(lgr(dir.path(), {"build", "set"}).status, 0);
    const run_result r = lgr(dir.path(), {"extract", "--png", "set/NONAME.LGR", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(printed(r.err), list{"lgr: warning: options is an opti row, whose picture no package holds: put "
                                   "options.tga or options.png into out, or remove the row, before lgr build"});
    EXPECT_EQ(lgr(dir / "out", {"build", "."}).status, 1);
    std::filesystem::copy_file(dir / "set" / "options.tga", dir / "out" / "options.tga");
    const run_result again = lgr(dir / "out", {"build", "."});
    EXPECT_EQ(again.status, 0) << again.err;
}

// Entries that are no PCX pictures (a mask's file may be anything) are
// named, and the rest written.
TEST(png_extract, names_the_entries_that_are_no_pcx_pictures) {
    lgrfix::package p = lgrfix::packed({{"SKY", 100, 500, 1, TL}});
    p.entries[0].file = lgrfix::pcx_file(0, 0, 3, 2);
    scratch_dir dir;
    dir.write("NONAME.LGR", lgrfix::package_bytes(p));
    const run_result r = lgr(dir.path(), {"extract", "--png", "NONAME.LGR", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(printed(r.out), list{"NONAME.LGR: 26 picture files, 1 PNG pictures and pictures.lst written to out"});
    const list warnings = printed(r.err);
    ASSERT_EQ(warnings.size(), 25u);
    EXPECT_EQ(warnings[0], "lgr: warning: Q2BODY.pcx: shorter than a PCX header; no Q2BODY.png is written");
    EXPECT_EQ(warnings[24], "lgr: warning: SKY.pcx: shorter than a PCX header; no SKY.png is written");
    EXPECT_TRUE(dir.exists("out/Q1BODY.png"));
    EXPECT_FALSE(dir.exists("out/SKY.png"));
}

// A name with a byte outside ASCII (a Latin-1 letter, which the programs
// take as any other) names its PNG file with the very same bytes as its PCX
// file, also where a file of that name is in the way.
TEST(png_extract, names_a_png_file_byte_for_byte_as_its_pcx_file) {
    if (lgrtest::programs_run_through_launcher())
        GTEST_SKIP() << "wine takes a file name's bytes as UTF-8, which a Latin-1 letter is not";
    const std::string name = "tr\xE9" "e1";
    lgrfix::package p = lgrfix::packed({{name, 100, 500, 1, TL}});
    p.entries.back().file = lgrfix::pcx_file(0, 0, 3, 2);
    scratch_dir dir;
    dir.write("NONAME.LGR", lgrfix::package_bytes(p));
    std::filesystem::create_directory(dir / "out");
    dir.write("out/" + name + ".png", std::string("drawn by hand"));
    const run_result refused = lgr(dir.path(), {"extract", "--png", "NONAME.LGR", "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(dir.exists("out/" + name + ".pcx"));

    const run_result r = lgr(dir.path(), {"extract", "--png", "--force", "NONAME.LGR", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("out/" + name + ".pcx"));
    const bytes png = dir.read("out/" + name + ".png");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

// ---- lgr show ------------------------------------------------------------------

bytes from_base64(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    bytes out;
    unsigned group = 0;
    int bits = 0;
    for (char c : text) {
        const std::size_t d = digits.find(c);
        if (d == std::string::npos) continue;  // '=' and anything else
        group = group << 6 | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(group >> bits));
        }
    }
    return out;
}

// The pictures a page embeds at 1x: the entry number and the PNG file.
std::vector<std::pair<int, bytes>> embedded_pictures(const std::string& page) {
    std::vector<std::pair<int, bytes>> found;
    const std::string entry_mark = "data-entry=\"", source_mark = "src=\"data:image/png;base64,";
    for (std::size_t at = page.find(entry_mark); at != std::string::npos; at = page.find(entry_mark, at + 1)) {
        const int entry = std::stoi(page.substr(at + entry_mark.size()));
        const std::size_t source = page.find(source_mark, at) + source_mark.size();
        found.emplace_back(entry, from_base64(page.substr(source, page.find('"', source) - source)));
    }
    return found;
}

struct shown_package {
    scratch_dir dir;
    std::vector<source> set = png_set();
    package_pictures pictures;
    std::string page;

    shown_package() {
        write_set(dir.path(), set);
        set.pop_back();  // INFO, an opti picture, is not packed
        EXPECT_EQ(lgr(dir.path(), {"build", "."}).status, 0);
        read_pictures(dir / "NONAME.LGR", pictures);
        const run_result r = lgr(dir.path(), {"show", "NONAME.LGR"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(printed(r.out), list{"NONAME.LGR: 34 entries shown in NONAME.html"});
        const bytes html = dir.read("NONAME.html");
        page.assign(html.begin(), html.end());
    }
};

// Every entry's picture is in the page, and decodes to the package's pixels
// as the game shows them, alpha 0 on the transparent ones; the page names
// nothing outside itself.
TEST(png_show, embeds_every_picture_as_the_package_holds_it) {
    const shown_package shown;
    const auto embedded = embedded_pictures(shown.page);
    ASSERT_EQ(embedded.size(), shown.set.size());
    for (std::size_t e = 0; e < embedded.size(); ++e) {
        SCOPED_TRACE(shown.set[e].name);
        EXPECT_EQ(embedded[e].first, static_cast<int>(e) + 1);
        png_rgba decoded;
        ASSERT_EQ(png_decode(embedded[e].second, decoded, 1 << 20), png_status::ok);
        const entry_picture& picture = shown.pictures.pictures[e];
        const bytes pixels(decoded.pixels.get(), decoded.pixels.get() + 4 * decoded.width * decoded.height);
        EXPECT_EQ(pixels, shown_rgba(picture, key_index(picture.pixels, shown.set[e].transparency)));
    }
    for (const char* outside : {"http:", "https:", "url(", "<script", "<link", "@import"})
        EXPECT_EQ(shown.page.find(outside), std::string::npos) << outside;
    std::size_t sources = 0;
    for (std::size_t at = shown.page.find("src=\""); at != std::string::npos; at = shown.page.find("src=\"", at + 1)) {
        EXPECT_EQ(shown.page.compare(at, 10, "src=\"data:"), 0);
        ++sources;
    }
    EXPECT_GE(sources, embedded.size());
}

// A real browser opens the page from the file and shows every palette
// entry's colour (the screenshot holds each of them).
TEST(png_show, a_browser_shows_every_palette_colour) {
    const char* const chromium = "/usr/bin/chromium";
    if (!fs::exists(chromium)) GTEST_SKIP() << "no browser to look with: " << chromium << " is not installed";
    const shown_package shown;
    const fs::path profile = shown.dir / "profile";
    fs::create_directory(profile);
    const run_result r = lgrtest::run_command(
        shown.dir.path(),
        {chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--force-color-profile=srgb", "--hide-scrollbars", "--user-data-dir=" + profile.string(),
         "--screenshot=" + (shown.dir / "shot.png").string(), "--window-size=1100,2000",
         "file://" + (shown.dir / "NONAME.html").string()});
    ASSERT_TRUE(shown.dir.exists("shot.png")) << r.out << r.err;
    png_rgba shot;
    ASSERT_EQ(png_decode(shown.dir.read("shot.png"), shot, std::int64_t{1} << 24), png_status::ok);
    std::vector<bool> seen(1 << 24);
    for (std::int32_t y = 0; y < shot.height; ++y) {
        for (std::int32_t x = 0; x < shot.width; ++x) {
            const unsigned char* px = shot.pixel(x, y);
            seen[static_cast<std::size_t>(px[0] << 16 | px[1] << 8 | px[2])] = true;
        }
    }
    const unsigned char* palette = shown.pictures.pictures[0].palette;
    int missing = 0;
    for (int i = 0; i < 256; ++i) {
        int colour = 0;
        for (int c = 0; c < 3; ++c) colour = colour << 8 | (palette[3 * i + c] * 255 + 31) / 63;
        if (!seen[static_cast<std::size_t>(colour)]) {
            ++missing;
            ADD_FAILURE() << "entry " << i << " is not shown";
        }
    }
    EXPECT_EQ(missing, 0);
}

TEST(png_show, never_writes_the_page_over_the_package) {
    scratch_dir dir;
    const bytes package = lgrfix::package_bytes(lgrfix::packed({}));
    dir.write("NONAME.LGR", package);
    const run_result r = lgr(dir.path(), {"show", "NONAME.LGR", "./NONAME.LGR"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(printed(r.err),
              list{"lgr: ./NONAME.LGR is the package itself; name another file for the page"});
    EXPECT_EQ(dir.read("NONAME.LGR"), package);
}

}  // namespace
