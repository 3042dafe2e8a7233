// Pictures drawn as PNG files: what converting gives under each rule, the
// rules of a list, and the record of the TGA files earlier versions made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_fixture.h"
#include "png_source.h"
#include "test_support.h"
#include "text.h"

namespace {

using lgrtest::bytes;
using lgrtest::scratch_dir;

// word(255, 0, 255): 31 << 10 is 0x7C00, plus 31 gives 0x7C1F.
constexpr std::uint16_t magenta = 0x7C1F;

// A picture of RGBA pixels, given a pixel at a time.
struct rgba_picture {
    int width;
    int height;
    bytes pixels;

    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        // Four bytes per pixel, rows of width pixels, indexed in size_t so the product cannot
        // overflow int.
        unsigned char* px = &pixels[4 * (static_cast<std::size_t>(y) * width + x)];
        px[0] = r, px[1] = g, px[2] = b, px[3] = a;
    }
};

// w x h pixels of colour (8 * x, 8 * y, 40), opaque.
rgba_picture gradient(int w, int h) {
    rgba_picture p{w, h, bytes(4 * static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.set(x, y, static_cast<std::uint8_t>(8 * x), static_cast<std::uint8_t>(8 * y), 40, 255);
    return p;
}

bytes png_of(const rgba_picture& p) {
    return pngfix::png_file(pngfix::from_rgba(pngfix::rgba, 8, false, p.width, p.height, p.pixels));
}

// Keeps the top five bits of each channel: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
// word(16, 0, 40) is 2 << 10 | 5.
std::uint16_t word(int r, int g, int b) { return static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3); }

// Converting within limits far above the test pictures.
png_conversion convert_png_in(const bytes& file, const png_rule& rule) {
    // The limits are width, height and total pixels, as the limits test below shows.
    return convert_png(file, rule, picture_limits{1000, 1000, 1000000});
}

png_rule rule_of(std::initializer_list<std::int32_t> transparencies) {
    png_rule rule;
    for (std::int32_t t : transparencies) rule.add(t);
    return rule;
}

TEST(convert_png, keyed_gives_the_transparent_pixels_magenta_and_keeps_the_opaque_ones) {
    // Word i is pixel (i % 4, i / 4), so (3, 2) is word 11 and (1, 1) is word 5.
    rgba_picture p = gradient(4, 3);
    p.set(0, 0, 200, 10, 10, 0);    // transparent, whatever its colour
    p.set(3, 2, 9, 9, 9, 127);      // below half: transparent
    p.set(1, 1, 50, 60, 70, 128);   // half: opaque, its colour kept
    const png_conversion c = convert_png_in(png_of(p), rule_of({transparency_tl, transparency_br}));
    ASSERT_EQ(c.status, conversion_status::ok);
    EXPECT_EQ(c.key, magenta);
    EXPECT_EQ(c.transparent, 2);
    ASSERT_EQ(c.words.size(), 12u);
    EXPECT_EQ(c.words[0], magenta);
    EXPECT_EQ(c.words[11], magenta);
    EXPECT_EQ(c.words[5], word(50, 60, 70));
    // Word 2 is pixel (2, 0), untouched: the gradient gives (16, 0, 40).
    EXPECT_EQ(c.words[2], word(16, 0, 40));
}

// The key is a colour no opaque pixel has on the 15-bit scale: magenta
// taken (by a colour that only rounds to it), the next one down.
TEST(convert_png, the_key_is_a_colour_no_opaque_pixel_has) {
    rgba_picture p = gradient(3, 2);
    p.set(0, 0, 0, 0, 0, 0);
    p.set(1, 0, 255, 0, 255, 255);
    // (250, 7, 249) rounds down to the same word as (255, 0, 255), so magenta is taken.
    p.set(2, 0, 250, 7, 249, 255);
    // With 0x7C1F and 0x7C1E both in use, the first free word counting down is 0x7C1D.
    p.set(0, 1, 255, 0, 247, 255);  // 0x7C1E
    const png_conversion c = convert_png_in(png_of(p), rule_of({transparency_tl}));
    ASSERT_EQ(c.status, conversion_status::ok);
    EXPECT_EQ(c.key, 0x7C1D);
    // The check starts at word 1 because word 0, the transparent pixel, holds the key.
    for (std::size_t i = 1; i < c.words.size(); ++i) EXPECT_NE(c.words[i], c.key);
}

TEST(convert_png, a_named_corner_must_be_transparent) {
    rgba_picture p = gradient(4, 3);
    p.set(0, 0, 0, 0, 0, 0);
    p.set(3, 0, 0, 0, 0, 0);
    const png_conversion c = convert_png_in(png_of(p), rule_of({transparency_tl, transparency_tr, transparency_bl}));
    // Only TL and TR are transparent, so BL is the named corner that fails.
    EXPECT_EQ(c.status, conversion_status::corner_opaque);
    EXPECT_EQ(c.corner, transparency_bl);
    EXPECT_TRUE(c.words.empty());
    EXPECT_EQ(conversion_problem(c, "SKY.png"),
              "SKY.png: its bottom-left corner pixel is not transparent, but BL in pictures.lst makes it the key: "
              "its transparent corners are TL and TR; give it an alpha below half, or name a transparent corner");
    // A plain gradient has no transparent corner, so the message names none.
    const png_conversion none = convert_png_in(png_of(gradient(4, 3)), rule_of({transparency_br}));
    EXPECT_EQ(conversion_problem(none, "SKY.png"),
              "SKY.png: its bottom-right corner pixel is not transparent, but BR in pictures.lst makes it the key: "
              "none of its corners is transparent; give it an alpha below half, or name a transparent corner");
}

TEST(convert_png, t0_makes_the_transparent_pixels_black_and_moves_opaque_black) {
    rgba_picture p = gradient(4, 2);
    p.set(2, 0, 255, 255, 255, 0);
    // (7, 7, 7) keeps none of its top five bits and so maps to word 0, the T0 key.
    p.set(0, 1, 7, 7, 7, 255);  // the T0 black on the 15-bit scale
    const strip_source picture{"SPR", rule_of({transparency_t0}), "", {}};
    const png_conversion c = convert_png_in(png_of(p), picture.rule);
    ASSERT_EQ(c.status, conversion_status::ok);
    EXPECT_EQ(c.key, 0);
    EXPECT_EQ(c.words[2], 0);
    EXPECT_EQ(c.moved_black, 1);
    EXPECT_EQ(c.words[0], word(0, 0, 40));
    // The opaque black is moved to word 1, blue one step up: 0, 0, 8 in 8-bit channels.
    EXPECT_EQ(c.words[4], 1);
    EXPECT_EQ(conversion_warnings(c, picture, "SPR.png"),
              std::vector<std::string>{"SPR.png: 1 opaque pixels have the T0 black (8-bit channels 0 to 7), which "
                                       "is transparent in SPR: they become 0, 0, 8"});
}

TEST(convert_png, opaque_pictures_are_laid_over_black_with_a_warning) {
    rgba_picture p = gradient(2, 2);
    p.set(0, 0, 255, 255, 255, 0);
    // Channels are scaled by alpha / 255 over black: 128 of 128 stays 128, 128 gives about 64, and
    // 64 gives about 32.
    p.set(1, 0, 255, 128, 64, 128);
    p.set(0, 1, 255, 255, 255, 100);
    p.set(1, 1, 248, 248, 248, 255);
    const strip_source picture{"QFLAG", {}, "a picture every set holds", {}};
    const png_conversion c = convert_png_in(png_of(p), picture.rule);
    ASSERT_EQ(c.status, conversion_status::ok);
    EXPECT_EQ(c.key, -1);
    EXPECT_EQ(c.words, (std::vector<std::uint16_t>{0, word(128, 64, 32), word(100, 100, 100), word(248, 248, 248)}));
    EXPECT_EQ(conversion_warnings(c, picture, "QFLAG.png"),
              std::vector<std::string>{"QFLAG.png: 2 pixels are transparent (alpha below half), but QFLAG is opaque "
                                       "(a picture every set holds): every pixel is laid over black"});
}

TEST(convert_png, a_file_the_decoder_refuses_is_named_with_its_reason) {
    bytes file = png_of(gradient(2, 2));
    // Cut to 40 bytes, the file still has its signature, so the decoder's own reason appears.
    file.resize(40);
    const png_conversion c = convert_png_in(file, {});
    EXPECT_EQ(c.status, conversion_status::unreadable);
    // rfind at 0 checks only the message's start; the decoder's reason follows it.
    EXPECT_EQ(conversion_problem(c, "a.png").rfind("a.png: a damaged PNG file (", 0), 0u)
        << conversion_problem(c, "a.png");
    EXPECT_EQ(conversion_problem(convert_png_in(bytes{1, 2, 3}, {}), "b.png"), "b.png: not a PNG file (no PNG signature)");
}

// Every row that names a picture adds to its rule; names that find one file
// are one picture (here: that differ only in case), the required ones
// included; masks have none.
TEST(strip_sources, gather_the_rows_of_each_picture) {
    piclist list(piclist::empty);
    // The 25 required pictures take positions 0 to 24, so SKY is 25, HOLE 26 and sky 27.
    list.add({"SKY", type_pict, 1, 0, transparency_tl});
    list.add({"HOLE", type_mask, 0, 0, transparency_bl});
    list.add({"sky", type_text, 1, 0, transparency_br});
    list.add({"QFLAG", type_text, 1, 0, transparency_t0});
    list.add({"GRASS", type_text, 1, 0, transparency_no});
    list.add({"INFO", type_opti, 0, 0, 0});
    const std::vector<strip_source> sources =
        strip_sources(list, [](const char* name) { return lower_case(name); });
    // The extra sources are SKY, GRASS and INFO; HOLE is a mask and adds none.
    ASSERT_EQ(sources.size(), 25u + 3);
    EXPECT_EQ(sources[0].name, "Q1BODY");
    EXPECT_EQ(sources[0].rule.text(), "NO");
    EXPECT_EQ(sources[0].role, "a picture every set holds");
    // QFLAG matches required picture 20, so its T0 row replaces the required NO.
    EXPECT_EQ(sources[20].name, "QFLAG");
    EXPECT_EQ(sources[20].rule.text(), "T0");
    EXPECT_EQ(sources[25].name, "SKY");
    EXPECT_EQ(sources[25].rule.text(), "TL BR");
    EXPECT_EQ(sources[25].positions, (std::vector<int>{25, 27}));
    EXPECT_EQ(sources[26].rule.text(), "NO");
    EXPECT_EQ(sources[26].role, "NO in pictures.lst");
    EXPECT_EQ(sources[27].role, "an opti row");
}

// A PNG over the limits is refused before its pixels are decoded.
TEST(convert_png, refuses_a_picture_over_the_limits) {
    const bytes file = png_of(gradient(4, 3));
    // Limits equal to the picture's 4 x 3 and 12 pixels still pass; each one-lower limit below
    // refuses it.
    EXPECT_EQ(convert_png(file, {}, picture_limits{4, 3, 12}).status, conversion_status::ok);
    for (const picture_limits limits : {picture_limits{3, 3, 12}, picture_limits{4, 2, 12}, picture_limits{4, 3, 11}}) {
        const png_conversion c = convert_png(file, {}, limits);
        EXPECT_EQ(c.status, conversion_status::unreadable);
        EXPECT_EQ(c.png, png_status::too_large);
    }
}

// A TGA file an earlier lgr made is known by its bytes: the fingerprint of
// the bytes it was made with, in the line of its name.
TEST(made_record, knows_a_made_file_by_its_bytes) {
    made_record record;
    const bytes made = {1, 2, 3};
    // Each pair holds the source fingerprint first, then the made one, as the read-back test
    // shows.
    record.files.push_back({"SKY.tga", "sky.png", {{7, fingerprint(made)}}});
    // The file name matches despite its different case.
    EXPECT_TRUE(made_by_lgr(record, "sky.TGA", made));
    EXPECT_FALSE(made_by_lgr(record, "SKY.tga", bytes{1, 2, 4})) << "changed since";
    EXPECT_FALSE(made_by_lgr(record, "SUN.tga", made)) << "no line";
}

TEST(made_record, reads_back_what_it_wrote_and_leaves_out_other_lines) {
    scratch_dir dir;
    made_record record;
    // The largest 64-bit value and a full 16-digit one check that fingerprints read back whole.
    record.files.push_back({"SKY.tga", "sky.png", {{1, 0xFFFFFFFFFFFFFFFFull}, {0x0123456789ABCDEFull, 2}}});
    record.files.push_back({"#A.tga", "#A.png", {{3, 4}}});
    ASSERT_TRUE(write_made_record(dir.path(), record));
    std::vector<unsigned char> text = dir.read(made_record_name);
    // A lone name, a name with a source, and a name with a source and only one number are all
    // dropped on reading.
    const std::string broken = "NAME.tga\nNAME.tga NAME.png\nNAME.tga NAME.png 12\n";
    text.insert(text.end(), broken.begin(), broken.end());
    dir.write(made_record_name, text);
    const made_record read = read_made_record(dir.path());
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[0].file, "SKY.tga");
    EXPECT_EQ(read.files[0].source, "sky.png");
    ASSERT_EQ(read.files[0].pairs.size(), 2u);
    EXPECT_EQ(read.files[0].pairs[0].made, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(read.files[0].pairs[1].source, 0x0123456789ABCDEFull);
    EXPECT_EQ(read.files[1].file, "#A.tga");
    EXPECT_NE(read.find("sky.TGA"), nullptr);

    // Writing an empty record leaves no record file.
    ASSERT_TRUE(write_made_record(dir.path(), made_record{}));
    EXPECT_FALSE(dir.exists(made_record_name));
}

}  // namespace
