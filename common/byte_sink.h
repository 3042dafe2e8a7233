// Where the encoders put their bytes: a file, or bytes in memory. An
// encoder is written once against byte_sink; the bytes gather in the sink's
// buffer and go out in large pieces.
//
// An encoder with a tight loop writes through a pointer of its own: the
// free part of the buffer runs from cursor() to limit(); it writes there,
// says how far it got with advance_to(), and asks for room(n) before it
// runs short. A sink whose write fails stays failed: later bytes are
// dropped, and failed() tells the encoder's caller, which reports it, with
// error(): why the write failed (its errno).
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

class byte_sink {
public:
    virtual ~byte_sink() = default;
    byte_sink(const byte_sink&) = delete;
    byte_sink& operator=(const byte_sink&) = delete;

    unsigned char* cursor() const { return cursor_; }
    unsigned char* limit() const { return limit_; }
    void advance_to(unsigned char* to) { cursor_ = to; }

    // Makes room for count bytes (at most the buffer's size) at cursor(),
    // writing out what the buffer holds when needed.
    void room(std::size_t count) {
        if (static_cast<std::size_t>(limit_ - cursor_) < count) flush();
    }

    void put(const void* bytes, std::size_t count);
    void put_byte(unsigned char byte) {
        room(1);
        *cursor_++ = byte;
    }

    // Writes out what the buffer holds.
    void flush();

    bool failed() const { return failed_; }
    int error() const { return error_; }

protected:
    byte_sink(unsigned char* buffer, std::size_t capacity)
        : buffer_(buffer), cursor_(buffer), limit_(buffer + capacity) {}

    // Writes count bytes out; false when they could not all be written.
    virtual bool write_out(const unsigned char* bytes, std::size_t count) = 0;

private:
    unsigned char* buffer_;
    unsigned char* cursor_;
    unsigned char* limit_;
    bool failed_ = false;
    int error_ = 0;
};

// Writes to a file open for writing bytes, in pieces of 64 KiB.
class file_sink final : public byte_sink {
public:
    explicit file_sink(std::FILE* file) : byte_sink(bytes_, sizeof bytes_), file_(file) {}

private:
    bool write_out(const unsigned char* bytes, std::size_t count) override;

    std::FILE* file_;
    unsigned char bytes_[1 << 16];
};

// Appends to a vector of bytes (for files made in memory: tests, the
// example set, fuzzing). Memory comes from the heap's throwing form.
class memory_sink final : public byte_sink {
public:
    explicit memory_sink(std::vector<unsigned char>& out) : byte_sink(bytes_, sizeof bytes_), out_(out) {}

private:
    bool write_out(const unsigned char* bytes, std::size_t count) override;

    std::vector<unsigned char>& out_;
    unsigned char bytes_[1 << 12];
};
