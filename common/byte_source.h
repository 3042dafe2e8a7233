// Where the decoders take their bytes from: bytes in memory, or a file read
// in large pieces. A decoder is written once against byte_source and works
// on both; the file form refills a 64 KiB buffer behind the scenes, so a
// byte costs no call into the standard stream.
//
// The bytes that are there and not yet taken start at window() and number
// available(); take(n) takes n of them. A decoder with a tight loop keeps
// its own pointer into the window and says how far it got with take().
// fill(n) keeps what is not taken and brings more behind it, until n bytes
// (at most 64 KiB) are there or the source has ended. In memory everything
// is there from the start and fill() brings nothing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>

class byte_source {
public:
    explicit byte_source(std::span<const unsigned char> bytes)
        : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    virtual ~byte_source() = default;
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;

    const unsigned char* window() const { return next_; }
    std::size_t available() const { return static_cast<std::size_t>(end_ - next_); }
    void take(std::size_t count) { next_ += count; }

    // Returns available() afterwards.
    std::size_t fill(std::size_t count) {
        if (available() < count) refill(count);
        return available();
    }

    // The next byte, or -1 when the source has ended.
    int get() {
        if (next_ == end_ && fill(1) == 0) return -1;
        return *next_++;
    }

    // Copies the next count bytes; false when the source ends before them.
    bool read(void* into, std::size_t count) {
        if (count > available()) return read_across(into, count);
        std::memcpy(into, next_, count);
        next_ += count;
        return true;
    }

    // Passes over the next count bytes, or over the rest when fewer are left.
    void skip(std::size_t count);

protected:
    byte_source() = default;

    // read() of more bytes than the window holds.
    bool read_across(void* into, std::size_t count);

    // Brings more bytes behind the window (a file's next piece); the memory
    // form has none.
    virtual void refill(std::size_t) {}
    // Reads count bytes that lie behind the window straight into place;
    // returns how many arrived. Only called with the window empty.
    virtual std::size_t read_behind(unsigned char*, std::size_t) { return 0; }
    // Passes over count bytes behind the window (the window is empty).
    virtual void skip_behind(std::size_t) {}

    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
};

// A file open for reading bytes, from where it stands. The source reads
// ahead: where the stream stands afterwards is not defined, and the file is
// only to be closed.
class file_source final : public byte_source {
public:
    explicit file_source(std::FILE* file) : file_(file) { next_ = end_ = bytes_; }

    static constexpr std::size_t capacity = 1 << 16;

private:
    void refill(std::size_t count) override;
    std::size_t read_behind(unsigned char* into, std::size_t count) override;
    void skip_behind(std::size_t count) override;

    std::FILE* file_;
    unsigned char bytes_[capacity];
};
