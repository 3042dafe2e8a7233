// Error reports of lgrjoin: always in full, no screen clearing, one key read.
#include <cstdio>

#include "fatal.h"
#include "output_file.h"
#include "platform.h"

namespace {

constexpr int failed = 1;

void print_line(const char* text) {
    if (text) std::printf("%s\n", text);
}

}  // namespace

void internal_error(const char* message, const char* detail1, const char* detail2) {
    abandon_unfinished_outputs();
    print_line(message);
    print_line(detail1);
    print_line(detail2);
    std::printf("Press a key!\n\n");
    platform::wait_key(false);
    platform::exit_process(failed);
}

void user_error(const char* message, const char* detail1, const char* detail2) {
    internal_error(message, detail1, detail2);
}
