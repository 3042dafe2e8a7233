// Error routines of our own command-line tools (lgr): the message and its
// details go to standard error on one line, and the process ends with status
// 1 at once, with no key wait.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "fatal.h"
#include "output_file.h"
#include "platform.h"

namespace {

constexpr int failed = 1;

// Messages of the shared libraries may start or end with a line end; a
// one-line report drops those.
void print_trimmed(const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    while (length > 0 && *text == '\n') {
        ++text;
        --length;
    }
    std::fprintf(stderr, "%.*s", static_cast<int>(length), text);
}

}  // namespace

void internal_error(const char* message, const char* detail1, const char* detail2) {
    abandon_unfinished_outputs();
    std::fflush(stdout);
    std::fputs("lgr: ", stderr);
    print_trimmed(message);
    for (const char* detail : {detail1, detail2}) {
        if (!detail || !*detail) continue;
        std::fputc(' ', stderr);
        print_trimmed(detail);
    }
    std::fputc('\n', stderr);
    platform::exit_process(failed);
}

void user_error(const char* message, const char* detail1, const char* detail2) {
    internal_error(message, detail1, detail2);
}
