/*
 * Checks an LGR package held in memory against its layout and, when every rule holds, fills a
 * package_view with the rows and entries; entry files point into the given bytes, which must
 * outlive the view. package_walk reads strictly front to back: head, picture-list block, N
 * entries, end marker. Each step reads only offsets that earlier checks proved present. On the
 * first broken rule, fault_at builds a fault naming the offset and the rule, and the reader
 * returns false. The free helpers format faults, measure and print name fields and size an entry's
 * PCX file.
 */
#include "package_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "pcx.h"

namespace {

constexpr std::size_t marker_size = sizeof package_end_marker;

// Walks the package front to back; every check that fails records the fault
// and returns false.
class package_walk {
public:
    // fault is the caller's; only fail writes to it.
    package_walk(std::span<const unsigned char> bytes, package_fault& fault) : bytes_(bytes), fault_(fault) {}

    bool read(package_view& package);

private:
    std::span<const unsigned char> bytes_;
    package_fault& fault_;

    // Callers keep offset within the bytes: each offset is reached only after need has proved
    // everything before it present.
    std::size_t left(std::size_t offset) const { return bytes_.size() - offset; }
    // Reads four bytes without a bound check; a need or block-size check always precedes it.
    std::int32_t number(std::size_t offset) const {
        return static_cast<std::int32_t>(get_le32(bytes_.data() + offset));
    }
    bool is_marker(std::size_t offset) const {
        return left(offset) >= marker_size && std::memcmp(bytes_.data() + offset, package_end_marker, marker_size) == 0;
    }

    // Copies the fault to the caller's and returns false, so each check reads as "return
    // fail(...)".
    bool fail(const package_fault& fault) {
        fault_ = fault;
        return false;
    }
    // Fails unless size bytes from offset lie within the package.
    bool need(std::size_t offset, std::size_t size, const char* what) {
        // Example: offset 100, size 4, 102-byte package gives "2 of 4 bytes present".
        if (left(offset) >= size) return true;
        return fail(fault_at(offset, "%s is cut short by the end of the file (%zu of %zu bytes present)", what,
                             left(offset), size));
    }

    bool read_head(std::int32_t& entries, std::int32_t& rows);
    bool read_rows(std::int32_t rows, std::vector<package_row>& out);
    bool read_entry(std::size_t offset, int number, package_entry& entry);
    bool read_end(std::size_t offset, std::int32_t entries);
};

bool package_walk::read_head(std::int32_t& entries, std::int32_t& rows) {
    if (!need(0, package_magic_size, "the magic \"LGR12\"")) return false;
    if (std::memcmp(bytes_.data(), package_magic, package_magic_size) != 0)
        return fail(fault_at(0, "the package does not start with the magic \"LGR12\""));
    if (!need(package_count_offset, 4, "the entry count")) return false;
    entries = number(package_count_offset);
    if (entries < package_entry_minimum || entries > package_entry_limit)
        return fail(fault_at(package_count_offset, "entry count %d is outside %d..%d", entries, package_entry_minimum,
                             package_entry_limit));
    if (!need(package_block_offset, block_head_size, "the head of the picture-list block")) return false;
    if (number(package_block_offset) != block_version)
        return fail(fault_at(package_block_offset, "block version %d is not %d", number(package_block_offset),
                             block_version));
    rows = number(package_block_offset + 4);
    if (rows < 0 || rows > package_row_limit)
        return fail(fault_at(package_block_offset + 4, "row count %d is outside 0..%d (25 + rows must stay below %d)",
                             rows, package_row_limit, visit_limit));
    // rows is already within 0 to 2974 here, so the size cannot overflow; 3 rows make 86 bytes.
    // Checking the whole block once lets read_rows read it with no further bound checks.
    const std::size_t block_size = block_head_size + block_row_size * static_cast<std::size_t>(rows);
    if (left(package_block_offset) < block_size)
        return fail(fault_at(package_block_offset,
                             "picture-list block of %d rows (%zu bytes) is cut short by the end of "
                             "the file (%zu bytes present)",
                             rows, block_size, left(package_block_offset)));
    return true;
}

bool package_walk::read_rows(std::int32_t rows, std::vector<package_row>& out) {
    const std::size_t count = static_cast<std::size_t>(rows);
    out.resize(count);
    for (std::size_t r = 0; r < count; ++r) {
        package_row& row = out[r];
        // Rows are numbered from 1 in messages.
        const int n = static_cast<int>(r) + 1;
        std::memcpy(row.name, bytes_.data() + row_name_offset(r), picture_name_size);
        // A name with no zero in all 10 bytes has no end, so it is refused.
        if (field_length(row.name, picture_name_size) == picture_name_size)
            return fail(fault_at(row_name_offset(r), "row %d name has no terminating zero within its %d bytes", n,
                                 picture_name_size));
        // The code fields are stored in whole arrays, one per kind, so their offsets depend on the
        // total count. With 2 rows, row 1's type is at 41 and its distance at 49.
        auto code = [&](row_array array) { return row_code_offset(count, r, array); };
        row.type = number(code(array_type));
        row.distance = number(code(array_distance));
        row.cutting = number(code(array_cutting));
        row.transparency = number(code(array_transparency));
        if (row.type < type_pict || row.type > type_opti)
            return fail(
                fault_at(code(array_type), "row %d type %d is not 100..103 (pict, text, mask, opti)", n, row.type));
        if (row.distance < 0 || row.distance > 999)
            return fail(fault_at(code(array_distance), "row %d distance %d is outside 0..999", n, row.distance));
        if (row.cutting < cutting_u || row.cutting > cutting_s)
            return fail(fault_at(code(array_cutting), "row %d cutting %d is not 0..2 (U, G, S)", n, row.cutting));
        // Opti rows must carry transparency 0; all other rows need 10 to 15.
        if (row.type == type_opti && row.transparency != 0)
            return fail(fault_at(code(array_transparency), "row %d is an opti row with transparency %d instead of 0", n,
                                 row.transparency));
        if (row.type != type_opti && (row.transparency < transparency_no || row.transparency > transparency_br))
            return fail(fault_at(code(array_transparency),
                                 "row %d transparency %d is not 10..15 (NO, T0, TL, TR, BL, BR)", n, row.transparency));
    }
    return true;
}

bool package_walk::read_entry(std::size_t offset, int n, package_entry& entry) {
    // Label naming the field for need's message.
    char what[64];
    std::snprintf(what, sizeof what, "entry %d name field", n);
    if (!need(offset, entry_name_size, what)) return false;
    entry.offset = offset;
    std::memcpy(entry.name, bytes_.data() + offset, entry_name_size);
    if (field_length(entry.name, entry_name_size) == entry_name_size)
        return fail(fault_at(offset, "entry %d name has no terminating zero within its %d bytes", n, entry_name_size));
    const std::size_t length_offset = offset + entry_name_size;
    std::snprintf(what, sizeof what, "entry %d length", n);
    if (!need(length_offset, 4, what)) return false;
    entry.length = number(length_offset);
    // Length is checked against 1 to 2,000,000 before the cast below, so no negative value reaches
    // the bound check.
    if (entry.length < 1) return fail(fault_at(length_offset, "entry %d length %d is below 1", n, entry.length));
    if (entry.length > entry_file_limit)
        return fail(fault_at(length_offset, "entry %d length %d is above %d", n, entry.length, entry_file_limit));
    std::snprintf(what, sizeof what, "entry %d file", n);
    if (!need(offset + entry_head_size, static_cast<std::size_t>(entry.length), what)) return false;
    // Points into the package bytes; nothing is copied.
    entry.file = bytes_.data() + offset + entry_head_size;
    return true;
}

// Behind the last entry: the end marker and nothing after it.
bool package_walk::read_end(std::size_t offset, std::int32_t entries) {
    // Nothing at all left gets its own message rather than a cut-short one.
    if (left(offset) == 0) return fail(fault_at(offset, "the end marker E7 05 2E 0B is missing"));
    if (!need(offset, marker_size, "the end marker E7 05 2E 0B")) return false;
    if (!is_marker(offset)) {
        package_entry ignored;
        package_fault not_an_entry;
        // A separate walk with its own fault, so probing does not overwrite the caller's fault. A
        // whole valid entry standing here means the count is too small, and that is reported
        // instead of the bad marker bytes.
        package_walk probe(bytes_, not_an_entry);
        if (probe.read_entry(offset, entries + 1, ignored))
            return fail(fault_at(offset, "another entry follows entry %d, but the entry count at offset 5 is %d",
                                 entries, entries));
        // Four bytes are present, as need checked above.
        const unsigned char* p = bytes_.data() + offset;
        return fail(fault_at(offset, "bytes %02X %02X %02X %02X stand where the end marker E7 05 2E 0B belongs", p[0],
                             p[1], p[2], p[3]));
    }
    // The fault points at the first byte after the marker.
    if (left(offset) > marker_size)
        return fail(fault_at(offset + marker_size, "%zu bytes follow the end marker", left(offset) - marker_size));
    return true;
}

bool package_walk::read(package_view& package) {
    package.rows.clear();
    package.entries.clear();
    std::int32_t entries = 0, rows = 0;
    if (!read_head(entries, rows) || !read_rows(rows, package.rows)) return false;
    // Right after the block; with 0 rows the first entry starts at 17.
    std::size_t offset = first_entry_offset(static_cast<std::size_t>(rows));
    for (std::int32_t n = 1; n <= entries; ++n) {
        // Exactly the marker left before entry n means fewer entries than counted: a count of 26
        // with the marker after entry 25 reports "follows entry 25". Checked first, so this fault
        // is given rather than a cut-short name field.
        if (left(offset) == marker_size && is_marker(offset))
            return fail(fault_at(offset, "the end marker follows entry %d, but the entry count at offset 5 is %d",
                                 n - 1, entries));
        package_entry entry;
        if (!read_entry(offset, n, entry)) return false;
        package.entries.push_back(entry);
        // Stays within the bytes, since read_entry proved the whole file present.
        offset += entry_head_size + static_cast<std::size_t>(entry.length);
    }
    return read_end(offset, entries);
}

}  // namespace

std::string describe(const package_fault& fault) {
    // Gives, for example, "offset 5: entry count 3 is outside 25..2999".
    return "offset " + std::to_string(fault.offset) + ": " + fault.rule;
}

package_fault fault_at(std::size_t offset, const char* format, ...) {
    char rule[256];
    std::va_list arguments;
    va_start(arguments, format);
    // The rule is cut to 255 characters.
    std::vsnprintf(rule, sizeof rule, format, arguments);
    va_end(arguments);
    return {offset, rule};
}

bool read_package(std::span<const unsigned char> bytes, package_view& package, package_fault& fault) {
    // fault is written only on failure; on success it keeps what it held.
    return package_walk(bytes, fault).read(package);
}

std::size_t field_length(const char* field, std::size_t size) {
    const void* zero = std::memchr(field, 0, size);
    // Returns size when no zero is found, which callers use to detect a missing terminator: "AB"
    // then zeros gives 2.
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
}

std::string printable_name(const char* field, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < field_length(field, size); ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        // Only '!' through '~' pass unchanged; spaces, control and high bytes, and the backslash
        // itself become \xHH, so "A B" prints as "A\x20B" and an escape cannot be mistaken for a
        // name byte.
        if (c > ' ' && c <= '~' && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

bool pcx_picture_size(const package_entry& entry, int& width, int& height) {
    // Sizes the PCX from the entry's own bytes; read_entry already proved them present and at
    // least one byte long.
    return pcx_size({entry.file, static_cast<std::size_t>(entry.length)}, width, height);
}
