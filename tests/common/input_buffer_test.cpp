// The read buffer of the decoders: every byte once and in order, whichever
// way it is taken, across the places where the buffer refills.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "input_buffer.h"

namespace {

// A file of size bytes that differ from their neighbours.
std::FILE* numbered_file(std::size_t size) {
    std::FILE* file = std::tmpfile();
    for (std::size_t i = 0; i < size; ++i) std::fputc(static_cast<int>(i * 7 % 251), file);
    std::rewind(file);
    return file;
}

unsigned char expected(std::size_t i) { return static_cast<unsigned char>(i * 7 % 251); }

constexpr std::size_t file_size = 200000;  // three refills and a part

TEST(input_buffer, bytes_one_at_a_time_then_the_end) {
    std::FILE* file = numbered_file(file_size);
    input_buffer in(file);
    for (std::size_t i = 0; i < file_size; ++i) ASSERT_EQ(in.get(), expected(i)) << i;
    EXPECT_EQ(in.get(), -1);
    std::fclose(file);
}

TEST(input_buffer, pieces_across_refills_and_past_the_end) {
    std::FILE* file = numbered_file(file_size);
    input_buffer in(file);
    std::size_t at = 0;
    // Small pieces, one larger than the buffer (read straight into place).
    for (std::size_t piece : {3u, 65533u, 7u, 70000u, 1u, 40000u}) {
        std::vector<unsigned char> got(piece);
        ASSERT_TRUE(in.read(got.data(), piece)) << at;
        for (std::size_t i = 0; i < piece; ++i) ASSERT_EQ(got[i], expected(at + i)) << at + i;
        at += piece;
    }
    std::vector<unsigned char> rest(file_size - at + 1);
    EXPECT_FALSE(in.read(rest.data(), rest.size()));
    std::fclose(file);
}

TEST(input_buffer, window_keeps_what_is_not_taken_when_it_fills) {
    std::FILE* file = numbered_file(file_size);
    input_buffer in(file);
    std::size_t at = 0;
    while (at < file_size) {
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
    std::fclose(file);
}

}  // namespace
