/*
 * Ties the PCX reader and writer to files on disk. pcxload wraps an open file in a file_source and
 * runs read_pcx. pcxsave streams rows through pcx_writer, and pcxpalette reads the palette trailer
 * from the end of the file. Each failure ends the program through pcx_stop, user_error or
 * internal_error. pcx_writer sends its encoder's bytes through a file_sink into an output_file,
 * which is committed in finish; a failure callback, when given, runs before the default message.
 */
#include "pcx_file.h"

#include "fatal.h"
#include "platform.h"


// pcx_status_message says whether the status counts as a user error and whether its text names the
// file. When it does not name the file, the detail is null.
void pcx_stop(pcx_status status, const char* name) {
    const pcx_message message = pcx_status_message(status);
    const char* detail = message.names_file ? name : nullptr;
    if (message.user) user_error(message.text, detail);
    internal_error(message.text, detail);
}

void pcxload(pic8& picture, const char* name, std::FILE* file) {
    file_source in(file);
    const pcx_status status = read_pcx(in, picture);
    if (status != pcx_status::ok) pcx_stop(status, name);
}

std::int32_t pcxsave(const pic8& picture, const char* name, const unsigned char* palette) {
    pcx_writer writer(name, picture.xsize(), picture.ysize());
    for (std::int32_t y = 0; y < picture.ysize(); ++y) writer.put_row(picture.row(y));
    writer.finish(palette);
    return 1;
}

// The last 769 bytes, tested in the order of the stream's reads: the
// marker byte must be there and be 0C before the palette is missed;
// pcx_read_palette then scales the palette.
void pcxpalette(const char* name, unsigned char* buffer) {
    std::FILE* file = platform::open_input(name);
    if (!file) user_error("Could not open PCX file!:", name);
    // A file shorter than the trailer makes the seek before its start fail, which is reported as a
    // palette cut short.
    if (std::fseek(file, -pcx_trailer_size, SEEK_END) != 0) pcx_stop(pcx_status::palette_cut_short, name);
    unsigned char trailer[pcx_trailer_size];
    const std::size_t got = std::fread(trailer, 1, sizeof trailer, file);
    if (got == 0) user_error("Cannot read from file!:", name);
    if (trailer[0] != pcx_palette_marker) pcx_stop(pcx_status::palette_marker, name);
    if (got != sizeof trailer) user_error("Cannot read from file!: ", name);
    std::fclose(file);
    pcx_read_palette(trailer, buffer);
}

// The initialisers run in declaration order. output_ opens the file, sink_ wraps what open
// returned, and encoder_ is built on sink_. A failed open is therefore tested only after all three
// are made.
pcx_writer::pcx_writer(const char* name, std::int32_t width, std::int32_t height, failure failed)
    : name_(name), failed_(failed), sink_(output_.open(name)), encoder_(sink_, width, height) {
    if (!output_.file()) stop("pcxsave-ben nem nyilik file!: ", output_.error());
}

// A failure callback, when given, runs first with the name and the saved error. If it returns,
// internal_error ends the program with the message.
void pcx_writer::stop(const char* message, int error) const {
    if (failed_) failed_(name_, error);
    internal_error(message, name_);
}

void pcx_writer::put_row(const unsigned char* row) {
    encoder_.put_row(row);
    // Write failures are read off the sink after each row, so the first failing row stops the
    // program.
    if (sink_.failed()) stop("pcxsave-ben nem ir!: ", sink_.error());
}

void pcx_writer::finish(const unsigned char* palette) {
    encoder_.finish(palette);
    if (sink_.failed()) stop("pcxsave-ben nem ir!: ", sink_.error());
    // A failure to commit the finished file stops the program as a write failure does.
    if (!output_.commit()) stop("pcxsave-ben nem ir!: ", output_.error());
}
