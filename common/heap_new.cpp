// The global operator new and delete of lgrjoin and of our own tools: straight
// to the heap, with no exception ever made. A request for 0 bytes takes 1
// byte. When the heap has no room, the nothrow forms give null, so that the
// caller reports the shortage in its own words; the other forms, which the
// standard containers use, stop the program with "Not enough memory!". So a
// shortage is a message even when memory is so short that the C++ runtime
// has no room left for an exception.
#include <cstdlib>
#include <new>

#include "fatal.h"

namespace {

void* take(std::size_t size) { return std::malloc(size ? size : 1); }

void* take_or_stop(std::size_t size) {
    void* address = take(size);
    if (!address) user_error("Not enough memory!");
    return address;
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new(std::size_t size) { return take_or_stop(size); }
void* operator new[](std::size_t size) { return take_or_stop(size); }

void operator delete(void* address) noexcept { std::free(address); }
void operator delete[](void* address) noexcept { std::free(address); }
void operator delete(void* address, std::size_t) noexcept { std::free(address); }
void operator delete[](void* address, std::size_t) noexcept { std::free(address); }
void operator delete(void* address, const std::nothrow_t&) noexcept { std::free(address); }
void operator delete[](void* address, const std::nothrow_t&) noexcept { std::free(address); }
