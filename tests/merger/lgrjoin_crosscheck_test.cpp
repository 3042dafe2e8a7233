// lgrjoin against independent TGA writers and readers: ImageMagick and
// Pillow write the pictures that lgrjoin loads, and decode the strip that it
// writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "test_support.h"
#include "tga_fixture.h"

namespace {

using namespace mergertest;
using lgrtest::lines;
using lgrtest::run_result;

// Fixed absolute paths, because run_tool hands the first word to execv, which does not search
// PATH. The have_ checks below test these same paths, so a tool installed elsewhere makes the
// tests skip.
const char* const convert = "/usr/bin/convert";
const char* const python = "/usr/bin/python3";

// Raw RGBA bytes (row by row, top row first) to a TGA file:
// source width height mode out run_length top_first image_id
const char* const pillow_write = R"(
import sys
from PIL import Image
source, width, height, mode, out, run_length, top_first, image_id = sys.argv[1:9]
picture = Image.frombytes('RGBA', (int(width), int(height)), open(source, 'rb').read()).convert(mode)
options = {}
if run_length == '1': options['compression'] = 'tga_rle'
if top_first == '1': options['orientation'] = 1
if image_id: options['id_section'] = image_id.encode()
picture.save(out, **options)
)";

// A picture file to 8-bit RGB, top row first: source out
const char* const pillow_decode = R"(
import sys
from PIL import Image
open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())
)";

// The words are taken by value so that data() yields the mutable char pointers execv wants, and
// the null pointer ends argv. The lambda runs in the child: if execv returns, _exit(127) ends the
// child at once rather than letting it go back into the test, so a tool that cannot start shows as
// a nonzero status.
run_result run_tool(const scratch_dir& dir, std::vector<std::string> words) {
    return lgrtest::run_in_child(dir.path(), [&] {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    });
}

bool have_convert() { return access(convert, X_OK) == 0; }

bool have_pillow() {
    // Worked out once per test process, on the first call. Python must be executable and importing
    // PIL.Image must exit with status 0, so a Python without Pillow counts as absent.
    static const bool found = [] {
        scratch_dir dir;
        return access(python, X_OK) == 0 && run_tool(dir, {python, "-c", "import PIL.Image"}).status == 0;
    }();
    return found;
}

// GTEST_SKIP returns from the enclosing function, so these macros end a test only when used
// directly in a TEST body, as below.
#define NEED_CONVERT() \
    if (!have_convert()) GTEST_SKIP() << "ImageMagick is not installed (" << convert << ")"
#define NEED_PILLOW() \
    if (!have_pillow()) GTEST_SKIP() << "Pillow is not installed for " << python

constexpr int width = 37;  // odd, so rows carry the extra pixel in memory
constexpr int height = 11;

// RGBA bytes with flat stretches (for run packets), every channel value and
// some fully transparent pixels.
bytes source_rgba() {
    bytes out;
    // A linear congruential step with a fixed seed, so every run and every test builds the same
    // picture.
    std::uint32_t state = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Four-column groups where (x / 4 + y) % 3 == 0 take one colour per row, 17 * y + 40 *
            // c in each channel. In row 0, columns 0 to 3 and 12 to 15 are flat, which gives
            // run-length writers their runs.
            const bool flat = (x / 4 + y) % 3 == 0;
            for (int c = 0; c < 3; ++c) {
                out.push_back(static_cast<unsigned char>(flat ? 40 * c + 17 * y : state >> (8 + 5 * c)));
            }
            // Alpha is 0 where (3x + y) % 5 == 0, for example at (0, 0), (5, 0) and (1, 2), and
            // 255 elsewhere. 37 × 11 pixels make 1628 bytes in all.
            out.push_back((x * 3 + y) % 5 == 0 ? 0 : 255);
        }
    }
    return out;
}

// The source as a PAM file, which ImageMagick reads with its alpha.
void write_source(const scratch_dir& dir) {
    // The PAM header is text and the pixels follow it directly. The same bytes are also written
    // bare as source.rgba, the form pillow_write reads with frombytes.
    bytes pam;
    lgrtest::append(pam, "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
    const bytes rgba = source_rgba();
    pam.insert(pam.end(), rgba.begin(), rgba.end());
    dir.write("source.pam", pam);
    dir.write("source.rgba", rgba);
}

// Packs each 8-bit triple into a 15-bit word: red in bits 10 to 14, green in 5 to 9 and blue in 0
// to 4, each losing its three low bits. (255, 128, 7) becomes 31 << 10 | 16 << 5 | 0 = 0x7E00. Bit
// 15 is never set, and a trailing partial triple is ignored.
std::vector<std::uint16_t> words_of_rgb(const bytes& rgb) {
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        words.push_back(static_cast<std::uint16_t>((rgb[i] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | rgb[i + 2] >> 3));
    }
    return words;
}

std::vector<std::uint16_t> decode_with_convert(const scratch_dir& dir, const std::string& name) {
    run_result result = run_tool(dir, {convert, name, "-depth", "8", "rgb:decoded.rgb"});
    EXPECT_EQ(result.status, 0) << result.err;
    return words_of_rgb(dir.read("decoded.rgb"));
}

std::vector<std::uint16_t> decode_with_pillow(const scratch_dir& dir, const std::string& name) {
    run_result result = run_tool(dir, {python, "-c", pillow_decode, name, "decoded.rgb"});
    EXPECT_EQ(result.status, 0) << result.err;
    return words_of_rgb(dir.read("decoded.rgb"));
}

// Clears bit 15, which decoder output never carries after words_of_rgb, so stored or expected
// words can be compared with what the tools decode.
std::vector<std::uint16_t> colour_bits(std::vector<std::uint16_t> words) {
    for (std::uint16_t& word : words) word &= 0x7FFF;
    return words;
}

// Runs lgrjoin with Q1BODY.tga as the first picture and returns that
// picture's words as the strip holds them.
std::vector<std::uint16_t> loaded_by_lgrjoin(const scratch_dir& dir) {
    // write_required lays down the full required set, including a Q1BODY.tga of its own. The file
    // under test is therefore read first and written back over it afterwards.
    dir.write("pictures.lst", "");
    const bytes first = dir.read("Q1BODY.tga");
    write_required(dir);
    dir.write("Q1BODY.tga", first);
    run_result result = lgrtest::run_program("lgrjoin", dir.path());
    EXPECT_EQ(result.out, "TMP.TGA is written!");
    const picture strip = read_strip(dir.read("tmp.tga"));
    // A strip too short for the picture yields an empty vector, so the caller's comparison fails
    // instead of this code reading past the end. Otherwise the first width × height words are
    // Q1BODY's.
    if (strip.words.size() < width * height) return {};
    return std::vector<std::uint16_t>(strip.words.begin(), strip.words.begin() + width * height);
}

// The pixel words stored in an uncompressed top-row-first 16-bit file.
std::vector<std::uint16_t> stored_words(const bytes& file) {
    std::vector<std::uint16_t> words;
    // Pixels start after the 18-byte header and the image ID, whose length is byte 0. No colour
    // map is skipped, so the file must have none. Words are little-endian, and reading stops at
    // width × height words or at the file's end.
    const std::size_t start = 18 + file[0];
    for (std::size_t i = start; i + 1 < file.size() && words.size() < width * height; i += 2) {
        words.push_back(static_cast<std::uint16_t>(file[i] | file[i + 1] << 8));
    }
    return words;
}

std::vector<std::string> with_origin(std::vector<std::string> options) {
    // ImageMagick 6 writes rows top first whatever its header says; asking
    // for that origin makes the header say so too.
    options.insert(options.end(), {"-define", "tga:image-origin=TopLeft"});
    return options;
}

// The expected words are ImageMagick's own decoding of each file it wrote. When Pillow is present,
// its decoding must agree too.
TEST(lgrjoin_crosscheck, imagemagick_24_and_32_bit_files) {
    NEED_CONVERT();
    const std::vector<std::vector<std::string>> forms = {
        {"-alpha", "off"}, {"-alpha", "off", "-compress", "RLE"}, {"-alpha", "on"}, {"-alpha", "on", "-compress", "RLE"}};
    for (const auto& form : forms) {
        std::string shown;
        for (const std::string& word : form) shown += word + " ";
        SCOPED_TRACE(shown);
        scratch_dir dir;
        write_source(dir);
        std::vector<std::string> command = {convert, "source.pam"};
        for (const std::string& word : with_origin(form)) command.push_back(word);
        command.push_back("Q1BODY.tga");
        ASSERT_EQ(run_tool(dir, command).status, 0);
        const bytes file = dir.read("Q1BODY.tga");
        // Byte 16 of a TGA header is the pixel depth and byte 2 the image type. The depth is 32
        // only with alpha, and the type is 10 (run-length) only when -compress is given.
        EXPECT_EQ(file[16], form[1] == "on" ? 32 : 24);
        EXPECT_EQ(file[2], form.size() > 2 ? 10 : 2);
        const auto expected = decode_with_convert(dir, "Q1BODY.tga");
        EXPECT_EQ(loaded_by_lgrjoin(dir), expected);
        if (have_pillow()) {
            EXPECT_EQ(decode_with_pillow(dir, "Q1BODY.tga"), expected);
        }
    }
}

// -depth 5 makes ImageMagick store 16-bit words. lgrjoin must keep those words exactly, bit 15
// included, for both the raw file and its run-length twin, so the raw file's stored words are the
// expectation.
TEST(lgrjoin_crosscheck, imagemagick_16_bit_files_keep_their_stored_words) {
    NEED_CONVERT();
    for (const char* alpha : {"off", "on"}) {
        SCOPED_TRACE(std::string("alpha ") + alpha);
        scratch_dir dir;
        write_source(dir);
        ASSERT_EQ(run_tool(dir, {convert, "source.pam", "-alpha", alpha, "-depth", "5", "-define",
                                 "tga:image-origin=TopLeft", "raw.tga"})
                      .status,
                  0);
        ASSERT_EQ(run_tool(dir, {convert, "source.pam", "-alpha", alpha, "-depth", "5", "-compress", "RLE",
                                 "-define", "tga:image-origin=TopLeft", "packed.tga"})
                      .status,
                  0);
        const bytes raw = dir.read("raw.tga");
        ASSERT_EQ(raw[2], 2);
        ASSERT_EQ(raw[16], 16);
        ASSERT_EQ(dir.read("packed.tga")[2], 10);
        const std::vector<std::uint16_t> expected = stored_words(raw);
        // With alpha on, some stored word must have bit 15 set; with alpha off, none may.
        const bool attribute = std::any_of(expected.begin(), expected.end(), [](std::uint16_t w) { return w & 0x8000; });
        EXPECT_EQ(attribute, std::string(alpha) == "on") << "bit 15 carries the alpha";
        for (const char* name : {"raw.tga", "packed.tga"}) {
            SCOPED_TRACE(name);
            std::filesystem::copy_file(dir / name, dir / "Q1BODY.tga", std::filesystem::copy_options::overwrite_existing);
            EXPECT_EQ(loaded_by_lgrjoin(dir), expected);
            if (have_pillow()) {
                EXPECT_EQ(decode_with_pillow(dir, name), colour_bits(expected));
            }
        }
    }
}

TEST(lgrjoin_crosscheck, pillow_files) {
    NEED_PILLOW();
    struct pillow_form {
        const char* mode;
        bool run_length, top_first;
        const char* image_id;
        int depth;
    };
    const pillow_form forms[] = {
        {"RGB", false, false, "", 24},  {"RGB", true, false, "", 24},          {"RGB", false, true, "set 7", 24},
        {"RGB", true, true, "", 24},    {"RGBA", false, false, "", 32},        {"RGBA", true, true, "a picture", 32},
        {"RGBA", true, false, "", 32},
    };
    for (const pillow_form& form : forms) {
        SCOPED_TRACE(std::string(form.mode) + (form.run_length ? " run-length" : " raw") +
                     (form.top_first ? " top first" : " bottom first") + " ID '" + form.image_id + "'");
        scratch_dir dir;
        write_source(dir);
        ASSERT_EQ(run_tool(dir, {python, "-c", pillow_write, "source.rgba", std::to_string(width),
                                 std::to_string(height), form.mode, "Q1BODY.tga", form.run_length ? "1" : "0",
                                 form.top_first ? "1" : "0", form.image_id})
                      .status,
                  0);
        const bytes file = dir.read("Q1BODY.tga");
        // Byte 0 is the image ID length, so this proves the ID really was written.
        EXPECT_EQ(file[0], std::string(form.image_id).size());
        EXPECT_EQ(file[16], form.depth);
        EXPECT_EQ(loaded_by_lgrjoin(dir), decode_with_pillow(dir, "Q1BODY.tga"));
    }
}

// Palette and grey files from either tool, and grey-with-alpha from Pillow, must each stop lgrjoin
// with the unsupported-format report and status 1. A tool that is absent simply adds no writers.
TEST(lgrjoin_crosscheck, colour_mapped_and_grey_files_from_the_tools_are_refused) {
    std::vector<std::vector<std::string>> writers;
    if (have_convert()) {
        writers.push_back({convert, "source.pam", "-type", "Palette", "Q1BODY.tga"});
        writers.push_back({convert, "source.pam", "-alpha", "off", "-colorspace", "gray", "Q1BODY.tga"});
    }
    if (have_pillow()) {
        for (const char* mode : {"P", "L", "LA"}) {
            writers.push_back({python, "-c", pillow_write, "source.rgba", std::to_string(width), std::to_string(height),
                               mode, "Q1BODY.tga", "0", "0", ""});
        }
    }
    if (writers.empty()) GTEST_SKIP() << "neither ImageMagick nor Pillow is installed";
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer[0] + " " + writer[2] + " " + writer[3]);
        scratch_dir dir;
        write_source(dir);
        ASSERT_EQ(run_tool(dir, writer).status, 0);
        const bytes first = dir.read("Q1BODY.tga");
        dir.write("pictures.lst", "");
        write_required(dir);
        dir.write("Q1BODY.tga", first);
        run_result result = lgrtest::run_program("lgrjoin", dir.path());
        EXPECT_EQ(lines(result.out), report({"Not supported tga format!"}));
        EXPECT_EQ(result.status, 1);
    }
}

// The strip must decode, in each tool present, to the colour bits of the strip that expected_strip
// builds from the same entries.
TEST(lgrjoin_crosscheck, the_strip_decodes_to_its_pixels) {
    if (!have_convert() && !have_pillow()) GTEST_SKIP() << "neither ImageMagick nor Pillow is installed";
    scratch_dir dir;
    dir.write("pictures.lst", "");
    // Bit 15 set on some pixels: the decoders must take it for no colour.
    const std::vector<picture> entries = write_required(dir, {pattern(2100, 3, 40, true), pattern(999, 2, 41, true)});
    ASSERT_EQ(lgrtest::run_program("lgrjoin", dir.path()).status, 0);
    const picture expected = read_strip(expected_strip(entries));
    if (have_convert()) {
        EXPECT_EQ(decode_with_convert(dir, "tmp.tga"), colour_bits(expected.words)) << "ImageMagick";
    }
    if (have_pillow()) {
        EXPECT_EQ(decode_with_pillow(dir, "tmp.tga"), colour_bits(expected.words)) << "Pillow";
    }
}

}  // namespace
