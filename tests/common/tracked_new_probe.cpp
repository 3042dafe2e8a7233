// Exercises the global operator new and delete of a program that links the
// tracked allocator, and prints what it saw. Run by tracked_new_test.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tracked_alloc.h"

namespace {

// Keeps the optimiser from folding allocations away.
void* volatile sink;

std::size_t huge() {
    // More than any heap can give (and more than a slot records).
    return static_cast<std::size_t>(1) << 40;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const int before = program_heap().live();
    if (std::strcmp(mode, "forms") == 0) {
        int* one = new (std::nothrow) int(7);
        int* many = new (std::nothrow) int[10];
        char* plain = new char[3];
        auto* object = new double(1.5);
        sink = one;
        sink = many;
        sink = plain;
        sink = object;
        std::printf("live %d\n", program_heap().live() - before);
        delete one;
        delete[] many;
        delete[] plain;
        delete object;
        std::printf("live %d\n", program_heap().live() - before);
        return 0;
    }
    if (std::strcmp(mode, "null") == 0) {
        char* block = new (std::nothrow) char[huge()];
        sink = block;
        std::printf("%s\n", block ? "block" : "null");
        try {
            sink = new char[huge()];
            std::printf("no throw\n");
        } catch (const std::bad_alloc&) {
            std::printf("bad_alloc\n");
        }
        return 0;
    }
    if (std::strcmp(mode, "zero") == 0) {
        sink = new (std::nothrow) char[0];
        return 0;
    }
    if (std::strcmp(mode, "foreign") == 0) {
        sink = std::malloc(4);
        operator delete(sink);
        return 0;
    }
    if (std::strcmp(mode, "null-delete") == 0) {
        operator delete(static_cast<void*>(nullptr));
        return 0;
    }
    return 2;
}
