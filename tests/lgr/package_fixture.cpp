/*
 * Builds packages for tests from plain rows and entries, writes them to bytes through the package
 * writer, and works out where row names, entries and the end marker fall in those bytes. packed
 * fills the entries, package_bytes writes them, and the offset helpers must agree with
 * package_bytes for the same package. pcx_file builds a small PCX file byte by byte.
 */
#include "package_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "package_writer.h"

namespace lgrfix {

using lgrtest::append;
using lgrtest::append_le16;

// The text prefix makes each name's bytes differ, and the tail grows with the name: "SKY" gives 11
// text bytes plus 3 + 15 = 18 more, 29 bytes in all.
bytes file_bytes(const std::string& name) {
    bytes content;
    append(content, "file of " + name);
    for (std::size_t i = 0; i < 3 + name.size() * 5; ++i)
        content.push_back(static_cast<unsigned char>(i * 11 + name[0]));
    return content;
}

package packed(const std::vector<row>& rows) {
    package p{rows, {}};
    // Required pictures come first, in required_names order; every row stays in rows, opti ones
    // included, but an opti row gets no entry.
    for (const char* name : required_names) p.entries.push_back({std::string(name) + ".pcx", file_bytes(name)});
    for (const row& r : rows) {
        if (r.type != type_opti) p.entries.push_back({r.name + ".pcx", file_bytes(r.name)});
    }
    return p;
}

bytes package_bytes(const package& p) {
    const auto list = std::make_unique<piclist>(piclist::empty);
    for (const row& r : p.rows) {
        // The name field starts zeroed, and at most its size is copied, so a name that fills the
        // field has no terminating zero.
        list_row as_stored = {{}, r.type, r.distance, r.cutting, r.transparency};
        std::memcpy(as_stored.name, r.name.data(), std::min(r.name.size(), sizeof as_stored.name));
        list->add(as_stored);
    }
    bytes out;
    memory_sink sink(out);
    // The head's entry count always comes from entries, so a test that wants a wrong count must
    // change the bytes afterwards.
    write_package_head(sink, *list, static_cast<std::int32_t>(p.entries.size()));
    for (const entry& e : p.entries) write_package_entry(sink, e.name, e.file);
    write_package_end(sink);
    sink.flush();
    return out;
}

// The package is not used here: a row name's offset depends only on the row index.
std::size_t row_name_offset(const package&, std::size_t r) { return ::row_name_offset(r); }

std::size_t entry_offset(const package& p, std::size_t e) {
    std::size_t offset = first_entry_offset(p.rows.size());
    // Each earlier entry adds its head plus its file; e may equal the entry count, which gives the
    // end marker's offset.
    for (std::size_t i = 0; i < e; ++i) offset += entry_head_size + p.entries[i].file.size();
    return offset;
}

std::size_t end_marker_offset(const package& p) { return entry_offset(p, p.entries.size()); }

bytes pcx_file(int xmin, int ymin, int xmax, int ymax) {
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    bytes out = {10, 5, 1, 8};
    // The window fields and two further fields of 10 are written as little-endian 16-bit values
    // from offset 4.
    for (int field : {xmin, ymin, xmax, ymax, 10, 10}) append_le16(out, static_cast<unsigned>(field));
    out.resize(65, 0);
    out.push_back(1);  // planes
    append_le16(out, static_cast<unsigned>(width));
    append_le16(out, 1);  // palette type
    // The header is padded to 128 bytes, then each pixel is one byte since its value stays below
    // 0xC0; pcx_file(0, 0, 3, 2) gives 128 + 12 + 769 = 909 bytes.
    out.resize(128, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out.push_back(static_cast<unsigned char>((x * 7 + y * 13) % 0xC0));
    }
    // The palette marker byte comes next, then 256 grey triples.
    out.push_back(12);
    for (int i = 0; i < 256; ++i) out.insert(out.end(), 3, static_cast<unsigned char>(i));
    return out;
}

}  // namespace lgrfix
