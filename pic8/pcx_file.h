// PCX files on disk for lgrcut and lgr reduce: the file forms of the PCX
// reader and writer (pcx.h). Each is a thin wrapper: it opens or creates
// the file, runs the reader or writer over it and ends the program through
// the error routines with the message of what went wrong, passing the file
// name as the detail where the message names it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "byte_sink.h"
#include "output_file.h"
#include "pcx.h"
#include "pic8.h"

// Ends the program with the message of a status (pcx_status_message); name
// is the file's name, for the messages that name it.
[[noreturn]] void pcx_stop(pcx_status status, const char* name);

// Reads the header and the pixel rows from a file open at its start into a
// picture without storage (the file constructor of pic8 runs it). Leaves
// the file open. name is used in messages only.
void pcxload(pic8& picture, const char* name, std::FILE* file);

// Writes the picture with a 6-bit palette of 768 bytes; the file appears
// under name only once it is complete. Returns 1.
std::int32_t pcxsave(const pic8& picture, const char* name, const unsigned char* palette);

// Reads the palette trailer of a PCX file into the first 768 bytes of
// buffer, on the 6-bit scale. The file is found under its exact name or a
// name that differs only in case.
void pcxpalette(const char* name, unsigned char* buffer);

// Writes a PCX file a row at a time, for pictures that are never held whole
// (pcxsave writes through it): the header when it is made, each row as it
// comes, the palette at the end; the file appears under name only once it
// is finished. A file that cannot be made stops the program with
// "pcxsave-ben nem nyilik file!: ", a write that fails with
// "pcxsave-ben nem ir!: ".
class pcx_writer {
public:
    // What stops a program whose file cannot be made or written, in place of
    // the messages above: given the name and the system's reason (errno).
    using failure = void (*)(const char* name, int error);

    pcx_writer(const char* name, std::int32_t width, std::int32_t height, failure failed = nullptr);
    pcx_writer(const pcx_writer&) = delete;
    pcx_writer& operator=(const pcx_writer&) = delete;

    void put_row(const unsigned char* row);
    void finish(const unsigned char* palette);

private:
    [[noreturn]] void stop(const char* message, int error) const;

    const char* name_;
    failure failed_;
    output_file output_;
    file_sink sink_;
    pcx_encoder encoder_;
};
