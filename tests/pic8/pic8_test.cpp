// The 8-bit picture: block storage, pixel access, sizes it refuses, and the
// file format chosen by name.
#include <gtest/gtest.h>

#include <cstdio>

#include "pcx_fixture.h"
#include "pic8.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using lgrtest::lines;
using lgrtest::run_in_child;
using lgrtest::scratch_dir;
using list = std::vector<std::string>;

unsigned char pattern(int x, int y) { return static_cast<unsigned char>(x * 7 + y * 13 + 1); }

struct storage_case {
    int width, height, blocks;
};

void PrintTo(const storage_case& c, std::ostream* out) { *out << c.width << "x" << c.height; }

class pic8_storage : public ::testing::TestWithParam<storage_case> {};

TEST_P(pic8_storage, blank_picture_in_blocks_of_whole_rows) {
    const storage_case& c = GetParam();
    pic8 picture(c.width, c.height);
    ASSERT_EQ(picture.xsize(), c.width);
    ASSERT_EQ(picture.ysize(), c.height);
    EXPECT_EQ(picture.block_count(), c.blocks);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) ASSERT_EQ(picture.gpixel(x, y), 0) << x << "," << y;
    }
    // Every pixel keeps its own value: no two rows overlap.
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) picture.ppixel(x, y, pattern(x, y));
    }
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) ASSERT_EQ(picture.gpixel(x, y), pattern(x, y)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(sizes, pic8_storage,
                         ::testing::Values(storage_case{2000, 700, 22},  // 32 rows a block, 21 full and 28 rows
                                           storage_case{101, 5, 1},      // stride 104
                                           storage_case{640, 480, 5},    // 102 rows a block, 4 full and 72 rows
                                           storage_case{2000, 33, 2},    // one full block and one row
                                           storage_case{2000, 32, 1},    // exactly one full block
                                           storage_case{3, 1, 1},        // stride 4
                                           storage_case{9325, 7, 2},     // stride 9328: 6 rows a block, not 7
                                           storage_case{1, 1, 1},
                                           storage_case{32767, 3, 3}));  // stride 32768: one row a block

TEST(pic8_pixels, access_outside_the_picture_is_dropped_or_reads_0) {
    pic8 picture(4, 2);  // no row padding: a write past a row's end would land in the next row
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {-1, 1}, {0, 2}, {4, 1}, {100000, 0}})
        picture.ppixel(x, y, 99);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(picture.gpixel(x, y), 0) << x << "," << y;
    }
    picture.ppixel(3, 1, 200);
    EXPECT_EQ(picture.gpixel(3, 1), 200);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 1}, {3, 2}, {-2147483647 - 1, 0}})
        EXPECT_EQ(picture.gpixel(x, y), 0) << x << "," << y;

    pic8 narrow(3, 1);  // stride 4: column 3 is padding, not a pixel
    narrow.ppixel(3, 0, 5);
    EXPECT_EQ(narrow.gpixel(3, 0), 0);
}

// Runs body in a child inside dir, "message.inf" present, and returns the
// lines it printed; every refusal ends the child with status 1.
list shown(const scratch_dir& dir, const std::function<void()>& body, int status = 1) {
    if (!dir.exists("message.inf")) dir.write("message.inf", "");
    auto result = run_in_child(dir.path(), body);
    EXPECT_EQ(result.status, status);
    return lines(result.out);
}

list internal(const std::string& message, const std::string& detail = {}) {
    list out = {"message.inf accessed", "", message};
    if (!detail.empty()) out.push_back(detail);
    out.push_back("Press a key!");
    return out;
}

TEST(pic8_alloc, refused_sizes) {
    struct {
        int width, height;
        const char* message;
    } cases[] = {{0, 5, "sizep tul pici pic8::lefoglalban!"},     {5, 0, "sizep tul pici pic8::lefoglalban!"},
                 {-1, 5, "sizep tul pici pic8::lefoglalban!"},    {5, -3, "sizep tul pici pic8::lefoglalban!"},
                 {32768, 1, "sizep tul nagy pic8::lefoglalban!"}, {1, 32768, "sizep tul nagy pic8::lefoglalban!"},
                 {65537, 1, "sizep tul nagy pic8::lefoglalban!"}};
    scratch_dir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(shown(dir, [&] { pic8 picture(c.width, c.height); }), internal(c.message))
            << c.width << "x" << c.height;
    }
    scratch_dir unmarked;
    auto hidden = run_in_child(unmarked.path(), [] { pic8 picture(0, 1); });
    EXPECT_EQ(lines(hidden.out), (list{"Sorry, internal error.", "Press a key!"}));
    EXPECT_EQ(hidden.status, 1);
}

TEST(pic8_alloc, a_second_alloc_is_refused) {
    scratch_dir dir;
    EXPECT_EQ(shown(dir,
                    [] {
                        pic8 picture(2, 2);
                        picture.alloc(2, 2);
                    }),
              internal("Bhiba pic8::lefoglalban!"));
}

// The reader takes the ending after the last '.', the writer the ending
// after the first; both compare without regard to case.
struct name_case {
    const char* name;
    const char* load_refusal;  // null: read as PCX
    const char* save_refusal;  // null: written as PCX
};

void PrintTo(const name_case& c, std::ostream* out) { *out << c.name; }

constexpr const char* no_dot_load = "pic8 konstruktor nem talalt pontot nevben!: ";
constexpr const char* unknown_load = "pic8 konstruktor nem ismeri kiterjesztest nevben!: ";
constexpr const char* no_dot_save = "pic8::save-ben nem talalt pontot nevben!: ";
constexpr const char* unknown_save = "pic8::save-ben nem ismeri kiterjesztest nevben!: ";

class pic8_names : public ::testing::TestWithParam<name_case> {};

TEST_P(pic8_names, choose_the_pcx_reader_and_writer) {
    const name_case& c = GetParam();
    scratch_dir dir;
    dir.write("in", pcxtest::pcx_picture(2, 1, {4, 5}, pcxtest::test_palette()));

    const int load_status = c.load_refusal ? 1 : 0;
    list loaded = shown(
        dir,
        [&] {
            std::FILE* file = std::fopen("in", "rb");
            pic8 picture(c.name, file);
            std::printf("read %dx%d %d %d\n", picture.xsize(), picture.ysize(), picture.gpixel(0, 0),
                        picture.gpixel(1, 0));
        },
        load_status);
    EXPECT_EQ(loaded, c.load_refusal ? internal(c.load_refusal, c.name) : list{"read 2x1 4 5"});

    const int save_status = c.save_refusal ? 1 : 0;
    list saved = shown(
        dir,
        [&] {
            const unsigned char palette[768] = {};
            pic8 picture(2, 1);
            std::printf("saved %d\n", picture.save(c.name, palette));
        },
        save_status);
    EXPECT_EQ(saved, c.save_refusal ? internal(c.save_refusal, c.name) : list{"saved 1"});
    EXPECT_EQ(dir.exists(c.name), c.save_refusal == nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    names, pic8_names,
    ::testing::Values(name_case{"TMP.PCX", nullptr, nullptr}, name_case{"tmp.Pcx", nullptr, nullptr},
                      name_case{"tmp.pcx", nullptr, nullptr}, name_case{"a.b.pcx", nullptr, unknown_save},
                      name_case{"a.pcx.bak", unknown_load, unknown_save}, name_case{"tmp.pcxx", unknown_load, unknown_save},
                      name_case{"tmp", no_dot_load, no_dot_save}, name_case{"pic.spr", unknown_load, unknown_save}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) name += *p == '.' ? '_' : *p;
        return name;
    });

}  // namespace
