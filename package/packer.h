// The pack stage: a package from the picture list and the file of every
// entry, written to a byte sink. lgrpack reads each NAME.pcx from disk;
// lgr build hands over PCX files made in memory. The stage never prints or
// ends the process: it says what is wrong, and where, in a pack_fault, and
// one table holds what lgrpack prints for it and what a checker says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "byte_sink.h"
#include "package_layout.h"
#include "piclist.h"

// In the order lgrpack meets them: the first one found is the one reported.
enum class pack_status : std::uint8_t {
    ok,
    cannot_write_list,  // the head or the picture-list block did not reach the output
    too_many_pictures,  // 25 + the rows reach 3000
    not_transparent,    // a pict row with transparency NO
    no_memory,          // no memory to hold an entry's file
    cannot_open,        // an entry's file cannot be opened
    too_long,           // an entry's file is longer than 2,000,000 bytes
    empty_file,         // an entry's file is 0 bytes
    cannot_write,       // an entry or the end marker did not reach the output
};

// What a fault's detail line names.
enum class pack_detail : std::uint8_t {
    none,
    picture,  // the picture's name, "SKY"
    file,     // the entry's file, "SKY.pcx"
    package,  // the package, "NONAME.LGR"
};

// For a status: what lgrpack prints, through user_error, and its detail;
// and for a checker, what is wrong and what to do, to stand behind the
// list line or the file at fault ("SKY.pcx:0: error: longer than 2000000
// bytes, which lgrpack refuses: ..."). Null texts for ok.
struct pack_message {
    const char* text;
    pack_detail detail;
    const char* advice;
};
pack_message pack_status_message(pack_status status);

// A fault and where it is: the visiting position (the required pictures 0
// to 24, then the rows; -1 for the package as a whole) and the entry's file
// name, empty when the fault is not an entry's.
struct pack_fault {
    pack_status status = pack_status::ok;
    int position = -1;
    std::string file;
};

// lgrpack's detail line for a fault: the picture's name, the entry's file
// or package_name, as pack_status_message says; null when there is none.
const char* pack_fault_detail(const pack_fault& fault, const piclist& list, const char* package_name);

// The rules, for a checker that writes nothing. A row: a pict row must be
// transparent (not_transparent). An entry's file: 1 to 2,000,000 bytes
// (empty_file, too_long).
pack_status check_pack_row(std::int32_t type, std::int32_t transparency);
pack_status check_entry_length(std::size_t length);

// Gives the bytes of the file of the entry at a visiting position, named
// file ("SKY.pcx"), in bytes, valid until the next call; or says why not
// (no_memory, cannot_open). A file longer than 2,000,000 bytes may be given
// cut short anywhere behind that length: pack refuses it by its length.
using entry_file_function =
    std::function<pack_status(int position, const char* file, std::span<const unsigned char>& bytes)>;

// Writes the package of the list to out: the head, flushed (a failure there
// is cannot_write_list), then every visiting position in order, opti rows
// skipped, each row checked, its file fetched and measured before its entry
// is written; the end marker, flushed. Returns ok when the whole package has
// gone out; otherwise the first fault's status, with the fault told in fault
// and the package cut short in out.
pack_status pack(const piclist& list, const entry_file_function& entry_file, byte_sink& out, pack_fault& fault);
