// The tracked allocator of lgrpack and lgrcut.
//
// A fixed table of 5000 slots records every block handed out and not yet
// given back, with its requested size. Releasing a block clears it to zero
// before the heap gets it back. Misuse (a request for 0 bytes, a 5001st live
// block, releasing null or a block not in the table) is an internal error;
// an empty heap is not: allocate() then returns null and the caller reports
// the shortage in its own words.
//
// tracked_new.cpp routes every global operator new and delete of a program
// through program_heap(); only lgrpack and lgrcut link it. Their call sites
// use the nothrow forms and test for null.
#pragma once

#include <cstddef>
#include <cstdint>

class alloc_table {
public:
    static constexpr int slot_count = 5000;

    using heap_take = void* (*)(std::size_t);
    using heap_give = void (*)(void*);

    constexpr alloc_table(heap_take take, heap_give give) : take_(take), give_(give) {}

    void* allocate(std::size_t size);
    void release(void* address);

    // Number of blocks handed out and not given back.
    int live() const;

private:
    struct slot {
        std::uint32_t size;  // 0 marks a free slot
        void* address;
    };

    heap_take take_;
    heap_give give_;
    bool first_use_ = true;
    slot slots_[slot_count] = {};
};

// The table behind the program's operator new and delete.
alloc_table& program_heap();
