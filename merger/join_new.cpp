// The global operator new and delete of lgrjoin: straight to the heap. A
// request for 0 bytes takes 1 byte; when the heap has no room the nothrow
// forms give null without an exception being made, so that a shortage is
// reported by the caller in its own words even when memory is so short that
// the C++ runtime has no room left for an exception.
#include <cstdlib>
#include <new>

namespace {

void* take(std::size_t size) { return std::malloc(size ? size : 1); }

void* take_or_throw(std::size_t size) {
    void* address = take(size);
    if (!address) throw std::bad_alloc();
    return address;
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new(std::size_t size) { return take_or_throw(size); }
void* operator new[](std::size_t size) { return take_or_throw(size); }

void operator delete(void* address) noexcept { std::free(address); }
void operator delete[](void* address) noexcept { std::free(address); }
void operator delete(void* address, std::size_t) noexcept { std::free(address); }
void operator delete[](void* address, std::size_t) noexcept { std::free(address); }
void operator delete(void* address, const std::nothrow_t&) noexcept { std::free(address); }
void operator delete[](void* address, const std::nothrow_t&) noexcept { std::free(address); }
