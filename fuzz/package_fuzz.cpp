// The package reader of lgr info and lgr extract on any bytes.
//
// read_package works on any bytes and never ends the process; everything lgr
// info shows of an accepted package is formed here too. A package that lgr
// extract accepts (its names stay in their directory, lgrpack can rebuild
// it) must come back whole: the "pictures.lst" written for it must read back
// to the package's rows, and lgrpack's writing of those rows and of the
// entries must give the package's bytes again.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "bytes.h"
#include "finding.h"
#include "package_reader.h"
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

// The picture-list block as lgrpack writes it from the list.
byte_list block_of(const piclist& list) {
    byte_list block;
    memory_sink out(block);
    list.writeblock(out);
    out.flush();
    return block;
}

// The package from its parts, in lgrpack's layout.
byte_list package_of(const piclist& list, const package_view& package) {
    byte_list out(package_magic, package_magic + 5);
    unsigned char number[4];
    put_le32(number, static_cast<std::uint32_t>(package.entries.size()));
    out.insert(out.end(), number, number + 4);
    const byte_list block = block_of(list);
    out.insert(out.end(), block.begin(), block.end());
    for (const package_entry& entry : package.entries) {
        out.insert(out.end(), entry.name, entry.name + entry_name_size);
        put_le32(number, static_cast<std::uint32_t>(entry.length));
        out.insert(out.end(), number, number + 4);
        out.insert(out.end(), entry.file, entry.file + entry.length);
    }
    out.insert(out.end(), package_end_marker, package_end_marker + sizeof package_end_marker);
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
