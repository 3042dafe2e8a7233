// lgrcut against independent PCX readers and writers: ImageMagick and Pillow
// write the strip, and read every file that lgrcut writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "cut_fixture.h"
#include "pcx_fixture.h"
#include "test_support.h"

namespace {

using cuttest::picture;
using lgrtest::bytes;
using lgrtest::run_result;
using lgrtest::scratch_dir;

// Fixed tool paths. have_imagemagick only checks that convert is executable, and every test here
// skips when either tool is missing.
constexpr const char* convert_tool = "/usr/bin/convert";
constexpr const char* python_tool = "/usr/bin/python3";

run_result run_tool(const scratch_dir& dir, std::vector<std::string> words) {
    return lgrtest::run_command(dir.path(), std::move(words));
}

bool have_imagemagick() { return access(convert_tool, X_OK) == 0; }

// Importing PIL takes a Python start, so the answer is found once per process and kept in the
// static for all later tests.
bool have_pillow() {
    static const bool found = [] {
        scratch_dir dir;
        return run_tool(dir, {python_tool, "-c", "import PIL.Image"}).status == 0;
    }();
    return found;
}

// Pillow writes, for every PCX file named, NAME.idx (the palette index of
// every pixel, row by row) and NAME.pal (768 bytes), and prints its size.
constexpr const char* pillow_decode = R"(
import sys
from PIL import Image
for name in sys.argv[1:]:
    im = Image.open(name)
    if im.mode == "L":
        palette = [i for i in range(256) for _ in range(3)]
    elif im.mode == "P":
        palette = (im.getpalette() + [0] * 768)[:768]
    else:
        sys.exit(name + ": mode " + im.mode)
    print(im.size[0], im.size[1])
    open(name + ".idx", "wb").write(im.tobytes())
    open(name + ".pal", "wb").write(bytes(palette))
)";

// Pillow reduces strip.ppm to 256 colours and writes it as tmp.pcx.
constexpr const char* pillow_reduce = R"(
from PIL import Image
Image.open("strip.ppm").quantize(256).save("tmp.pcx")
)";

struct tool_picture {
    int width = 0, height = 0;
    bytes pixels;  // palette indices (Pillow) or RGB (ImageMagick)
    bytes palette;
};

tool_picture pillow_read(const scratch_dir& dir, const std::string& name) {
    run_result result = run_tool(dir, {python_tool, "-c", pillow_decode, name});
    EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    tool_picture picture;
    std::sscanf(result.out.c_str(), "%d %d", &picture.width, &picture.height);
    picture.pixels = dir.read(name + ".idx");
    picture.palette = dir.read(name + ".pal");
    std::filesystem::remove(dir / (name + ".idx"));
    std::filesystem::remove(dir / (name + ".pal"));
    return picture;
}

// ImageMagick prints the size through -print and writes raw 8-bit RGB, three bytes per pixel and
// no header, to NAME.rgb. That file is removed once it has been read.
tool_picture imagemagick_read(const scratch_dir& dir, const std::string& name) {
    run_result result = run_tool(dir, {convert_tool, name, "-print", "%w %h\n", "-depth", "8", "rgb:" + name + ".rgb"});
    EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    tool_picture picture;
    std::sscanf(result.out.c_str(), "%d %d", &picture.width, &picture.height);
    picture.pixels = dir.read(name + ".rgb");
    std::filesystem::remove(dir / (name + ".rgb"));
    return picture;
}

// This is a macro so that GTEST_SKIP returns from the test body itself; inside a helper function
// it would only return from the helper.
#define REQUIRE_TOOLS()                                                                         \
    do {                                                                                        \
        if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick (" << convert_tool << ") is absent"; \
        if (!have_pillow()) GTEST_SKIP() << "Pillow is absent for " << python_tool;             \
    } while (0)

// The varied required pictures, then the listed rows.
std::vector<picture> write_listed_set(const scratch_dir& dir, const std::string& list_text,
                                      const std::vector<picture>& listed) {
    // The required pictures come first, so the listed pictures are cut after them in list order,
    // which is the order that cut_stream and the tests walk.
    std::vector<picture> cut = cuttest::varied_required();
    cut.insert(cut.end(), listed.begin(), listed.end());
    cuttest::write_set(dir, list_text, cut);
    return cut;
}

// The run must succeed, and its first line must report count files. That count is the 25 required
// pictures plus each listed row that writes a file.
void run_cutter(const scratch_dir& dir, int count) {
    run_result result = lgrtest::run_program("lgrcut", dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    ASSERT_EQ(lgrtest::lines(result.out).at(0), std::to_string(count) + " PCX files are written!");
}

// The pixels of the written files one after the other: the part of the
// strip's stream that the cutter read.
bytes cut_stream(const scratch_dir& dir, const std::vector<picture>& cut, bytes* palette) {
    // Appends each written file's pixels in cut order. The palette is overwritten on every file,
    // so it ends as the last file's palette.
    bytes stream;
    for (const picture& p : cut) {
        pcxtest::decoded_pcx file = pcxtest::decode_pcx(dir.read(p.name + ".pcx"));
        stream.insert(stream.end(), file.pixels.begin(), file.pixels.end());
        *palette = file.palette;
    }
    return stream;
}

// ---------------------------------------------------------------------------
// A strip reduced by a real tool

struct strip_case {
    const char* what;
    bool imagemagick;  // else Pillow reduces the strip
    int width;
};

void PrintTo(const strip_case& c, std::ostream* out) { *out << c.what; }

// A colourful strip (an all-grey one would come out of ImageMagick with 3
// planes): gradients on the left, bands of one colour on the right.
bytes strip_ppm(int width, int height) {
    // A binary PPM: the header "P6 width height 255", then three bytes per pixel, row by row.
    bytes ppm;
    lgrtest::append(ppm, "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n");
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Left half: gradients whose components wrap modulo 256 through the casts. Right half:
            // one colour for each block of 100 columns within a row. For example, x = 1500 and y =
            // 2 give band 15 * 37 + 22 = 577, so the bytes are 65, 195 and 69.
            if (x < width / 2) {
                ppm.insert(ppm.end(), {static_cast<unsigned char>(x * 3 + y * 50), static_cast<unsigned char>((x * 7) ^ y),
                                       static_cast<unsigned char>(x ^ (y * 13))});
            } else {
                const int band = x / 100 * 37 + y * 11;
                ppm.insert(ppm.end(), {static_cast<unsigned char>(band), static_cast<unsigned char>(band * 3),
                                       static_cast<unsigned char>(band * 5)});
            }
        }
    }
    return ppm;
}

class foreign_strip : public ::testing::TestWithParam<strip_case> {};

TEST_P(foreign_strip, is_cut_to_the_indices_and_palette_the_tools_read) {
    REQUIRE_TOOLS();
    const strip_case& c = GetParam();
    const int height = 6;
    scratch_dir dir;
    dir.write("strip.ppm", strip_ppm(c.width, height));
    // Either tool reduces the PPM to a 256-colour PCX named tmp.pcx, the strip that lgrcut reads.
    run_result reduced =
        c.imagemagick ? run_tool(dir, {convert_tool, "strip.ppm", "-colors", "256", "tmp.pcx"})
                      : run_tool(dir, {python_tool, "-c", pillow_reduce});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    // Two independent readings of the same strip: Pillow gives the palette indices and the
    // palette, and ImageMagick gives the colour of each pixel.
    const tool_picture indices = pillow_read(dir, "tmp.pcx");
    const tool_picture colours = imagemagick_read(dir, "tmp.pcx");
    ASSERT_EQ(indices.width, c.width);
    ASSERT_EQ(colours.width, c.width);

    // WIDE, 2500 by 4, is wider than the strip. HOLE is a mask row and writes no file. INFO is an
    // opti row. So 25 + 2 = 27 files are written.
    std::vector<picture> cut = write_listed_set(dir, "WIDE pict 500 G\nHOLE mask\nINFO opti\n", {{"WIDE", 2500, 4}, {"INFO", 7, 3}});
    run_cutter(dir, 27);

    bytes palette;
    const bytes stream = cut_stream(dir, cut, &palette);
    // The cutter reads only a prefix of the strip. Its stream must therefore be no longer than
    // Pillow's index data and must equal the start of it. In the 1999 cases this also shows that
    // any padding at the end of a line is dropped.
    ASSERT_LE(stream.size(), indices.pixels.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), indices.pixels.begin())) << "indices as Pillow reads them";
    bytes expected_palette = indices.palette;
    // The written palette keeps only the upper six bits of each component, so Pillow's palette is
    // compared with its two low bits cleared.
    for (unsigned char& component : expected_palette) component &= 0xFC;
    EXPECT_EQ(palette, expected_palette);
    // Each stream pixel's index, looked up in the written palette, must give ImageMagick's colour
    // at the same position with the same bits cleared. This checks indices and palette together
    // against a second reader.
    for (std::size_t k = 0; k < stream.size(); ++k) {
        for (std::size_t rgb = 0; rgb < 3; ++rgb) {
            ASSERT_EQ(palette[stream[k] * 3u + rgb], colours.pixels[k * 3 + rgb] & 0xFC)
                << "colour of stream pixel " << k << " as ImageMagick reads it";
        }
    }
}

// The two widths run each tool on even and odd line lengths. With 1999, each line's pixel count
// differs from the even line length that Pillow pads to, per the case comment.
INSTANTIATE_TEST_SUITE_P(writers, foreign_strip,
                         ::testing::Values(strip_case{"imagemagick_2000", true, 2000},
                                           strip_case{"imagemagick_1999", true, 1999},  // odd bytes per line
                                           strip_case{"pillow_2000", false, 2000},
                                           strip_case{"pillow_1999", false, 1999}),  // line padded to 2000
                         [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// Written files read by the tools

// Noise, then from position 224 on (where the picture RUNS begins) runs of
// every length, lone pixels on both sides of 64 and 192, and noise again.
bytes designed_stream() {
    // Positions are absolute: the runs start at 224 and take 130 + 64 + 63 + 7 + 2 + 2 = 268
    // pixels, up to 492. The noise then fills the stream to 1500, exactly the 500 by 3 strip. The
    // 130 pixels of 7 cannot fit in one count byte, 63 being the largest count.
    bytes stream;
    // Each noise byte is its position times 131 plus the position divided by 7, modulo 256. It
    // continues from the current size, so a byte depends only on where it lies.
    auto noise = [&](std::size_t until) {
        for (std::size_t i = stream.size(); i < until; ++i) stream.push_back(static_cast<unsigned char>(i * 131 + i / 7));
    };
    noise(224);
    auto run = [&](int count, unsigned char value) { stream.insert(stream.end(), static_cast<std::size_t>(count), value); };
    run(130, 7);
    run(64, 200);
    run(63, 0);
    for (unsigned char lone : {63, 64, 191, 192, 255, 0, 1}) stream.push_back(lone);
    run(2, 5);
    run(2, 250);
    noise(1500);
    return stream;
}

// 25 required pictures plus RUNS, ONE and ODD make 28 files. RUNS, 150 by 3, takes stream
// positions 224 to 673, which covers every designed run and lone pixel.
TEST(written_files, read_in_the_tools_as_cut) {
    REQUIRE_TOOLS();
    scratch_dir dir;
    const bytes stream = designed_stream();
    const bytes palette = pcxtest::test_palette();
    dir.write("tmp.pcx", pcxtest::pcx_picture(500, 3, stream, palette));
    std::vector<picture> cut =
        write_listed_set(dir, "RUNS pict 1 G\nONE text 2 S\nODD opti\n", {{"RUNS", 150, 3}, {"ONE", 1, 9}, {"ODD", 3, 5}});
    run_cutter(dir, 28);

    // at walks the stream as the cutter does: each picture takes the next width * height pixels
    // after the previous one.
    std::size_t at = 0;
    for (const picture& p : cut) {
        SCOPED_TRACE(p.name);
        const std::string name = p.name + ".pcx";
        const std::size_t size = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
        const bytes pixels(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + size));
        at += size;

        const tool_picture indices = pillow_read(dir, name);
        EXPECT_EQ(indices.width, p.width);
        EXPECT_EQ(indices.height, p.height);
        EXPECT_EQ(indices.pixels, pixels);
        // The palette Pillow reads must be the strip's palette with the two low bits of every
        // component cleared.
        for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(indices.palette[i], palette[i] & 0xFC) << "component " << i;

        const tool_picture colours = imagemagick_read(dir, name);
        EXPECT_EQ(colours.width, p.width);
        EXPECT_EQ(colours.height, p.height);
        // ImageMagick yields three bytes per pixel. Each must equal the palette colour of that
        // pixel's index in the stream, with the same bits cleared.
        ASSERT_EQ(colours.pixels.size(), size * 3);
        for (std::size_t k = 0; k < size; ++k) {
            for (std::size_t rgb = 0; rgb < 3; ++rgb)
                ASSERT_EQ(colours.pixels[k * 3 + rgb], palette[pixels[k] * 3u + rgb] & 0xFC) << "pixel " << k;
        }
    }
}

}  // namespace
