/*
 * Implements pic8 around lay_out, which records the size and then allocates the row_blocks
 * storage. read_pcx, a friend, parses the header, checks the size limit, lays out the picture and
 * decodes the rows straight into its row pointers, returning a status. alloc and
 * check_picture_size turn the same statuses into program stops through pcx_stop. Single-pixel
 * access tests storage and bounds; whole-row access tests nothing.
 */
#include "pic8.h"

#include <cstring>

#include "fatal.h"
#include "pcx_file.h"
#include "text.h"

namespace {

// Only the upper limit is tested here; a width or height below 1 is caught by lay_out as empty.
bool too_large(std::int32_t width, std::int32_t height) {
    return width > pic8_size_limit || height > pic8_size_limit;
}

}  // namespace

pic8::pic8(std::int32_t width, std::int32_t height) { alloc(width, height); }

pic8::pic8(const char* name, std::FILE* file) {
    // The last '.' picks the ending, so a name like a.b.pcx is read as PCX.
    const char* dot = std::strrchr(name, '.');
    if (!dot) internal_error("pic8 konstruktor nem talalt pontot nevben!: ", name);
    if (!same_nocase(dot, ".pcx")) internal_error("pic8 konstruktor nem ismeri kiterjesztest nevben!: ", name);
    pcxload(*this, name, file);
}

// The size is stored before it is tested, so a failed layout still reports the size asked for. For
// example, 0 by 5 leaves xsize 0 and ysize 5 and returns empty.
pcx_status pic8::lay_out(std::int32_t width, std::int32_t height) {
    xsize_ = width;
    ysize_ = height;
    if (width < 1 || height < 1) return pcx_status::empty;
    if (!pixels_.allocate(width, height)) return pcx_status::no_memory;
    return pcx_status::ok;
}

std::int32_t pic8::alloc(std::int32_t width, std::int32_t height) {
    // A picture that already has storage is refused. pcx_stop gets a null name because no file is
    // involved here.
    if (!pixels_.empty()) internal_error("Bhiba pic8::lefoglalban!");
    if (too_large(width, height)) internal_error("sizep tul nagy pic8::lefoglalban!");
    const pcx_status status = lay_out(width, height);
    if (status != pcx_status::ok) pcx_stop(status, nullptr);
    return 1;
}

void pic8::ppixel(std::int32_t x, std::int32_t y, unsigned char index) {
    if (pixels_.empty()) internal_error("pic8::ppixelben success = 0!");
    if (x < 0 || x >= xsize_ || y < 0 || y >= ysize_) return;
    pixels_.row(y)[x] = index;
}

unsigned char pic8::gpixel(std::int32_t x, std::int32_t y) const {
    if (pixels_.empty()) internal_error("pic8::gpixelben success = 0!");
    if (x < 0 || x >= xsize_ || y < 0 || y >= ysize_) return 0;
    return pixels_.row(y)[x];
}

std::int32_t pic8::save(const char* name, const unsigned char* palette) const {
    if (pixels_.empty()) internal_error("pic8::save-ben nem success!");
    // save looks at the first '.', not the last. For a.b.pcx the ending compared is .b.pcx, so it
    // is refused here.
    const char* dot = std::strchr(name, '.');
    if (!dot) internal_error("pic8::save-ben nem talalt pontot nevben!: ", name);
    if (!same_nocase(dot, ".pcx")) internal_error("pic8::save-ben nem ismeri kiterjesztest nevben!: ", name);
    return pcxsave(*this, name, palette);
}

pcx_status read_pcx(byte_source& in, pic8& picture) {
    pcx_header header;
    const pcx_status read = pcx_read_header(in, header);
    if (read != pcx_status::ok) return read;
    // The limit is tested before lay_out, so no storage is taken for an oversized picture.
    if (too_large(header.width(), header.height())) return pcx_status::too_large;
    const pcx_status laid = picture.lay_out(header.width(), header.height());
    if (laid != pcx_status::ok) return laid;
    return pcx_read_rows(in, header, picture.rows());
}

pcx_status read_pcx(std::span<const unsigned char> file, pic8& picture) {
    byte_source in(file);
    return read_pcx(in, picture);
}

void check_picture_size(std::int32_t width, std::int32_t height, const char* name) {
    if (too_large(width, height)) pcx_stop(pcx_status::too_large, name);
}
