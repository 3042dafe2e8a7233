/*
 * Implements pic15's storage, pixel access, fills, and TGA load and save. lay_out is the one place
 * that sets the size and takes storage; alloc, the constructors and read_tga all go through it.
 * Its status is either returned (allocate, read_tga) or turned into a program-ending message by
 * stop. The file-name constructor and save pick the format by searching the name for a ".tga"
 * ending, then hand a file_source or file_sink to the TGA reader or writer. All fills share one
 * row buffer, which limits a fill to Fillboxbuffersize pixels per row.
 */
#include "pic15.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fatal.h"
#include "output_file.h"
#include "platform.h"
#include "text.h"

namespace {

// A status of the TGA reader or of the storage ends the program with its
// message; a row too wide for a block names the width.
[[noreturn]] void stop(tga_status status, std::int32_t width) {
    // Only too_wide names the width, e.g. 30000 shown as "30000"; 16 bytes hold any int32 with its
    // sign.
    if (status == tga_status::too_wide) {
        char shown[16];
        std::snprintf(shown, sizeof shown, "%d", static_cast<int>(width));
        internal_error(tga_status_text(status), shown);
    }
    internal_error(tga_status_text(status));
}

// The whole rest of the name from dot must equal ".tga" ignoring case, so "a.tga.bak" fails at
// both of its dots.
bool names_tga_at(const char* dot) { return same_nocase(dot, ".tga"); }

// One row of fill colour shared by every fill, taken by the first fill and
// kept to the end of the program; its size is the widest fill.
std::unique_ptr<std::uint16_t[]> Fillboxbuffer;

}  // namespace

void check_row_fits(std::int32_t width) {
    if (!pic15_rows::row_fits(width)) stop(tga_status::too_wide, width);
}

tga_status pic15::lay_out(std::int32_t new_width, std::int32_t new_height) {
    // The size is set before the checks, so a refused size still shows through xsize and ysize;
    // the file constructor relies on width_ for its too_wide message.
    width_ = new_width;
    height_ = new_height;
    if (new_width < 1 || new_height < 1) return tga_status::empty;
    if (!pic15_rows::row_fits(new_width)) return tga_status::too_wide;
    if (!pixels_.allocate(new_width, new_height)) return tga_status::no_memory;
    return tga_status::ok;
}

pic15::pic15(std::int32_t new_width, std::int32_t new_height) { alloc(new_width, new_height); }

pic15::pic15(const char* name) {
    const char* dot = std::strchr(name, '.');
    while (dot && !names_tga_at(dot)) dot = std::strchr(dot + 1, '.');
    if (!dot) internal_error("pic15 konstruktor nem talalt jo kiterjesztest nevben!: ", name);
    std::FILE* file = platform::open_input(name);
    if (!file) internal_error("Nem nyilik TGA file!: ", name);
    tga_status status;
    {
        file_source in(file);
        status = read_tga(in, *this);
    }
    std::fclose(file);
    if (status != tga_status::ok) stop(status, width_);
}

int pic15::alloc(std::int32_t new_width, std::int32_t new_height) {
    // Storage is taken only once; alloc on a picture that already has storage ends the program.
    if (!pixels_.empty()) internal_error("Bhiba pic15::lefoglalban!");
    const tga_status status = lay_out(new_width, new_height);
    if (status != tga_status::ok) stop(status, new_width);
    return 1;
}

void pic15::ppixel(std::int32_t x, std::int32_t y, std::uint16_t value) {
    if (pixels_.empty()) internal_error("pic15::ppixelben success = 0!");
    // Writes outside the picture are dropped; width_ and height_ equal the storage's size once
    // storage exists.
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    pixels_.row(y)[x] = value;
}

std::uint16_t pic15::gpixel(std::int32_t x, std::int32_t y) const {
    if (pixels_.empty()) internal_error("pic15::gpixelben success = 0!");
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
    return pixels_.row(y)[x];
}

void pic15::fillbox(std::uint16_t value) { fillbox(0, 0, width_ - 1, height_ - 1, value); }

// Every row of the rectangle is a copy of the shared fill row.
void pic15::fillbox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t value) {
    // Taken by the first fill and kept until the program ends; a failed nothrow allocation ends
    // the program.
    if (!Fillboxbuffer) {
        Fillboxbuffer.reset(new (std::nothrow) std::uint16_t[Fillboxbuffersize]);
        if (!Fillboxbuffer) internal_error("Fillboxbuffer-nel nincs eleg memoria!");
    }
    if (pixels_.empty()) internal_error("pic15::fillboxban success = 0!");
    // Corners are ordered, then clipped: e.g. (-5, 2) to (10, 1) on an 8x8 picture becomes x 0..7
    // and y 1..2, so count is 8.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    // A rectangle wholly right of or below the picture stops here; one wholly left of or above it
    // stops at the test after clipping.
    if (x1 >= width_ || y1 >= height_) return;
    x2 = std::min(x2, width_ - 1);
    y2 = std::min(y2, height_ - 1);
    if (x2 < 0 || y2 < 0) return;
    const std::int32_t count = x2 - x1 + 1;
    // The limit applies to the clipped width, so a wide rectangle over a narrow picture still
    // fills.
    if (count > Fillboxbuffersize) {
        internal_error("pic15::fillbox-ban x meret tul nagy! ", "Allitsd Fillboxbuffersize-t nagyobbra pic15-ben!");
    }
    std::fill_n(Fillboxbuffer.get(), count, value);
    // Each row pointer is fetched through row(), so the rows need not lie next to each other in
    // memory.
    for (std::int32_t y = y1; y <= y2; ++y) std::memcpy(row(y) + x1, Fillboxbuffer.get(), count * sizeof(std::uint16_t));
}

void pic15::save(const char* name) const {
    if (pixels_.empty()) internal_error("pic15::save-ben nem success!");
    const char* dot = std::strchr(name, '.');
    if (!dot) internal_error("pic15::save-ben nem talalt pontot nevben!: ", name);
    if (!names_tga_at(dot)) internal_error("pic15::save-ben nem ismeri kiterjesztest nevben!: ", name);
    // The output_file makes the file appear under its name only on commit; a write failure or a
    // failed commit ends the program.
    output_file output;
    std::FILE* file = output.open(name);
    if (!file) internal_error("Can't open tga file for writing!");
    file_sink out(file);
    tga_write(out, width_, height_, rows(), tga_form::raw16, true);
    if (out.failed() || !output.commit()) internal_error("Can't write to TGA file!: ", name);
}

tga_status read_tga(byte_source& in, pic15& picture, const picture_limits* limits) {
    tga_header header;
    const tga_status read = tga_read_header(in, header);
    if (read != tga_status::ok) return read;
    // Limits are checked before lay_out, so a header that claims too large a picture never gets
    // storage.
    if (limits && !limits->admit(header.width, header.height)) return tga_status::over_limits;
    const tga_status laid = picture.lay_out(header.width, header.height);
    if (laid != tga_status::ok) return laid;
    return tga_read_pixels(in, header, picture.rows());
}

tga_status read_tga(std::span<const unsigned char> file, pic15& picture, const picture_limits* limits) {
    byte_source in(file);
    return read_tga(in, picture, limits);
}
