// The formats a file's first bytes show, and the TGA files they never take
// for another format.
#include <gtest/gtest.h>

#include <string>

#include "signature.h"
#include "tga.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;

bytes of(const std::string& text) { return bytes(text.begin(), text.end()); }

TEST(picture_format_of, names_the_formats_by_their_first_bytes) {
    EXPECT_STREQ(picture_format_of(of("\x89PNG\r\n\x1a\n\0\0\0\rIHDR")), "PNG");
    EXPECT_STREQ(picture_format_of(of("\xFF\xD8\xFF\xE0\0\x10JFIF")), "JPEG");
    EXPECT_STREQ(picture_format_of(of("GIF87a\x01\0")), "GIF");
    EXPECT_STREQ(picture_format_of(of("GIF89a")), "GIF");
    EXPECT_STREQ(picture_format_of(of("BM\x36\0\0\0")), "BMP");
    EXPECT_STREQ(picture_format_of(bytes{0x0A, 0x05, 0x01, 0x08}), "PCX");
    EXPECT_EQ(picture_format_of(of("\x89PNG\r\n")), nullptr) << "cut short";
    EXPECT_EQ(picture_format_of(of("GIF90a")), nullptr);
    EXPECT_EQ(picture_format_of(bytes{}), nullptr);
}

// The TGA writer's files, of every form, show no other format.
TEST(picture_format_of, takes_no_tga_file_for_another_format) {
    const std::vector<std::uint16_t> words(6, 0x4D42);
    for (tga_form form : {tga_form::raw16, tga_form::rle16, tga_form::raw24, tga_form::rle24, tga_form::raw32,
                          tga_form::rle32}) {
        for (bool top_first : {true, false})
            EXPECT_EQ(picture_format_of(tga_file(words, 3, 2, form, top_first)), nullptr);
    }
}

}  // namespace
