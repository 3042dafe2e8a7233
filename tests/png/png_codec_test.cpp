// The PNG decoder on files of every form, made by the tests' own writer and
// read by Pillow too; its refusals; the two encoders read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "png.h"
#include "png_fixture.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using pngfix::colour_type;

constexpr std::int64_t no_limit = std::int64_t{1} << 40;
constexpr int width = 13;  // odd sizes leave the interlaced passes partial
constexpr int height = 11;

// A picture every form holds with the given levels: each channel a multiple
// of 255 / (levels - 1), grey where grey is asked for, and alpha 0 (or the
// tRNS colour) in a few places.
bytes test_rgba(int levels, bool grey, bool alpha) {
    bytes rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int step = 255 / (levels - 1);
            const int r = (x * 3 + y) % levels * step;
            const int g = grey ? r : (x + y * 5) % levels * step;
            const int b = grey ? r : (x * y + 1) % levels * step;
            const int a = !alpha ? 255 : (x + y) % 4 == 0 ? 0 : (x + y) % 4 == 1 ? 127 : (x + y) % 4 == 2 ? 128 : 255;
            rgba.insert(rgba.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                     static_cast<unsigned char>(b), static_cast<unsigned char>(a)});
        }
    }
    return rgba;
}

struct form_case {
    const char* name;
    colour_type type;
    int depth;
    bool tRNS;  // grey and RGB: a transparent colour; indexed: entries with alpha
};

void PrintTo(const form_case& c, std::ostream* out) { *out << c.name; }

// Palette pictures: up to 2^depth entries of unrelated colours, the first
// ones transparent (0), below half (127) and at half (128) with tRNS.
pngfix::png_picture palette_picture(const form_case& c, bool interlaced) {
    pngfix::png_picture p;
    p.type = pngfix::indexed;
    p.depth = c.depth;
    p.interlaced = interlaced;
    p.width = width;
    p.height = height;
    const int entries = std::min(1 << c.depth, 40);
    for (int i = 0; i < entries; ++i)
        p.palette.push_back({static_cast<std::uint8_t>(i * 97), static_cast<std::uint8_t>(255 - i * 13),
                             static_cast<std::uint8_t>(i * i)});
    if (c.tRNS) p.palette_alpha = {0, 127, 128};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) p.samples.push_back(static_cast<std::uint16_t>((x * 3 + y * 7) % entries));
    }
    return p;
}

pngfix::png_picture picture_of(const form_case& c, bool interlaced) {
    if (c.type == pngfix::indexed) return palette_picture(c, interlaced);
    const bool grey = c.type == pngfix::grey || c.type == pngfix::grey_alpha;
    const bool alpha = c.type == pngfix::grey_alpha || c.type == pngfix::rgba;
    const int levels = c.depth < 8 ? 1 << c.depth : 6;
    pngfix::png_picture p =
        pngfix::from_rgba(c.type, c.depth, interlaced, width, height, test_rgba(levels, grey, alpha));
    if (c.tRNS)
        p.transparent = std::vector<std::uint16_t>(p.samples.begin(), p.samples.begin() + pngfix::channels(c.type));
    return p;
}

const form_case forms[] = {
    {"grey_1", pngfix::grey, 1, false},          {"grey_2", pngfix::grey, 2, false},
    {"grey_4", pngfix::grey, 4, false},          {"grey_8", pngfix::grey, 8, false},
    {"grey_16", pngfix::grey, 16, false},        {"grey_8_tRNS", pngfix::grey, 8, true},
    {"grey_16_tRNS", pngfix::grey, 16, true},    {"grey_alpha_8", pngfix::grey_alpha, 8, false},
    {"grey_alpha_16", pngfix::grey_alpha, 16, false}, {"rgb_8", pngfix::rgb, 8, false},
    {"rgb_16", pngfix::rgb, 16, false},          {"rgb_8_tRNS", pngfix::rgb, 8, true},
    {"rgb_16_tRNS", pngfix::rgb, 16, true},      {"rgba_8", pngfix::rgba, 8, false},
    {"rgba_16", pngfix::rgba, 16, false},        {"palette_1", pngfix::indexed, 1, false},
    {"palette_2_tRNS", pngfix::indexed, 2, true}, {"palette_4", pngfix::indexed, 4, false},
    {"palette_8_tRNS", pngfix::indexed, 8, true},
};

bytes pixels_of(const png_rgba& picture) {
    return bytes(picture.pixels.get(), picture.pixels.get() + 4 * std::size_t{1} * picture.width * picture.height);
}

class png_form : public ::testing::TestWithParam<form_case> {};

TEST_P(png_form, decodes_plain_and_interlaced) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const pngfix::png_picture p = picture_of(GetParam(), interlaced);
        const bytes file = pngfix::png_file(p);
        png_rgba decoded;
        ASSERT_EQ(png_decode(file, decoded, no_limit), png_status::ok);
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        EXPECT_EQ(pixels_of(decoded), pngfix::expected_rgba(p));
        std::int32_t w = 0, h = 0;
        EXPECT_TRUE(png_size(file, w, h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
}

INSTANTIATE_TEST_SUITE_P(png, png_form, ::testing::ValuesIn(forms),
                         [](const auto& info) { return std::string(info.param.name); });

// The files of the tests' writer, and what the decoder must make of them,
// agree with Pillow: each form, plain and interlaced, as RGBA (16-bit grey,
// which Pillow keeps as 16-bit numbers, by its high byte).
TEST(png_fixture, pillow_reads_every_form_as_expected) {
    const char* const python = "/usr/bin/python3";
    lgrtest::scratch_dir dir;
    if (lgrtest::run_command(dir.path(), {python, "-c", "import PIL.Image"}).status != 0)
        GTEST_SKIP() << "Pillow is not installed for " << python;
    std::vector<std::string> names;
    for (const form_case& c : forms) {
        for (bool interlaced : {false, true}) {
            const std::string name = std::string(c.name) + (interlaced ? "_i" : "");
            const pngfix::png_picture p = picture_of(c, interlaced);
            dir.write(name + ".png", pngfix::png_file(p));
            dir.write(name + ".want", pngfix::expected_rgba(p));
            names.push_back(name);
        }
    }
    const char* script =
        "import sys\nfrom PIL import Image\n"
        "for name in sys.argv[1:]:\n"
        "    im = Image.open(name + '.png')\n"
        "    if im.mode in ('I', 'I;16', 'I;16B'):\n"
        "        t = im.info.get('transparency')\n"
        "        a = [0 if v == t else 255 for v in im.getdata()]\n"
        "        g = Image.frombytes('L', im.size, bytes(v >> 8 for v in im.getdata()))\n"
        "        im = Image.merge('RGBA', (g, g, g, Image.frombytes('L', im.size, bytes(a))))\n"
        "    open(name + '.got', 'wb').write(im.convert('RGBA').tobytes())\n";
    std::vector<std::string> words = {python, "-c", script};
    words.insert(words.end(), names.begin(), names.end());
    const lgrtest::run_result r = lgrtest::run_command(dir.path(), words);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& name : names) EXPECT_EQ(dir.read(name + ".got"), dir.read(name + ".want")) << name;
}

struct refusal_case {
    const char* name;
    bytes file;
    std::int64_t limit;
    png_status status;
};

void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.name; }

bytes small_png() { return pngfix::png_file(picture_of(forms[9], false)); }

bytes cut(bytes file, std::size_t keep) {
    file.resize(keep);
    return file;
}

// A file whose IHDR says another width (the checksum is not tested).
bytes with_width(std::uint32_t w) {
    bytes file = small_png();
    for (int i = 0; i < 4; ++i) file[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    return file;
}

// A file whose IDAT chunk claims length bytes of data, while the file ends
// after a few of them.
bytes chunk_claiming(std::uint32_t length) {
    bytes file = small_png();
    const std::size_t idat = 8 + 25;  // behind the signature and IHDR
    for (int i = 0; i < 4; ++i) file[idat + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    return file;
}

// A file of 1 x 1 pixels whose compressed data inflates to the rows of
// 256 x 256 pixels: a small file that could take gigabytes, were there more.
bytes inflating_past_its_pixels() {
    const std::vector<unsigned char> rgba(4u * 256 * 256, 0);
    std::vector<unsigned char> file;
    memory_sink out(file);
    png_encode_rgba(out, 256, 256, rgba.data());
    const unsigned char one[4] = {0, 0, 0, 1};  // big-endian
    std::memcpy(file.data() + 16, one, sizeof one);  // IHDR's width
    std::memcpy(file.data() + 20, one, sizeof one);  // and height
    return file;
}

class png_refusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(png_refusal, says_why_and_leaves_the_picture_empty) {
    png_rgba picture;
    const char* reason = nullptr;
    EXPECT_EQ(png_decode(GetParam().file, picture, GetParam().limit, &reason), GetParam().status);
    EXPECT_NE(reason, nullptr);
    EXPECT_EQ(picture.pixels, nullptr);
    EXPECT_EQ(picture.width, 0);
}

INSTANTIATE_TEST_SUITE_P(
    png, png_refusal,
    ::testing::Values(refusal_case{"empty", {}, no_limit, png_status::not_png},
                      refusal_case{"gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, no_limit, png_status::not_png},
                      refusal_case{"signature_only", cut(small_png(), 8), no_limit, png_status::damaged},
                      refusal_case{"cut_in_the_pixels", cut(small_png(), 60), no_limit, png_status::damaged},
                      refusal_case{"chunk_longer_than_the_file", chunk_claiming(0x7FFFFFF0), no_limit,
                                   png_status::damaged},
                      refusal_case{"more_pixels_than_allowed", small_png(), width * height - 1,
                                   png_status::too_large},
                      refusal_case{"wider_than_65535", with_width(65536), no_limit, png_status::too_large},
                      refusal_case{"width_0", with_width(0), no_limit, png_status::damaged},
                      refusal_case{"inflates_past_its_pixels", inflating_past_its_pixels(), no_limit,
                                   png_status::damaged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(png_encode, rgba_reads_back_the_same) {
    const bytes rgba = test_rgba(6, false, true);
    bytes file;
    memory_sink out(file);
    ASSERT_TRUE(png_encode_rgba(out, width, height, rgba.data()));
    png_rgba decoded;
    ASSERT_EQ(png_decode(file, decoded, no_limit), png_status::ok);
    EXPECT_EQ(pixels_of(decoded), rgba);
}

// Palette colours: each index reads back as its entry's colour and alpha;
// entries behind the last one that is not opaque need no alpha.
TEST(png_encode, indexed_reads_back_as_the_palette_colours) {
    png_palette palette;
    palette.count = 200;
    for (int i = 0; i < 200; ++i) {
        palette.rgb[3 * i] = static_cast<unsigned char>(i);
        palette.rgb[3 * i + 1] = static_cast<unsigned char>(255 - i);
        palette.rgb[3 * i + 2] = static_cast<unsigned char>(i * 7);
        palette.alpha[i] = i == 3 ? 0 : 255;
    }
    bytes indices;
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<unsigned char>(i * 37 % 200));
    bytes file;
    memory_sink out(file);
    ASSERT_TRUE(png_encode_indexed(out, width, height, indices.data(), palette));
    EXPECT_EQ(file[25], 3) << "colour type 3";
    png_rgba decoded;
    ASSERT_EQ(png_decode(file, decoded, no_limit), png_status::ok);
    bytes expected;
    for (unsigned char i : indices)
        expected.insert(expected.end(), {palette.rgb[3 * i], palette.rgb[3 * i + 1], palette.rgb[3 * i + 2],
                                         palette.alpha[i]});
    EXPECT_EQ(pixels_of(decoded), expected);
}

TEST(png_encode, refuses_a_picture_without_pixels) {
    bytes file;
    memory_sink out(file);
    const unsigned char pixel[4] = {};
    EXPECT_FALSE(png_encode_rgba(out, 0, 1, pixel));
    EXPECT_FALSE(png_encode_indexed(out, 1, 0, pixel, png_palette{}));
    EXPECT_TRUE(file.empty());
}

}  // namespace
