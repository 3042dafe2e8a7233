// The picture-list reader on any bytes as "pictures.lst".
//
// A list that it accepts must keep the rules of the picture list (below),
// and its rows written back one per line in plain form must read back to the
// same picture list.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "piclist.h"
#include "stoppable.h"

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

// Reads the list from the named file; null when the reader stopped.
std::unique_ptr<piclist> read_list(const std::string& path) {
    std::unique_ptr<piclist> list;
    fuzz::run_stoppable([&] {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) fuzz::finding("cannot open the input file");
        list.reset(new piclist(file));
        std::fclose(file);
    });
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<piclist> list = read_list(fuzz::hold_input("pictures.lst", data, size));
    if (!list) return 0;
    check_rules(*list);

    const std::string text = plain_text(*list);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::unique_ptr<piclist> again = read_list(fuzz::hold_input("plain.lst", bytes, text.size()));
    if (!again) fuzz::finding("the plain form of an accepted list is refused");
    if (std::memcmp(list.get(), again.get(), sizeof(piclist)) != 0)
        fuzz::finding("the plain form of an accepted list reads back differently");
    return 0;
}
