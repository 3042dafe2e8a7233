// The strip plan: every picture of the strip in visiting order with its
// place in the stream, made in this process whatever the files hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "piclist.h"
#include "strip_plan.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using lgrtest::scratch_dir;

// The first 16 bytes of a TGA file: all that tgasize reads.
bytes tga_start(unsigned width, unsigned height) {
    bytes start(12, 0);
    start[2] = 2;
    lgrtest::append_le16(start, width);
    lgrtest::append_le16(start, height);
    return start;
}

std::unique_ptr<piclist> list_of(const std::string& text) {
    auto list = std::make_unique<piclist>(piclist::empty);
    list_fault fault;
    EXPECT_EQ(parse_list({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, *list, fault),
              list_status::end);
    return list;
}

// The required pictures i x 1 for i = 1 to 25 (325 pixels), in dir.
void write_required(const scratch_dir& dir, const std::string& sub = "") {
    for (int i = 0; i < required_pictures.count; ++i)
        dir.write(sub + required_pictures.name[i] + ".tga", tga_start(static_cast<unsigned>(i + 1), 1));
}

TEST(strip_plan, pictures_in_visiting_order_end_to_end) {
    scratch_dir dir;
    std::filesystem::create_directory(dir / "set");
    write_required(dir, "set/");
    dir.write("set/sky.tga", tga_start(10, 3));
    dir.write("set/INFO.TGA", tga_start(2, 2));  // found without regard to case
    const auto list = list_of("sky pict 5 G BR\nhole mask\nINFO opti\n");
    strip_plan plan;
    ASSERT_TRUE(plan.make(*list, (dir.path() / "set/").string().c_str()));

    ASSERT_EQ(plan.count(), 27) << "the mask is no part of the strip";
    const planned_picture* p = plan.begin();
    EXPECT_STREQ(p[0].name, "Q1BODY");
    EXPECT_EQ(p[0].type, 0);
    EXPECT_EQ(p[0].transparency, transparency_no);
    EXPECT_EQ(p[24].offset, 300);  // 1 + 2 + ... + 24
    EXPECT_EQ(p[24].pixels(), 25);
    EXPECT_STREQ(p[25].name, "sky");
    EXPECT_EQ(p[25].position, 25);
    EXPECT_EQ(p[25].type, type_pict);
    EXPECT_EQ(p[25].transparency, transparency_br);
    EXPECT_EQ(p[25].offset, 325);
    EXPECT_EQ(p[26].position, 27);
    EXPECT_EQ(p[26].transparency, 0);
    EXPECT_EQ(p[26].offset, 355);
    for (const planned_picture& picture : plan) EXPECT_EQ(picture.size, tga_size_status::ok) << picture.name;
    EXPECT_EQ(plan.total_pixels(), 359);
    EXPECT_EQ(plan.strip_height(), 359 / 2000 + 2);

    char name[picture_file_name_size];
    picture_file_name(p[26], ".pcx", name);
    EXPECT_STREQ(name, "INFO.pcx");
    const stream_position at = stream_position_of(4001, 2000);
    EXPECT_EQ(at.x, 1);
    EXPECT_EQ(at.y, 2);
}

// A header that cannot be read is the picture's status, not the end of the
// plan: the pictures behind it are planned too, the unread one taking no
// pixels. lgr check names them all; the programs stop at the first.
TEST(strip_plan, unreadable_headers_are_statuses) {
    scratch_dir dir;
    write_required(dir);
    dir.write("short.tga", bytes(15, 0));
    dir.write("after.tga", tga_start(4, 4));
    const auto list = list_of("missing text 1 U\nshort pict 1 G\nafter pict 1 G\n");
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    strip_plan plan;
    const bool made = plan.make(*list);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(made);
    ASSERT_EQ(plan.count(), 28);
    const planned_picture* p = plan.begin();
    EXPECT_EQ(p[25].size, tga_size_status::cannot_open);
    EXPECT_EQ(p[26].size, tga_size_status::cut_short);
    EXPECT_EQ(p[26].pixels(), 0);
    EXPECT_EQ(p[27].size, tga_size_status::ok);
    EXPECT_EQ(p[27].offset, 325);
    EXPECT_STREQ(tgasize_text(p[25].size), "Cannot open TGA file!");
    EXPECT_STREQ(tgasize_text(p[26].size), "Could not read from TGA file!");
}

TEST(strip_plan, a_program_stops_with_the_name_of_the_unread_file) {
    scratch_dir dir;
    write_required(dir);
    const auto list = list_of("Gone pict 1 G\n");
    lgrtest::run_result run = lgrtest::run_in_child(dir.path(), [&] {
        strip_plan plan;
        plan.make(*list);
        stop_unsized(plan.begin()[25]);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lgr: Cannot open TGA file! Gone.tga\n");
}

}  // namespace
