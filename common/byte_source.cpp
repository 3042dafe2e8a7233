#include "byte_source.h"

#include <algorithm>
#include <cstring>

bool byte_source::read_across(void* into, std::size_t count) {
    auto* out = static_cast<unsigned char*>(into);
    for (;;) {
        const std::size_t have = std::min(count, available());
        if (have > 0) std::memcpy(out, next_, have);
        next_ += have;
        out += have;
        count -= have;
        if (count == 0) return true;
        // Pieces as large as a file's buffer go straight from the stream
        // into place.
        if (count >= file_source::capacity) return read_behind(out, count) == count;
        if (fill(count) == 0) return false;
    }
}

void byte_source::skip(std::size_t count) {
    const std::size_t have = std::min(count, available());
    next_ += have;
    if (count > have) skip_behind(count - have);
}

void file_source::refill(std::size_t count) {
    const std::size_t kept = available();
    std::memmove(bytes_, next_, kept);
    next_ = bytes_;
    end_ = bytes_ + kept;
    count = std::min(count, capacity);
    while (available() < count) {
        const std::size_t got = std::fread(bytes_ + available(), 1, capacity - available(), file_);
        if (got == 0) break;
        end_ += got;
    }
}

std::size_t file_source::read_behind(unsigned char* into, std::size_t count) {
    return std::fread(into, 1, count, file_);
}

void file_source::skip_behind(std::size_t count) {
    // A seek past the end is no error: the reads after it find the end.
    std::fseek(file_, static_cast<long>(count), SEEK_CUR);
}
