// The allocation table of lgrpack and lgrcut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "fatal.h"
#include "test_support.h"
#include "tracked_alloc.h"

namespace {

using lgrtest::lines;
using lgrtest::run_in_child;
using lgrtest::scratch_dir;

void* take(std::size_t size) { return std::malloc(size); }
void give(void* p) { std::free(p); }
void* no_room(std::size_t) { return nullptr; }

// The table is large; keep it off the stack.
std::unique_ptr<alloc_table> fresh_table(alloc_table::heap_take heap = take) {
    return std::make_unique<alloc_table>(heap, give);
}

// Runs body against a fresh table in a child with "message.inf" present and
// returns the internal error message it stopped with.
std::string stop_message(const std::function<void(alloc_table&)>& body) {
    scratch_dir dir;
    dir.write("message.inf", "");
    auto result = run_in_child(dir.path(), [&] {
        auto table = fresh_table();
        body(*table);
    });
    EXPECT_EQ(result.status, 1);
    auto shown = lines(result.out);
    return shown.size() > 2 ? shown[2] : "(no message: " + result.out + ")";
}

TEST(alloc_table, misuse_is_an_internal_error) {
    EXPECT_EQ(stop_message([](alloc_table& t) { t.allocate(0); }), "void *operator new-ban size <= 0!");
    EXPECT_EQ(stop_message([](alloc_table& t) { t.release(nullptr); }), "void operator delete-ben ptr == NULL!");
    EXPECT_EQ(stop_message([](alloc_table& t) {
                  void* p = t.allocate(8);
                  t.release(p);
                  t.release(p);
              }),
              "void operator delete-ben nem talalja tombben ptr-t!");
    EXPECT_EQ(stop_message([](alloc_table& t) {
                  int foreign;
                  t.release(&foreign);
              }),
              "void operator delete-ben nem talalja tombben ptr-t!");
}

TEST(alloc_table, the_5001st_live_block_is_refused_until_one_is_released) {
    EXPECT_EQ(stop_message([](alloc_table& t) {
                  for (int i = 0; i <= alloc_table::slot_count; ++i) t.allocate(1);
              }),
              "void *operator new-ban nnics tombben hely!");
    auto table = fresh_table();
    void* blocks[alloc_table::slot_count];
    for (void*& block : blocks) block = table->allocate(1);
    EXPECT_EQ(table->live(), alloc_table::slot_count);
    table->release(blocks[1234]);
    blocks[1234] = table->allocate(1);
    EXPECT_NE(blocks[1234], nullptr);
    for (void* block : blocks) table->release(block);
    EXPECT_EQ(table->live(), 0);
}

TEST(alloc_table, hidden_without_marker) {
    scratch_dir dir;
    auto result = run_in_child(dir.path(), [] { fresh_table()->allocate(0); });
    EXPECT_EQ(result.out, "Sorry, internal error.\nPress a key!\n");
    EXPECT_EQ(result.status, 1);
}

TEST(alloc_table, an_empty_heap_gives_null_without_a_message) {
    auto table = fresh_table(no_room);
    EXPECT_EQ(table->allocate(100), nullptr);
    // The null block still holds its slot until the program ends, as the
    // caller stops the program at once.
    EXPECT_EQ(table->live(), 1);
}

// A heap that keeps released blocks, so the test can look at them.
unsigned char arena[3][64];
int next_block = 0;
void* arena_take(std::size_t) { return arena[next_block++]; }
void arena_keep(void*) {}

TEST(alloc_table, released_blocks_are_cleared_and_the_lowest_free_slot_is_reused) {
    next_block = 0;
    auto table = std::make_unique<alloc_table>(arena_take, arena_keep);
    auto* first = static_cast<unsigned char*>(table->allocate(64));
    auto* second = static_cast<unsigned char*>(table->allocate(40));
    auto* third = static_cast<unsigned char*>(table->allocate(64));
    std::memset(second, 0xAB, 64);
    table->release(second);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(second[i], 0) << i;
    EXPECT_EQ(second[40], 0xAB) << "only the requested size is cleared";
    // The freed slot is the lowest free one: releasing the third block and
    // then allocating twice fills slot 1 first, slot 2 next.
    table->release(third);
    next_block = 1;
    EXPECT_EQ(table->allocate(8), arena[1]);
    EXPECT_EQ(table->live(), 2);
    table->release(first);
}

}  // namespace
