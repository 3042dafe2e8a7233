// Reading a file in large pieces, for decoders that take it a few bytes at a
// time. One read of the standard stream fills the buffer (64 KiB) and the
// decoder takes its bytes from there, so a byte costs no call into the
// stream. The buffer reads ahead: where the stream stands afterwards is not
// defined, and the file is only to be closed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

class input_buffer {
public:
    explicit input_buffer(std::FILE* file) : file_(file) {}
    input_buffer(const input_buffer&) = delete;
    input_buffer& operator=(const input_buffer&) = delete;

    // The next byte, or -1 when the file has ended.
    int get() {
        if (next_ == end_ && !refill()) return -1;
        return bytes_[next_++];
    }

    // Copies the next count bytes; false when the file ends before them.
    // Pieces as large as the buffer go straight from the stream into place.
    bool read(void* into, std::size_t count) {
        auto* out = static_cast<unsigned char*>(into);
        for (;;) {
            const std::size_t have = std::min(count, end_ - next_);
            std::memcpy(out, bytes_ + next_, have);
            next_ += have;
            out += have;
            count -= have;
            if (count == 0) return true;
            if (count >= capacity) return std::fread(out, 1, count, file_) == count;
            if (!refill()) return false;
        }
    }

    // For decoders that take bytes in a tight loop, through a pointer of
    // their own: the bytes buffered and not yet taken start at window() and
    // number available(); take(n) takes n of them. fill(n) keeps the bytes
    // not taken and reads more behind them, until n (at most 64 KiB) are
    // there or the file ends, and returns how many are there.
    const unsigned char* window() const { return bytes_ + next_; }
    std::size_t available() const { return end_ - next_; }
    void take(std::size_t count) { next_ += count; }
    std::size_t fill(std::size_t count) {
        std::memmove(bytes_, bytes_ + next_, end_ - next_);
        end_ -= next_;
        next_ = 0;
        while (end_ < count) {
            const std::size_t got = std::fread(bytes_ + end_, 1, capacity - end_, file_);
            if (got == 0) break;
            end_ += got;
        }
        return end_;
    }

private:
    static constexpr std::size_t capacity = 1 << 16;

    bool refill() {
        next_ = 0;
        end_ = std::fread(bytes_, 1, capacity, file_);
        return end_ > 0;
    }

    std::FILE* file_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    unsigned char bytes_[capacity];
};
