/*
 * Builds, from the rows alone, the exact bytes a packed set should have. The layout is a header,
 * then the row block stored column by column, then one entry per picture that needs a file, then
 * four fixed trailer bytes. entry_names decides which pictures get entries and picture_bytes gives
 * each entry's content. The tests write their PCX files with the same two functions, so the files
 * and the expectation always agree.
 */
#include "package_expectation.h"

namespace packtest {

using lgrtest::append;
using lgrtest::append_le32;

// The 25 pictures that get entries before any row, in this order, so even an empty list gives 25
// entries.
const char* const required[25] = {"Q1BODY",  "Q2BODY",   "Q1THIGH",  "Q2THIGH",  "Q1LEG",   "Q2LEG",  "Q1FORARM",
                                  "Q2FORARM", "Q1BIKE",  "Q2BIKE",   "Q1SUSP1",  "Q2SUSP1", "Q1HEAD", "Q2HEAD",
                                  "Q1UP_ARM", "Q2UP_ARM", "Q1SUSP2", "Q2SUSP2",  "Q1WHEEL", "Q2WHEEL", "QFLAG",
                                  "QEXIT",    "QKILLER",  "QCOLORS", "QFRAME"};

bytes picture_bytes(const std::string& name) {
    bytes content;
    append(content, "PCX of " + name);
    // After the prefix come name.size() * 37 bytes seeded by the first letter; for example "QEXIT"
    // adds 185 bytes to its 12-byte prefix.
    for (std::size_t i = 0; i < name.size() * 37; ++i) content.push_back(static_cast<unsigned char>(i * 7 + name[0]));
    return content;
}

std::vector<std::string> entry_names(const std::vector<row>& rows) {
    std::vector<std::string> names(required, required + 25);
    for (const row& r : rows) {
        // Rows of type 103 (opti in the lists) get no entry, while every other row gets one,
        // duplicates included.
        if (r.type != 103) names.push_back(r.name);
    }
    return names;
}

bytes expected_package(const std::vector<row>& rows) {
    const std::vector<std::string> entries = entry_names(rows);
    bytes out;
    append(out, "LGR12");
    // Header: the five-byte tag and three little-endian words, 17 bytes in all.
    append_le32(out, entries.size());
    append_le32(out, 1002);
    append_le32(out, rows.size());
    for (const row& r : rows) {
        std::string field = r.name;
        // Names are padded with NULs or cut to exactly 10 bytes.
        field.resize(10, '\0');
        append(out, field);
    }
    // Each column is written for all rows before the next one, so n rows take 10n + 16n = 26n
    // bytes after the 17-byte header.
    for (const row& r : rows) append_le32(out, static_cast<unsigned long>(r.type));
    for (const row& r : rows) append_le32(out, static_cast<unsigned long>(r.distance));
    for (const row& r : rows) append_le32(out, static_cast<unsigned long>(r.cutting));
    for (const row& r : rows) append_le32(out, static_cast<unsigned long>(r.transparency));
    for (const std::string& name : entries) {
        std::string field = name + ".pcx";
        // Each entry is a 20-byte file name and a 4-byte length (24 bytes), followed by the
        // content.
        field.resize(20, '\0');
        append(out, field);
        bytes content = picture_bytes(name);
        append_le32(out, content.size());
        out.insert(out.end(), content.begin(), content.end());
    }
    // A fixed four-byte trailer ends every package.
    out.insert(out.end(), {0xE7, 0x05, 0x2E, 0x0B});
    return out;
}

std::string opti_rows(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "I" + std::to_string(i) + " opti\n";
    return text;
}

}  // namespace packtest
