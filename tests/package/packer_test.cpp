// The pack stage in this process: the package it writes, front to back, to
// a stream that cannot move back; the first fault in lgrpack's order, with
// the picture and file it concerns; and where a failed write is reported.
#include "packer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "package_expectation.h"
#include "test_support.h"

namespace {

using lgrtest::bytes;
using packtest::expected_package;
using packtest::opti_rows;
using packtest::picture_bytes;
using packtest::row;

// The files of a set in memory: a name not held cannot be opened.
struct picture_files {
    // Keyed by file name with ".pcx"; fault cases erase or replace entries here.
    std::map<std::string, bytes> held;

    explicit picture_files(const std::vector<row>& rows) {
        // Uses the same entry_names as the expectation, so exactly the needed files are held.
        for (const std::string& name : packtest::entry_names(rows)) held[name + ".pcx"] = picture_bytes(name);
    }

    entry_file_function reader() const {
        // The span points into held, so this picture_files must outlive the reader and stay
        // unchanged while pack runs; the first argument is ignored.
        return [this](int, const char* file, std::span<const unsigned char>& out) {
            const auto found = held.find(file);
            if (found == held.end()) return pack_status::cannot_open;
            out = found->second;
            return pack_status::ok;
        };
    }
};

// Fails the test unless the text parses through to its end.
std::unique_ptr<piclist> parsed(const std::string& text) {
    auto list = std::make_unique<piclist>(piclist::empty);
    list_fault fault;
    EXPECT_EQ(parse_list({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, *list, fault),
              list_status::end);
    return list;
}

const std::string every_kind = "SKY pict 500 G TL\nINFO opti\nHole mask BR\nwords text 0 s NO\nlast text 12 g T0\n";
const std::vector<row> every_kind_rows = {
    {"SKY", 100, 500, 1, 12}, {"INFO", 103, 0, 0, 0}, {"Hole", 102, 0, 0, 15}, {"words", 101, 0, 2, 10},
    {"last", 101, 12, 1, 11}};

// Standard output here is a pipe, on which nothing can move back: the entry
// count must be in place before the first entry goes out.
TEST(pack, writes_the_whole_package_to_standard_output) {
    lgrtest::scratch_dir dir;
    // Runs in a child, whose standard output the parent reads as a pipe.
    const lgrtest::run_result result = lgrtest::run_in_child(dir.path(), [] {
        const auto list = parsed(every_kind);
        const picture_files files(every_kind_rows);
        file_sink out(stdout);
        pack_fault fault;
        // "refused" would follow whatever was written, so the byte comparison below would fail.
        if (pack(*list, files.reader(), out, fault) != pack_status::ok) std::fputs("refused", stdout);
        std::fflush(stdout);
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(bytes(result.out.begin(), result.out.end()), expected_package(every_kind_rows));
}

struct fault_case {
    const char* what;
    std::string list;
    std::function<void(picture_files&)> change;
    pack_status status;
    // From the cases: 0 to 24 index the required pictures, 25 plus the row index points at a list
    // row, and -1 means no position.
    int position;
    std::string file;
};

void PrintTo(const fault_case& c, std::ostream* out) { *out << c.what; }

class pack_fault_order : public ::testing::TestWithParam<fault_case> {};

TEST_P(pack_fault_order, reports_the_first_fault_where_it_is) {
    const fault_case& c = GetParam();
    const auto list = parsed(c.list);
    std::vector<row> rows;
    // Rows are rebuilt from the parsed list, so the held files match what this list needs.
    for (int r = 0; r < list->count; ++r)
        rows.push_back({list->name[r], list->type[r], list->distance[r], list->cutting[r], list->transparency[r]});
    picture_files files(rows);
    c.change(files);
    bytes written;
    memory_sink out(written);
    pack_fault fault;
    EXPECT_EQ(pack(*list, files.reader(), out, fault), c.status);
    EXPECT_EQ(fault.status, c.status);
    EXPECT_EQ(fault.position, c.position);
    EXPECT_EQ(fault.file, c.file);
}

void nothing(picture_files&) {}

INSTANTIATE_TEST_SUITE_P(
    pack, pack_fault_order,
    ::testing::Values(
        fault_case{"opti_rows_need_no_file", "A opti\nB text 1 G\n",
                   [](picture_files& f) { f.held.erase("A.pcx"); }, pack_status::ok, -1, ""},
        fault_case{"largest_file", "", [](picture_files& f) { f.held["QFRAME.pcx"] = bytes(2000000, 1); },
                   pack_status::ok, -1, ""},
        fault_case{"missing_required", "", [](picture_files& f) { f.held.erase("Q1BODY.pcx"); },
                   pack_status::cannot_open, 0, "Q1BODY.pcx"},
        fault_case{"empty_file", "", [](picture_files& f) { f.held["Q2LEG.pcx"].clear(); }, pack_status::empty_file, 5,
                   "Q2LEG.pcx"},
        fault_case{"too_long", "", [](picture_files& f) { f.held["QEXIT.pcx"] = bytes(2000001, 1); },
                   pack_status::too_long, 21, "QEXIT.pcx"},
        fault_case{"opaque_pict", "T text 1 G NO\nM mask NO\nP pict 1 G no\n", nothing, pack_status::not_transparent,
                   27, ""},
        fault_case{"missing_file_before_an_opaque_pict", "A mask\nP pict 1 G NO\n",
                   [](picture_files& f) { f.held.erase("A.pcx"); }, pack_status::cannot_open, 25, "A.pcx"},
        fault_case{"opaque_pict_before_a_missing_file", "P pict 1 G NO\nA mask\n",
                   [](picture_files& f) { f.held.erase("A.pcx"); }, pack_status::not_transparent, 25, ""},
        fault_case{"too_many_pictures_before_any_file", opti_rows(2975),
                   [](picture_files& f) { f.held.clear(); }, pack_status::too_many_pictures, -1, ""},
        fault_case{"most_pictures", opti_rows(2974), nothing, pack_status::ok, -1, ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(pack, hands_on_the_reason_a_file_cannot_be_had) {
    const auto list = parsed("");
    bytes written;
    memory_sink out(written);
    pack_fault fault;
    // The reader's own status is passed on, together with the first required file.
    const auto no_memory = [](int, const char*, std::span<const unsigned char>&) { return pack_status::no_memory; };
    EXPECT_EQ(pack(*list, no_memory, out, fault), pack_status::no_memory);
    EXPECT_EQ(fault.position, 0);
    EXPECT_EQ(fault.file, "Q1BODY.pcx");
}

// Takes limit bytes, then fails; its buffer is small, so a failure shows at
// the write that crosses the limit.
class limited_sink final : public byte_sink {
public:
    // A 16-byte buffer forces writes out often, so a failure shows near the byte that crossed the
    // limit.
    explicit limited_sink(std::size_t limit) : byte_sink(bytes_, sizeof bytes_), left_(limit) {}

private:
    // A write is taken only if it fits whole in what is left; a partial fit fails.
    bool write_out(const unsigned char*, std::size_t count) override {
        if (count > left_) return false;
        left_ -= count;
        return true;
    }

    std::size_t left_;
    unsigned char bytes_[16];
};

TEST(pack, a_failed_write_is_the_lists_up_to_the_block_and_the_packages_after_it) {
    const auto list = parsed(every_kind);
    const picture_files files(every_kind_rows);
    // 17 header bytes plus 26 per row, which is 17 + 26 * 5 = 147 for these five rows.
    const std::size_t head = 17 + 26 * every_kind_rows.size();
    const std::size_t package = expected_package(every_kind_rows).size();
    // The 20-byte name and 4-byte length, then Q1BODY's 235 content bytes: 259 in all.
    const std::size_t first_entry = 24 + picture_bytes("Q1BODY").size();
    struct limit_case {
        std::size_t limit;
        pack_status status;
        int position;
    };
    // Below the header the list write fails with no position. Exactly the header leaves entry 0
    // failing, and one entry more leaves entry 1 failing. One byte short fails after the entries
    // with no position, and the full size succeeds.
    for (const limit_case& c : {limit_case{0, pack_status::cannot_write_list, -1},
                                limit_case{head - 1, pack_status::cannot_write_list, -1},
                                limit_case{head, pack_status::cannot_write, 0},
                                limit_case{head + first_entry, pack_status::cannot_write, 1},
                                limit_case{package - 1, pack_status::cannot_write, -1},
                                limit_case{package, pack_status::ok, -1}}) {
        limited_sink out(c.limit);
        pack_fault fault;
        EXPECT_EQ(pack(*list, files.reader(), out, fault), c.status) << c.limit;
        EXPECT_EQ(fault.status, c.status) << c.limit;
        EXPECT_EQ(fault.position, c.position) << c.limit;
    }
}

TEST(pack_rules, a_pict_row_must_be_transparent_and_a_file_hold_1_to_2000000_bytes) {
    // Only pict rows need transparency; NO passes for the other types.
    EXPECT_EQ(check_pack_row(type_pict, transparency_no), pack_status::not_transparent);
    for (std::int32_t transparency : {transparency_t0, transparency_tl, transparency_br})
        EXPECT_EQ(check_pack_row(type_pict, transparency), pack_status::ok);
    for (std::int32_t type : {0, int{type_text}, int{type_mask}})
        EXPECT_EQ(check_pack_row(type, transparency_no), pack_status::ok) << type;
    // An entry must hold 1 to 2000000 bytes.
    EXPECT_EQ(check_entry_length(0), pack_status::empty_file);
    EXPECT_EQ(check_entry_length(1), pack_status::ok);
    EXPECT_EQ(check_entry_length(2000000), pack_status::ok);
    EXPECT_EQ(check_entry_length(2000001), pack_status::too_long);
}

}  // namespace
