/*
 * Moves a sink's bytes to where they go: put() copies in pieces that fit the free part, flushing
 * whenever the buffer is full, and flush() hands the filled part to write_out() and then empties
 * the buffer whether that worked or not.
 */
#include "byte_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

void byte_sink::put(const void* bytes, std::size_t count) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        if (cursor_ == limit_) flush();
        const std::size_t piece = std::min(count, static_cast<std::size_t>(limit_ - cursor_));
        std::memcpy(cursor_, from, piece);
        cursor_ += piece;
        from += piece;
        count -= piece;
    }
}

void byte_sink::flush() {
    const std::size_t used = static_cast<std::size_t>(cursor_ - buffer_);
    // errno is cleared first so that a failing write that sets none is reported as EIO; after the
    // first failure, flushed bytes are dropped unwritten.
    errno = 0;
    if (used > 0 && !failed_ && !write_out(buffer_, used)) {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }
    cursor_ = buffer_;
}

bool file_sink::write_out(const unsigned char* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file_) == count;
}

bool memory_sink::write_out(const unsigned char* bytes, std::size_t count) {
    out_.insert(out_.end(), bytes, bytes + count);
    return true;
}
