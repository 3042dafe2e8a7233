// The package reader of lgr info and lgr extract on any bytes.
//
// read_package works on any bytes and never ends the process; everything lgr
// info shows of an accepted package is formed here too. A package that lgr
// extract accepts (its names stay in their directory, lgrpack can rebuild
// it) must come back whole: the "pictures.lst" written for it must read back
// to the package's rows, and the pack stage, given those rows and the
// entries' files, must write the package's bytes again.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "finding.h"
#include "package_reader.h"
#include "packer.h"
#include "piclist.h"
#include "unpack.h"

namespace {

using byte_list = std::vector<unsigned char>;

// What lgr info forms for every row and entry.
void form_listing(const package_view& package) {
    for (const package_row& row : package.rows) {
        if (printable_name(row.name, sizeof row.name).empty() && row.name[0] != 0)
            fuzz::finding("a row name is shown as nothing");
        if (!type_keyword(row.type) || !transparency_keyword(row.transparency) || !cutting_letter(row.cutting))
            fuzz::finding("a row code has no word");
    }
    for (const package_entry& entry : package.entries) {
        int width = 0;
        int height = 0;
        pcx_picture_size(entry, width, height);
        printable_name(entry.name, sizeof entry.name);
    }
}

bool same_row(const package_row& row, const piclist& list, int r) {
    return std::memcmp(row.name, list.name[r], picture_name_size) == 0 && row.type == list.type[r] &&
           row.distance == list.distance[r] && row.cutting == list.cutting[r] &&
           row.transparency == list.transparency[r];
}

// The package the pack stage writes from the list, each entry's file taken
// from the package in turn.
byte_list package_of(const piclist& list, const package_view& package) {
    std::size_t next = 0;
    const auto entry_file = [&](int, const char* file, std::span<const unsigned char>& bytes) {
        if (next == package.entries.size()) fuzz::finding("the pack stage asks for more entries than were read");
        const package_entry& entry = package.entries[next++];
        if (std::strncmp(file, entry.name, entry_name_size) != 0)
            fuzz::finding("the pack stage names an entry otherwise than the package");
        bytes = {entry.file, static_cast<std::size_t>(entry.length)};
        return pack_status::ok;
    };
    byte_list out;
    memory_sink sink(out);
    pack_fault fault;
    if (pack(list, entry_file, sink, fault) != pack_status::ok)
        fuzz::finding("the pack stage refuses an extracted package");
    return out;
}

void check_round_trip(std::span<const unsigned char> bytes, const package_view& package) {
    const std::string text = list_text(package);
    const auto list = std::make_unique<piclist>(piclist::empty);
    list_fault fault;
    if (parse_list({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, *list, fault) !=
        list_status::end)
        fuzz::finding("the list written for an extracted package is refused");
    if (list->count != static_cast<std::int32_t>(package.rows.size()))
        fuzz::finding("the list written for an extracted package has another number of rows");
    for (int r = 0; r < list->count; ++r) {
        if (!same_row(package.rows[static_cast<std::size_t>(r)], *list, r))
            fuzz::finding("the list written for an extracted package reads back to another row");
    }
    const byte_list rebuilt = package_of(*list, package);
    if (rebuilt.size() != bytes.size() || std::memcmp(rebuilt.data(), bytes.data(), bytes.size()) != 0)
        fuzz::finding("an extracted package is not rebuilt byte for byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    package_view package;
    package_fault fault;
    if (!read_package(bytes, package, fault)) {
        if (describe(fault).empty()) fuzz::finding("a refusal without a reason");
        return 0;
    }
    form_listing(package);
    if (!check_entry_names(package, fault) || !check_reproducible(package, fault)) return 0;
    check_round_trip(bytes, package);
    return 0;
}
