// lgrpack: writes the package "NONAME.LGR" from "pictures.lst" and the PCX
// file of every picture in the current directory, and ends the program on
// every path.
#include <cstdio>
#include <cstring>
#include <new>
#include <span>

#include "fatal.h"
#include "output_file.h"
#include "packer.h"
#include "piclist.h"
#include "platform.h"

namespace {

constexpr int copy_piece = 60000;
// One whole picture file plus the read that crosses the limit.
constexpr int copy_buffer_size = 2200000;

unsigned char* copy_buffer = nullptr;

// Reads NAME.pcx into the copy buffer, which is had once and kept; the
// reading stops as soon as the file is known to be too long.
pack_status read_picture_file(int, const char* file, std::span<const unsigned char>& bytes) {
    if (!copy_buffer) {
        copy_buffer = new (std::nothrow) unsigned char[copy_buffer_size];
        if (!copy_buffer) return pack_status::no_memory;
    }
    std::FILE* source = platform::open_input(file);
    if (!source) return pack_status::cannot_open;
    std::size_t length = 0;
    while (length <= static_cast<std::size_t>(entry_file_limit)) {
        const std::size_t got = std::fread(copy_buffer + length, 1, copy_piece, source);
        if (got == 0) break;
        length += got;
    }
    std::fclose(source);
    bytes = {copy_buffer, length};
    return pack_status::ok;
}

}  // namespace

int main() {
    char package_name[11];
    std::strcpy(package_name, "NONAME.LGR");
    output_file output;
    std::FILE* package = output.open(package_name);
    if (!package) user_error("Could not open for writing the file: ", package_name);

    piclist* list = new (std::nothrow) piclist;
    if (!list) internal_error("memory!");

    // Held in static storage: the stack may have no room left to grow when
    // memory is short, and running out of it is not a message but a crash.
    static file_sink out(package);
    pack_fault fault;
    if (pack(*list, read_picture_file, out, fault) != pack_status::ok)
        user_error(pack_status_message(fault.status).text, pack_fault_detail(fault, *list, package_name));
    if (!output.commit()) user_error("Could not write to file: ", package_name);
    report_done("LGR file is written: ", package_name);
}
