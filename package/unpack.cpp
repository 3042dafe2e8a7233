/*
 * Decides whether a read package can be unpacked into files that lgrpack rebuilds exactly, and
 * writes the pictures.lst text for it. check_entry_names guards the target directory.
 * check_reproducible runs check_row on each row, then the entry sequence check, then the same-file
 * check, stopping at the first fault; the local fail helper copies that fault and returns false.
 * Rows are judged by writing their list line with list_line and reading it back with the list
 * reader, so the verdict follows the reader's own rules. Faults carry byte offsets from
 * package_layout and number rows and entries from 1.
 */
#include "unpack.h"

#include <cstdio>
#include <cstring>

#include "text.h"

namespace {

// Only used in the text of the long_name message; the refusal itself comes from the list reader.
constexpr int max_list_name = 8;

bool fail(package_fault& fault, const package_fault& found) {
    fault = found;
    return false;
}

// True when every byte behind the terminating zero is zero.
bool zero_filled(const char* field, std::size_t size) {
    // The scan starts at the first zero, or at size when there is none, so a field without a zero
    // counts as zero-filled.
    for (std::size_t i = field_length(field, size); i < size; ++i) {
        if (field[i] != 0) return false;
    }
    return true;
}

std::string shown(const package_entry& entry) { return printable_name(entry.name, entry_name_size); }

// The row's line of "pictures.lst" as the list reader reads it.
list_status read_back(const package_row& row, list_row& read) {
    // The reader is given exactly the length that list_line returns, so the line needs no
    // terminating zero.
    char line[64];
    const int length = list_line(row, line, sizeof line);
    byte_source text({reinterpret_cast<const unsigned char*>(line), static_cast<std::size_t>(length)});
    list_reader reader(text);
    // Only the status matters here; the reader's fault position is not used.
    list_fault ignored;
    return reader.next(read, ignored);
}

// A row is reproducible when the list reader reads its line back to the same
// row. Of the codes, read_package has left only the distance and the cutting
// of mask and opti rows that the list cannot give.
bool check_row(const package_row& row, std::size_t rows, std::size_t r, package_fault& fault) {
    const int n = static_cast<int>(r) + 1;
    const std::size_t at = row_name_offset(r);
    const std::string name_text = printable_name(row.name, picture_name_size);
    if (field_length(row.name, picture_name_size) == 0) return fail(fault, fault_at(at, "row %d name is empty", n));
    if (!zero_filled(row.name, picture_name_size))
        return fail(fault,
                    fault_at(at, "row %d name field holds bytes other than zero behind its terminating zero", n));
    list_row read;
    switch (read_back(row, read)) {
        case list_status::extension_in_name:
            return fail(fault, fault_at(at, "row %d name \"%s\" holds a '.'", n, name_text.c_str()));
        case list_status::separator_in_name:
            return fail(fault, fault_at(at, "row %d name \"%s\" holds a path separator", n, name_text.c_str()));
        case list_status::long_name:
            return fail(fault, fault_at(at, "row %d name \"%s\" is longer than %d characters", n, name_text.c_str(),
                                        max_list_name));
        case list_status::row:
            // A read row counts only when its whole name field, zeros included, equals the stored
            // one; a name that the reader cut short differs here and falls through to the default
            // message.
            if (std::memcmp(read.name, row.name, picture_name_size) == 0) break;
            [[fallthrough]];
        default:
            // The name's bytes ended a word or a line, or went missing.
            return fail(
                fault, fault_at(at, "row %d name \"%s\" holds a space, tab, line end or Ctrl-Z", n, name_text.c_str()));
    }
    // What a line can carry depends on the row type: e.g. a mask row with distance 5 gets a line
    // with no distance, reads back as 0, and is refused here at the offset of its distance code.
    if (read.distance != row.distance)
        return fail(fault, fault_at(row_code_offset(rows, r, array_distance),
                                    "row %d has type %s and distance %d, but pictures.lst gives %s rows distance %d", n,
                                    type_keyword(row.type), row.distance, type_keyword(row.type), read.distance));
    if (read.cutting != row.cutting)
        return fail(fault, fault_at(row_code_offset(rows, r, array_cutting),
                                    "row %d has type %s and cutting %d, but pictures.lst gives %s rows cutting %d", n,
                                    type_keyword(row.type), row.cutting, type_keyword(row.type), read.cutting));
    // The same rule as pack's check_pack_row, reported at the transparency code so the message
    // points at the offending byte.
    if (row.type == type_pict && row.transparency == transparency_no)
        return fail(fault, fault_at(row_code_offset(rows, r, array_transparency),
                                    "row %d is a pict row with transparency NO, which lgrpack refuses", n));
    return true;
}

// The entry names that lgrpack gives: the required pictures, then the rows
// that are not opti.
std::vector<std::string> expected_names(const package_view& package) {
    // Built from the rows rather than from the entries, so a missing or extra entry shows up
    // either as a name mismatch or as a count mismatch.
    std::vector<std::string> names;
    for (int i = 0; i < required_pictures.count; ++i)
        names.push_back(std::string(required_pictures.name[i]) + entry_file_ending);
    for (const package_row& row : package.rows) {
        if (row.type != type_opti) names.push_back(std::string(row.name) + entry_file_ending);
    }
    return names;
}

bool check_entry_sequence(const package_view& package, package_fault& fault) {
    const std::vector<std::string> expected = expected_names(package);
    // Only positions present in both lists are compared, so a wrong name at an earlier entry is
    // reported before a wrong count.
    for (std::size_t e = 0; e < package.entries.size() && e < expected.size(); ++e) {
        const package_entry& entry = package.entries[e];
        const int n = static_cast<int>(e) + 1;
        if (!zero_filled(entry.name, entry_name_size))
            return fail(fault,
                        fault_at(entry.offset,
                                 "entry %d name field holds bytes other than zero behind its terminating zero", n));
        // The zero-fill test above makes every byte behind the name zero, so comparing up to the
        // first zero covers the whole field.
        if (expected[e] != entry.name)
            return fail(fault,
                        fault_at(entry.offset, "entry %d is \"%s\" where lgrpack puts \"%s\"", n, shown(entry).c_str(),
                                 printable_name(expected[e].c_str(), expected[e].size()).c_str()));
    }
    // E.g. 27 entries where the 25 required pictures and one non-opti row give 26: reported at the
    // offset of the head's count field.
    if (package.entries.size() != expected.size())
        return fail(fault, fault_at(package_count_offset,
                                    "the package has %zu entries where lgrpack writes %zu: the 25 required "
                                    "pictures and one for each row that is not opti",
                                    package.entries.size(), expected.size()));
    return true;
}

// One file per name: entries of the same name, letter case aside (lgrpack
// may find a file under another case), must hold the same bytes. Each entry
// is compared with the first of its name only, so the bytes are read once.
bool check_same_files(const package_view& package, package_fault& fault) {
    const std::vector<package_entry>& entries = package.entries;
    // For each entry b, the inner loop finds the first earlier entry whose name matches ignoring
    // case; a == b means b is the first of its name and has nothing to match.
    for (std::size_t b = 1; b < entries.size(); ++b) {
        std::size_t a = 0;
        while (a < b && !same_nocase(entries[a].name, entries[b].name)) ++a;
        if (a == b) continue;
        // The lengths are compared first, so memcmp never reads beyond the shorter of the two
        // files.
        if (entries[a].length == entries[b].length &&
            std::memcmp(entries[a].file, entries[b].file, static_cast<std::size_t>(entries[a].length)) == 0)
            continue;
        // Reported at the later entry, naming the earlier one it differs from, e.g. entry 3
        // "SKY.pcx" and entry 30 "sky.pcx".
        return fail(fault, fault_at(entries[b].offset,
                                    "entry %zu \"%s\" and entry %zu \"%s\" name one file but hold "
                                    "different bytes",
                                    a + 1, shown(entries[a]).c_str(), b + 1, shown(entries[b]).c_str()));
    }
    return true;
}

}  // namespace

bool check_entry_names(const package_view& package, package_fault& fault) {
    for (std::size_t e = 0; e < package.entries.size(); ++e) {
        const package_entry& entry = package.entries[e];
        const char* name = entry.name;
        const std::size_t n = e + 1;
        // An empty name would make the entry's file the target directory itself.
        if (*name == '\0') return fail(fault, fault_at(entry.offset, "entry %zu has an empty name", n));
        // A letter followed by a colon, as in "C:x"; OR-ing with 0x20 folds ASCII upper case to
        // lower case for the range test.
        const bool drive = ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z' && name[1] == ':');
        const char* rule = nullptr;
        // The order of the tests decides the message: a name that starts with '/' is reported as
        // an absolute path, not as holding a separator.
        if (name[0] == '/' || name[0] == '\\' || drive)
            rule = "is an absolute path";
        else if (std::strpbrk(name, "/\\:"))
            rule = "holds a path separator";
        else if (std::strspn(name, ".") == std::strlen(name))
            rule = "names a directory";
        if (rule) return fail(fault, fault_at(entry.offset, "entry %zu name \"%s\" %s", n, shown(entry).c_str(), rule));
    }
    return true;
}

bool check_reproducible(const package_view& package, package_fault& fault) {
    for (std::size_t r = 0; r < package.rows.size(); ++r) {
        if (!check_row(package.rows[r], package.rows.size(), r, fault)) return false;
    }
    // The sequence check runs before the same-file check, so a wrongly named entry is reported
    // before two files that differ.
    return check_entry_sequence(package, fault) && check_same_files(package, fault);
}

std::string list_text(const package_view& package) {
    std::string text;
    char line[64];
    for (const package_row& row : package.rows) {
        // Appends exactly the length that list_line returns, then CR LF, the line end that
        // pictures.lst is written with.
        text.append(line, static_cast<std::size_t>(list_line(row, line, sizeof line)));
        text += "\r\n";
    }
    return text;
}
