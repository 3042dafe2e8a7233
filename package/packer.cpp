#include "packer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "bytes.h"
#include "fatal.h"
#include "output_file.h"
#include "piclist.h"
#include "platform.h"

namespace {

constexpr int copy_piece = 60000;
// One whole picture file plus the read that crosses the limit.
constexpr int copy_buffer_size = 2200000;

char* copy_buffer = nullptr;

void write_or_stop(std::FILE* package, const void* bytes, std::size_t size, const char* package_name) {
    if (std::fwrite(bytes, 1, size, package) != size) user_error("Could not write to file: ", package_name);
}

// Appends the length and the bytes of one picture file to the package.
void copy_file(std::FILE* package, const char* picture, const char* package_name) {
    if (!copy_buffer) {
        copy_buffer = new (std::nothrow) char[copy_buffer_size];
        if (!copy_buffer) user_error("Not enough memory!");
    }
    std::FILE* source = platform::open_input(picture);
    if (!source) user_error("Could not open for reading the file: ", picture);
    std::int32_t length = 0;
    for (;;) {
        std::size_t got = std::fread(copy_buffer + length, 1, copy_piece, source);
        if (got == 0) break;
        length += static_cast<std::int32_t>(got);
        if (length > entry_file_limit) user_error("File is too long (>2000000bytes):", picture);
    }
    std::fclose(source);
    if (length == 0) user_error("File is 0 bytes:", picture);

    unsigned char size_field[4];
    put_le32(size_field, static_cast<std::uint32_t>(length));
    write_or_stop(package, size_field, sizeof size_field, package_name);
    for (std::int32_t done = 0; done < length; done += copy_piece) {
        const std::size_t piece = static_cast<std::size_t>(std::min(copy_piece, length - done));
        write_or_stop(package, copy_buffer + done, piece, package_name);
    }
}

}  // namespace

void write_entry_count(std::FILE* package, std::int32_t entries, const char* package_name) {
    unsigned char count_field[4];
    put_le32(count_field, static_cast<std::uint32_t>(entries));
    if (std::fseek(package, static_cast<long>(package_count_offset), SEEK_SET) != 0)
        user_error("Could not write to file: ", package_name);
    write_or_stop(package, count_field, sizeof count_field, package_name);
}

void packer() {
    char package_name[11];
    std::strcpy(package_name, "NONAME.LGR");
    output_file output;
    std::FILE* package = output.open(package_name);
    if (!package) user_error("Could not open for writing the file: ", package_name);
    write_or_stop(package, "LGR12aaaa", 9, package_name);

    piclist* list = new (std::nothrow) piclist;
    if (!list) internal_error("memory!");
    if (!list->writeblock(package)) user_error("Cannot write pictures.lst information!");
    check_visit_total(*list);

    std::int32_t entries = 0;
    char file_name[entry_name_size + 1];
    for (int i = 0; i < visit_total(*list); ++i) {
        const std::int32_t type = visit_type(*list, i);
        if (type == type_opti) continue;
        if (type == type_pict && list->transparency[i - required_pictures.count] == transparency_no)
            user_error("Picture file must be transparent!", visit_name(*list, i));
        std::memset(file_name, 0, sizeof file_name);
        std::snprintf(file_name, sizeof file_name, "%s.pcx", visit_name(*list, i));
        write_or_stop(package, file_name, entry_name_size, package_name);
        copy_file(package, file_name, package_name);
        ++entries;
    }
    write_or_stop(package, package_end_marker, sizeof package_end_marker, package_name);

    write_entry_count(package, entries, package_name);
    if (!output.commit()) user_error("Could not write to file: ", package_name);
    report_done("LGR file is written: ", package_name);
}
