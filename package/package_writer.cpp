/*
 * Serializes a package front to back: the head (magic, entry count, picture-list block), then each
 * entry as a zero-padded name field, a 4-byte length and the file bytes, then the end marker. The
 * writers only append to the sink and never check it; callers test failed() afterwards.
 */
#include "package_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bytes.h"

namespace {

void put_number(byte_sink& out, std::int32_t value) {
    unsigned char field[4];
    put_le32(field, static_cast<std::uint32_t>(value));
    out.put(field, sizeof field);
}

}  // namespace

std::int32_t package_entry_count(const piclist& list) {
    std::int32_t entries = 0;
    for (int i = 0; i < visit_total(list); ++i) {
        // Opti rows get no entry, so this count must match the positions that pack's loop writes,
        // or the count in the head disagrees with the entries that follow.
        if (visit_type(list, i) != type_opti) ++entries;
    }
    return entries;
}

void entry_file_name(const piclist& list, int position, char (&name)[entry_name_size + 1]) {
    std::memset(name, 0, sizeof name);
    std::snprintf(name, sizeof name, "%s%s", visit_name(list, position), entry_file_ending);
}

void write_package_head(byte_sink& out, const piclist& list, std::int32_t entries) {
    out.put(package_magic, package_magic_size);
    put_number(out, entries);
    list.writeblock(out);
}

void write_package_entry(byte_sink& out, std::string_view name, std::span<const unsigned char> file) {
    char field[entry_name_size] = {};
    // A name longer than the field is cut to the field's size and gets no terminating zero; a
    // shorter one keeps the zeros from the initializer behind it.
    std::memcpy(field, name.data(), std::min(name.size(), sizeof field));
    out.put(field, sizeof field);
    put_number(out, static_cast<std::int32_t>(file.size()));
    out.put(file.data(), file.size());
}

void write_package_end(byte_sink& out) { out.put(package_end_marker, sizeof package_end_marker); }
