// Every global operator new and delete of lgrpack and lgrcut goes through the
// tracked allocator. The program's own call sites use the nothrow forms and
// test for null; the throwing forms keep their promise and throw instead.
#include <new>

#include "tracked_alloc.h"

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return program_heap().allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return program_heap().allocate(size);
}

void* operator new(std::size_t size) {
    void* address = program_heap().allocate(size);
    if (!address) throw std::bad_alloc();
    return address;
}

void* operator new[](std::size_t size) {
    void* address = program_heap().allocate(size);
    if (!address) throw std::bad_alloc();
    return address;
}

void operator delete(void* address) noexcept { program_heap().release(address); }
void operator delete[](void* address) noexcept { program_heap().release(address); }
void operator delete(void* address, std::size_t) noexcept { program_heap().release(address); }
void operator delete[](void* address, std::size_t) noexcept { program_heap().release(address); }
void operator delete(void* address, const std::nothrow_t&) noexcept {
    program_heap().release(address);
}
void operator delete[](void* address, const std::nothrow_t&) noexcept {
    program_heap().release(address);
}
