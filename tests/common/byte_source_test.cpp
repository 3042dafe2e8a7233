// The byte sources of the decoders: every byte once and in order, whichever
// way it is taken, from memory and from a file across the places where its
// buffer refills. And the byte sinks of the encoders: every byte once and in
// order across their flushes, and a failed write that stays failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "byte_sink.h"
#include "byte_source.h"

namespace {

constexpr std::size_t size = 200000;  // three refills of a file source and a part

unsigned char expected(std::size_t i) { return static_cast<unsigned char>(i * 7 % 251); }

std::vector<unsigned char> numbered_bytes() {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = expected(i);
    return bytes;
}

// The same bytes from memory or from a file; a file source owns its file.
class source_under_test {
public:
    explicit source_under_test(bool from_file) : bytes_(numbered_bytes()) {
        if (!from_file) {
            source_ = std::make_unique<byte_source>(bytes_);
            return;
        }
        file_ = std::tmpfile();
        std::fwrite(bytes_.data(), 1, bytes_.size(), file_);
        std::rewind(file_);
        source_ = std::make_unique<file_source>(file_);
    }
    ~source_under_test() {
        source_.reset();
        if (file_) std::fclose(file_);
    }
    byte_source& in() { return *source_; }

private:
    std::vector<unsigned char> bytes_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<byte_source> source_;
};

class byte_sources : public ::testing::TestWithParam<bool> {};

TEST_P(byte_sources, bytes_one_at_a_time_then_the_end) {
    source_under_test s(GetParam());
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(s.in().get(), expected(i)) << i;
    EXPECT_EQ(s.in().get(), -1);
}

TEST_P(byte_sources, pieces_skips_and_the_end) {
    source_under_test s(GetParam());
    std::size_t at = 0;
    // Small pieces, pieces larger than a file's buffer (read straight into
    // place), and skips within and beyond the bytes that are there.
    for (const long piece : {3L, 65533L, -10L, 7L, 70000L, -40000L, 1L, 20000L}) {
        if (piece < 0) {
            s.in().skip(static_cast<std::size_t>(-piece));
            at += static_cast<std::size_t>(-piece);
            continue;
        }
        std::vector<unsigned char> got(static_cast<std::size_t>(piece));
        ASSERT_TRUE(s.in().read(got.data(), got.size())) << at;
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected(at + i)) << at + i;
        at += got.size();
    }
    std::vector<unsigned char> rest(size - at + 1);
    EXPECT_FALSE(s.in().read(rest.data(), rest.size()));
}

TEST_P(byte_sources, window_keeps_what_is_not_taken_when_it_fills) {
    source_under_test s(GetParam());
    byte_source& in = s.in();
    std::size_t at = 0;
    while (at < size) {
        // Take all but one byte of what is there, then ask for two.
        if (in.available() < 2) in.fill(2);
        const std::size_t available = in.available();
        ASSERT_GE(available, 1u);
        const unsigned char* window = in.window();
        for (std::size_t i = 0; i < available; ++i) ASSERT_EQ(window[i], expected(at + i)) << at + i;
        const std::size_t taken = available > 1 ? available - 1 : 1;
        in.take(taken);
        at += taken;
    }
    EXPECT_EQ(in.fill(2), 0u);
}

TEST_P(byte_sources, a_skip_past_the_end_leaves_nothing) {
    source_under_test s(GetParam());
    s.in().skip(size - 1);
    EXPECT_EQ(s.in().get(), expected(size - 1));
    s.in().skip(1000);
    EXPECT_EQ(s.in().get(), -1);
}

INSTANTIATE_TEST_SUITE_P(memory_and_file, byte_sources, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "file" : "memory"; });

// Writes the numbered bytes in pieces of every kind: put, put_byte, and
// through the cursor after asking for room.
void write_numbered(byte_sink& out) {
    std::size_t at = 0;
    const std::vector<unsigned char> bytes = numbered_bytes();
    while (at < size) {
        switch (at % 3) {
            case 0: {
                const std::size_t piece = std::min<std::size_t>(70001, size - at);
                out.put(bytes.data() + at, piece);
                at += piece;
                break;
            }
            case 1: out.put_byte(bytes[at++]); break;
            default: {
                const std::size_t piece = std::min<std::size_t>(1000, size - at);
                out.room(piece);
                unsigned char* cursor = out.cursor();
                for (std::size_t i = 0; i < piece; ++i) *cursor++ = bytes[at + i];
                out.advance_to(cursor);
                at += piece;
            }
        }
    }
    out.flush();
}

TEST(byte_sinks, memory_gets_every_byte_in_order) {
    std::vector<unsigned char> written;
    memory_sink out(written);
    write_numbered(out);
    EXPECT_FALSE(out.failed());
    EXPECT_EQ(written, numbered_bytes());
}

TEST(byte_sinks, a_file_gets_every_byte_in_order) {
    std::FILE* file = std::tmpfile();
    {
        file_sink out(file);
        write_numbered(out);
        EXPECT_FALSE(out.failed());
    }
    std::rewind(file);
    std::vector<unsigned char> read(size + 1);
    EXPECT_EQ(std::fread(read.data(), 1, read.size(), file), size);
    read.resize(size);
    EXPECT_EQ(read, numbered_bytes());
    std::fclose(file);
}

TEST(byte_sinks, a_failed_write_stays_failed) {
    std::FILE* file = std::tmpfile();
    std::FILE* reading = std::freopen(nullptr, "rb", file);  // writes to it fail
    ASSERT_NE(reading, nullptr);
    file_sink out(reading);
    out.put("abc", 3);
    EXPECT_FALSE(out.failed()) << "nothing is written before the buffer goes out";
    out.flush();
    EXPECT_TRUE(out.failed());
    out.put("d", 1);
    out.flush();
    EXPECT_TRUE(out.failed());
    std::fclose(reading);
}

}  // namespace
