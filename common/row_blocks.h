// The pixel storage of both picture classes: rows kept in blocks of whole
// rows, reached through a row table.
//
//   stride          = the width rounded up to a multiple of StrideMultiple
//                     pixels; the extra pixels of a row are zero and never
//                     read or written
//   rows per block  = BlockPixels / stride
//   blocks          = height / rows-per-block full blocks, then one shorter
//                     block for the remaining rows, if any
//   row table       = height pointers; entry y points at the first pixel of
//                     row y (row 0 is the top row); rows of one block lie one
//                     stride apart, rows of different blocks are not adjacent
//
//   pic15  16-bit words, stride a multiple of 2, blocks of 28672 pixels
//   pic8   bytes, stride a multiple of 4, blocks of 65280 bytes
//
// The storage owns the row table, the block table and every block. They
// come from the nothrow form of the global operator new (the tracked
// allocator in lgrpack and lgrcut), every pixel zeroed, and go back in the
// destructor; a block that was never handed out is not given back (the
// tracked allocator refuses to release null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

template <typename Pixel, std::int32_t BlockPixels, std::int32_t StrideMultiple>
class row_blocks {
public:
    row_blocks() = default;
    ~row_blocks() { release(); }
    row_blocks(const row_blocks&) = delete;
    row_blocks& operator=(const row_blocks&) = delete;

    static std::int64_t stride_of(std::int64_t width) {
        return (width + StrideMultiple - 1) / StrideMultiple * StrideMultiple;
    }
    // Whether one row of that width fits into a block.
    static bool row_fits(std::int64_t width) { return stride_of(width) <= BlockPixels; }

    // Lays out height rows of the width (at least 1 each, the row fitting a
    // block) on storage that holds none yet. False when memory runs out;
    // whatever was taken then goes back.
    bool allocate(std::int32_t width, std::int32_t height);

    bool empty() const { return rows_ == nullptr; }
    std::int32_t block_count() const { return block_count_; }
    Pixel* row(std::int32_t y) const { return rows_[y]; }
    Pixel* const* rows() const { return rows_; }

private:
    void release();

    Pixel** rows_ = nullptr;
    Pixel** blocks_ = nullptr;
    std::int32_t block_count_ = 0;
};

template <typename Pixel, std::int32_t BlockPixels, std::int32_t StrideMultiple>
bool row_blocks<Pixel, BlockPixels, StrideMultiple>::allocate(std::int32_t width, std::int32_t height) {
    const auto stride = static_cast<std::int32_t>(stride_of(width));
    const std::int32_t rows_per_block = BlockPixels / stride;
    const std::int32_t blocks = height / rows_per_block + (height % rows_per_block != 0 ? 1 : 0);

    rows_ = new (std::nothrow) Pixel*[height]();
    blocks_ = rows_ ? new (std::nothrow) Pixel*[blocks]() : nullptr;
    if (!blocks_) {
        release();
        return false;
    }
    block_count_ = blocks;
    for (std::int32_t k = 0; k < blocks; ++k) {
        const std::int32_t first_row = k * rows_per_block;
        const std::int32_t rows = height - first_row < rows_per_block ? height - first_row : rows_per_block;
        const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride);
        Pixel* block = new (std::nothrow) Pixel[pixels];
        if (!block) {
            release();
            return false;
        }
        std::memset(block, 0, pixels * sizeof(Pixel));
        blocks_[k] = block;
        for (std::int32_t r = 0; r < rows; ++r) rows_[first_row + r] = block + static_cast<std::size_t>(r) * stride;
    }
    return true;
}

template <typename Pixel, std::int32_t BlockPixels, std::int32_t StrideMultiple>
void row_blocks<Pixel, BlockPixels, StrideMultiple>::release() {
    if (rows_) delete[] rows_;
    if (blocks_) {
        for (std::int32_t k = 0; k < block_count_; ++k) {
            if (blocks_[k]) delete[] blocks_[k];
        }
        delete[] blocks_;
    }
    rows_ = nullptr;
    blocks_ = nullptr;
    block_count_ = 0;
}
