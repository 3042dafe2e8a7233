/*
 * Drives the pack stage and keeps its one message table. pack writes the head, then walks every
 * visiting position, skipping opti rows. For each remaining row it checks the row, fetches the
 * entry's file through the caller's function, checks the file's length and writes the entry. The
 * first failure is recorded through a local helper and returned at once, which leaves the output
 * cut short. pack_fault_detail takes the detail kind of a status from the same table, so that kind
 * is set in one place.
 */
#include "packer.h"

#include "package_writer.h"

pack_message pack_status_message(pack_status status) {
    using enum pack_detail;
    switch (status) {
        case pack_status::ok: return {nullptr, none, nullptr};
        case pack_status::cannot_write_list:
            return {"Cannot write pictures.lst information!", none,
                    "the package cannot be written: make room on the disk or write it to another folder"};
        case pack_status::too_many_pictures:
            return {"Too many pcx files in PICTURES.LST file!", none,
                    "with the 25 pictures every set holds the rows must stay below 3000, or lgrpack stops: leave "
                    "out rows"};
        case pack_status::not_transparent:
            return {"Picture file must be transparent!", picture,
                    "a pict row with transparency NO, which lgrpack refuses: a pict picture must be "
                    "transparent; write TL, TR, BL, BR or T0, or make it a text row"};
        case pack_status::no_memory:
            return {"Not enough memory!", none,
                    "not enough memory to hold the file: close other programs and try again"};
        case pack_status::cannot_open:
            return {"Could not open for reading the file: ", file,
                    "cannot be opened, so lgrpack cannot pack it: put the file in the folder or make it readable"};
        case pack_status::too_long:
            return {"File is too long (>2000000bytes):", file,
                    "longer than 2000000 bytes, which lgrpack refuses: make the picture smaller or simpler"};
        case pack_status::empty_file:
            return {"File is 0 bytes:", file, "0 bytes, which lgrpack refuses: save the picture again"};
        case pack_status::cannot_write:
            return {"Could not write to file: ", package,
                    "the package cannot be written: make room on the disk or write it to another folder"};
    }
    // Reached only for a status value outside the enumerators listed above, which is treated like
    // ok.
    return {nullptr, none, nullptr};
}

const char* pack_fault_detail(const pack_fault& fault, const piclist& list, const char* package_name) {
    // The detail kind comes from the message table, so the two never disagree; e.g. too_long gives
    // file, so the detail is fault.file, such as "SKY.pcx".
    switch (pack_status_message(fault.status).detail) {
        case pack_detail::none: return nullptr;
        case pack_detail::picture: return visit_name(list, fault.position);
        case pack_detail::file: return fault.file.c_str();
        case pack_detail::package: return package_name;
    }
    return nullptr;
}

pack_status check_pack_row(std::int32_t type, std::int32_t transparency) {
    // Only a pict row with transparency NO is refused; text, mask and opti rows pass with any
    // transparency.
    return type == type_pict && transparency == transparency_no ? pack_status::not_transparent : pack_status::ok;
}

pack_status check_entry_length(std::size_t length) {
    if (length == 0) return pack_status::empty_file;
    if (length > static_cast<std::size_t>(entry_file_limit)) return pack_status::too_long;
    return pack_status::ok;
}

pack_status pack(const piclist& list, const entry_file_function& entry_file, byte_sink& out, pack_fault& fault) {
    auto fail = [&fault](pack_status status, int position, const char* file) {
        fault.status = status;
        fault.position = position;
        fault.file = file;
        return status;
    };
    // The count is computed before any entry is written, so the head never needs patching; it
    // counts the same non-opti positions that the loop below writes.
    write_package_head(out, list, package_entry_count(list));
    // Flushing here makes a failure of the head show now, as cannot_write_list, before any entry
    // file is fetched.
    out.flush();
    if (out.failed()) return fail(pack_status::cannot_write_list, -1, "");
    // Checked after the head, in the order of the statuses: a failed head is reported before
    // too_many_pictures, and a list with too many positions still leaves its head in out.
    if (visit_total(list) >= visit_limit) return fail(pack_status::too_many_pictures, -1, "");

    // One buffer serves every entry; entry_file_name zero-fills it on each call.
    char file[entry_name_size + 1];
    for (int i = 0; i < visit_total(list); ++i) {
        const std::int32_t type = visit_type(list, i);
        if (type == type_opti) continue;
        if (const pack_status status = check_pack_row(type, visit_transparency(list, i)); status != pack_status::ok)
            return fail(status, i, "");
        entry_file_name(list, i, file);
        std::span<const unsigned char> bytes;
        pack_status status = entry_file(i, file, bytes);
        // The length is checked only on bytes that the function delivered. A file that is given
        // cut short behind 2,000,000 bytes still measures above the limit, so it is refused as
        // too_long.
        if (status == pack_status::ok) status = check_entry_length(bytes.size());
        if (status != pack_status::ok) return fail(status, i, file);
        write_package_entry(out, file, bytes);
        if (out.failed()) return fail(pack_status::cannot_write, i, file);
    }
    write_package_end(out);
    out.flush();
    if (out.failed()) return fail(pack_status::cannot_write, -1, "");
    // On success the fault is reset to its defaults: status ok, position -1 and an empty file
    // name.
    fault = {};
    return pack_status::ok;
}
