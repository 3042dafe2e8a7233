// The picture-list reader on any bytes as "pictures.lst": parse_list, and
// list_reader a line at a time.
//
// A list that parse_list accepts must keep the rules of the picture list
// (below), and its rows written back one per line in plain form must read
// back to the same picture list. A list it refuses must name a fault that
// the line reader meets at the same line with the same detail.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "finding.h"
#include "piclist.h"

namespace {

bool name_ok(const char* field) {
    const std::size_t length = strnlen(field, picture_name_size);
    if (length < 1 || length > 8) return false;
    for (std::size_t i = length; i < picture_name_size; ++i) {
        if (field[i] != 0) return false;
    }
    return std::strcspn(field, ". \t\n/\\:") == length;
}

bool row_ok(const piclist& list, int r) {
    const std::int32_t type = list.type[r];
    const std::int32_t transparency = list.transparency[r];
    const bool has_transparency = transparency >= transparency_no && transparency <= transparency_br;
    if (!name_ok(list.name[r])) return false;
    switch (type) {
        case type_pict:
        case type_text:
            return list.distance[r] >= 0 && list.distance[r] <= 999 && list.cutting[r] >= cutting_u &&
                   list.cutting[r] <= cutting_s && has_transparency;
        case type_mask: return list.distance[r] == 0 && list.cutting[r] == 0 && has_transparency;
        case type_opti: return list.distance[r] == 0 && list.cutting[r] == 0 && transparency == 0;
        default: return false;
    }
}

bool row_empty(const piclist& list, int r) {
    for (char c : list.name[r]) {
        if (c != 0) return false;
    }
    return list.type[r] == 0 && list.distance[r] == 0 && list.cutting[r] == 0 && list.transparency[r] == 0;
}

void check_rules(const piclist& list) {
    if (list.count < 0 || list.count >= piclist_line_limit) fuzz::finding("row count out of range");
    for (int r = 0; r < list.count; ++r) {
        if (!row_ok(list, r)) fuzz::finding("a row breaks the rules of the picture list");
    }
    for (int r = list.count; r < piclist_capacity; ++r) {
        if (!row_empty(list, r)) fuzz::finding("a row behind the count is not zero");
    }
}

const char* keyword(std::int32_t code) {
    switch (code) {
        case type_pict: return "pict";
        case type_text: return "text";
        case type_mask: return "mask";
        case transparency_no: return "NO";
        case transparency_t0: return "T0";
        case transparency_tl: return "TL";
        case transparency_tr: return "TR";
        case transparency_bl: return "BL";
        case transparency_br: return "BR";
        default: return "opti";
    }
}

// One row per line. A carriage return in a name is written twice: the
// reader drops the first of two.
std::string plain_text(const piclist& list) {
    std::string text;
    for (int r = 0; r < list.count; ++r) {
        for (const char* c = list.name[r]; *c; ++c) text += *c == '\r' ? std::string("\r\r") : std::string(1, *c);
        text += ' ';
        text += keyword(list.type[r]);
        if (list.type[r] == type_pict || list.type[r] == type_text)
            text += ' ' + std::to_string(list.distance[r]) + ' ' + "UGS"[list.cutting[r]];
        if (list.type[r] != type_opti) text += std::string(" ") + keyword(list.transparency[r]);
        text += '\n';
    }
    return text;
}

// The first line that list_reader finds no row in must be parse_list's fault.
void check_line_reader(std::span<const unsigned char> text, list_status status, const list_fault& fault) {
    byte_source in(text);
    list_reader reader(in);
    list_row row;
    list_fault first;
    list_status met;
    int rows = 0;
    while ((met = reader.next(row, first)) == list_status::row) ++rows;
    if (met != status) fuzz::finding("the line reader and parse_list stop for different reasons");
    if (status == list_status::end) return;
    if (first.line != fault.line || std::strcmp(first.detail, fault.detail) != 0)
        fuzz::finding("the line reader and parse_list name different lines or details");
    if (status != list_status::too_many_lines && first.line != rows + 1)
        fuzz::finding("a fault's line is not the line after the rows read");
    if (!list_status_text(status)) fuzz::finding("a fault without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> text(data, size);
    const auto list = std::make_unique<piclist>(piclist::empty);
    list_fault fault;
    const list_status status = parse_list(text, *list, fault);
    check_line_reader(text, status, fault);
    if (status != list_status::end) return 0;
    check_rules(*list);

    const std::string plain = plain_text(*list);
    const auto again = std::make_unique<piclist>(piclist::empty);
    if (parse_list({reinterpret_cast<const unsigned char*>(plain.data()), plain.size()}, *again, fault) !=
        list_status::end)
        fuzz::finding("the plain form of an accepted list is refused");
    if (std::memcmp(list.get(), again.get(), sizeof(piclist)) != 0)
        fuzz::finding("the plain form of an accepted list reads back differently");
    return 0;
}
