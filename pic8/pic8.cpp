#include "pic8.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fatal.h"
#include "pcx.h"
#include "text.h"

pic8::pic8(std::int32_t width, std::int32_t height) { success_ = alloc(width, height); }

pic8::pic8(const char* name, std::FILE* file) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) internal_error("pic8 konstruktor nem talalt pontot nevben!: ", name);
    if (!same_nocase(dot, ".pcx")) internal_error("pic8 konstruktor nem ismeri kiterjesztest nevben!: ", name);
    pcxload(*this, name, file);
}

// The tracked allocator refuses to release null, so only blocks that were
// handed out go back.
pic8::~pic8() {
    if (rows_) delete[] rows_;
    if (!blocks_) return;
    for (std::int32_t k = 0; k < block_count_; ++k) {
        if (blocks_[k]) delete[] blocks_[k];
    }
    delete[] blocks_;
}

std::int32_t pic8::alloc(std::int32_t width, std::int32_t height) {
    if (rows_ || blocks_) internal_error("Bhiba pic8::lefoglalban!");
    if (width > pic8_size_limit || height > pic8_size_limit) internal_error("sizep tul nagy pic8::lefoglalban!");
    xsize_ = width;
    ysize_ = height;
    if (width < 1 || height < 1) internal_error("sizep tul pici pic8::lefoglalban!");

    const std::int32_t stride = (width + 3) / 4 * 4;
    const std::int32_t rows_per_block = pic8_block_bytes / stride;
    const std::int32_t full_blocks = height / rows_per_block;
    block_count_ = full_blocks + (height % rows_per_block != 0 ? 1 : 0);

    rows_ = new (std::nothrow) unsigned char*[height]();
    blocks_ = rows_ ? new (std::nothrow) unsigned char*[block_count_]() : nullptr;
    if (!rows_ || !blocks_) user_error("pic8::alloc memory!");

    for (std::int32_t k = 0; k < block_count_; ++k) {
        const std::int32_t first_row = k * rows_per_block;
        const std::int32_t rows = std::min(rows_per_block, height - first_row);
        const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride);
        unsigned char* block = new (std::nothrow) unsigned char[bytes];
        if (!block) user_error("pic8::alloc memory!");
        std::memset(block, 0, bytes);
        blocks_[k] = block;
        for (std::int32_t r = 0; r < rows; ++r) rows_[first_row + r] = block + r * stride;
    }
    return 1;
}

void pic8::ppixel(std::int32_t x, std::int32_t y, unsigned char index) {
    if (!success_) internal_error("pic8::ppixelben success = 0!");
    if (x < 0 || x >= xsize_ || y < 0 || y >= ysize_) return;
    rows_[y][x] = index;
}

unsigned char pic8::gpixel(std::int32_t x, std::int32_t y) const {
    if (!success_) internal_error("pic8::gpixelben success = 0!");
    if (x < 0 || x >= xsize_ || y < 0 || y >= ysize_) return 0;
    return rows_[y][x];
}

std::int32_t pic8::save(const char* name, const unsigned char* palette) const {
    if (!success_) internal_error("pic8::save-ben nem success!");
    const char* dot = std::strchr(name, '.');
    if (!dot) internal_error("pic8::save-ben nem talalt pontot nevben!: ", name);
    if (!same_nocase(dot, ".pcx")) internal_error("pic8::save-ben nem ismeri kiterjesztest nevben!: ", name);
    return pcxsave(*this, name, palette);
}

void check_picture_size(std::int32_t width, std::int32_t height, const char* name) {
    if (width > pic8_size_limit || height > pic8_size_limit)
        user_error("The picture is wider or taller than 32767 pixels:", name);
}
