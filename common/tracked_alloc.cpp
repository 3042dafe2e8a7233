/*
 * Keeps a fixed table of the heap blocks now live. allocate takes memory through the take_ hook
 * and records size and address in the first slot whose size is 0. release finds a block by its
 * address, clears its recorded bytes and hands it to give_. program_heap exposes one such table,
 * built over malloc and free.
 */
#include "tracked_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

void* alloc_table::allocate(std::size_t size) {
    if (first_use_) {
        first_use_ = false;
        for (slot& s : slots_) s = slot{0, nullptr};
    }
    if (size == 0) internal_error("void *operator new-ban size <= 0!");
    // A slot records sizes in 32 bits; nothing this large can be had anyway.
    void* address = size > UINT32_MAX ? nullptr : take_(size);
    for (slot& s : slots_) {
        if (s.size == 0) {
            s = slot{static_cast<std::uint32_t>(size), address};
            return address;
        }
    }
    internal_error("void *operator new-ban nnics tombben hely!");
}

void alloc_table::release(void* address) {
    if (!address) internal_error("void operator delete-ben ptr == NULL!");
    for (slot& s : slots_) {
        if (s.size != 0 && s.address == address) {
            // The clearing uses the size recorded when the block was handed out, so every
            // requested byte is zeroed before the heap gets it back.
            std::memset(address, 0, s.size);
            s = slot{0, nullptr};
            give_(address);
            return;
        }
    }
    internal_error("void operator delete-ben nem talalja tombben ptr-t!");
}

int alloc_table::live() const {
    int count = 0;
    for (const slot& s : slots_) count += s.size != 0 ? 1 : 0;
    return count;
}

namespace {

void* heap_take(std::size_t size) { return std::malloc(size); }
void heap_give(void* address) { std::free(address); }

// constinit makes the table constant-initialized, so it is ready before any dynamic initializer
// can reach operator new.
constinit alloc_table table{heap_take, heap_give};

}  // namespace

alloc_table& program_heap() { return table; }
