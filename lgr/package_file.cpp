/*
 * Loads LGR packages and palettes from named files for the commands, and turns each failure into a
 * user_error message that starts with the file's name. It also sends printf-style progress reports
 * to the stream that report_stream picks. Each file is read whole, refused when empty, then parsed
 * by read_package. load_palette accepts two kinds of file: a package, recognised by its leading
 * "LGR12", from whose first entry it reads the palette trailer, or any other file, which it treats
 * as a PCX file with a trailer.
 */
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "fatal.h"
#include "output_file.h"
#include "pcx.h"
#include "platform.h"
#include "whole_file.h"

namespace {

// The 6-bit palette of a PCX file's trailer; false when it has none.
bool trailer_palette(const unsigned char* file, std::size_t size, unsigned char* palette) {
    return pcx_read_palette({file, size}, palette) == pcx_status::ok;
}

[[noreturn]] void cannot_read(const char* name) {
    const std::string text = std::string("cannot read ") + name + ":";
    // Reads errno as read_whole left it, so this must run straight after the failed read. EINVAL
    // and EISDIR get one wording, EBADF on a standard-stream name gets another, and anything else
    // gets the platform's text.
    const bool not_regular = errno == EINVAL || errno == EISDIR;  // as open_input refuses them
    const bool closed = platform::is_standard_stream_name(name) && errno == EBADF;
    user_error(text.c_str(), not_regular ? "not a regular file"
                             : closed    ? "standard input is closed"
                                         : platform::error_text(errno));
}

// A file of no bytes, said the same way for every format.
void refuse_empty(const char* name, const std::vector<unsigned char>& bytes, const char* format) {
    if (!bytes.empty()) return;
    const std::string text = std::string(name) + ": " + empty_file_text(format);
    user_error(text.c_str());
}

}  // namespace

std::FILE* report_stream(const options& given, const char* output) {
    if (given.quiet) return nullptr;
    // Reports go to stderr when the output itself is standard output, so they never mix with the
    // written data. With no output they go to stdout.
    return output && output_is_standard_output(output) ? stderr : stdout;
}

void report(const options& given, const char* output, const char* format, ...) {
    std::FILE* stream = report_stream(given, output);
    if (!stream) return;
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stream, format, arguments);
    va_end(arguments);
}

const unsigned char* given_palette(const options& given, unsigned char* palette) {
    if (!given.palette) return nullptr;
    load_palette(given.palette, palette);
    return palette;
}

void package_error(const char* name, const package_fault& fault) {
    const std::string text = std::string(name) + ": " + describe(fault);
    user_error(text.c_str());
}

// The entries of package.view point into package.bytes, so the bytes must stay alive and unresized
// for as long as the view is used.
void load_package(const char* name, loaded_package& package) {
    if (!read_whole(name, package.bytes)) cannot_read(name);
    refuse_empty(name, package.bytes, "an LGR package");
    package_fault fault;
    if (!read_package(package.bytes, package.view, fault)) package_error(name, fault);
}

void load_palette(const char* name, unsigned char* palette) {
    loaded_package file;
    if (!read_whole(name, file.bytes)) cannot_read(name);
    refuse_empty(name, file.bytes, "a PCX file or an LGR package");
    const std::string magic = "LGR12";
    if (file.bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.bytes.begin())) {
        package_fault fault;
        if (!read_package(file.bytes, file.view, fault)) package_error(name, fault);
        // read_package accepts only packages of at least 25 entries, so front() always has an
        // entry to give.
        const package_entry& entry = file.view.entries.front();
        if (trailer_palette(entry.file, static_cast<std::size_t>(entry.length), palette)) return;
        const std::string text = std::string(name) + ": entry 1 (" + printable_name(entry.name, sizeof entry.name) +
                                 ") has no 256-colour palette";
        user_error(text.c_str());
    }
    if (trailer_palette(file.bytes.data(), file.bytes.size(), palette)) return;
    const std::string text = std::string(name) + ": no 256-colour palette at its end (a PCX file or an LGR package)";
    user_error(text.c_str());
}
