// Error reports of lgrpack and lgrcut.
#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "output_file.h"
#include "platform.h"

namespace {

// Exit statuses: failed ends every error report, finished ends report_done's completed run.
constexpr int failed = 1;
constexpr int finished = 0;

void print_line(const char* text) {
    if (text) std::printf("%s\n", text);
}

// Internal errors and memory messages are for the developer: shown in full
// only when the marker file exists, otherwise replaced by an apology.
[[noreturn]] void gated_report(const char* apology, const char* message, const char* detail1,
                               const char* detail2) {
    // find_name also matches the marker in any letter case; the buffer needs room only for that
    // name.
    char marker[16];
    if (platform::find_name("message.inf", marker, sizeof marker))
        fatal_report(failed, "message.inf accessed\n", message, detail1, detail2);
    // Reached only without the marker, since fatal_report never returns.
    fatal_report(failed, apology, nullptr, nullptr, nullptr);
}

}  // namespace

bool is_memory_message(const char* message) {
    return std::strstr(message, "memory") && !std::strstr(message, "about");
}

void restore_text_mode() { platform::clear_screen(); }

void fatal_report(int status, const char* message, const char* detail1, const char* detail2,
                  const char* detail3) {
    // Unfinished outputs are removed before the long key wait.
    abandon_unfinished_outputs();
    restore_text_mode();
    print_line(message);
    print_line(detail1);
    print_line(detail2);
    print_line(detail3);
    std::printf("Press a key!\n");
    // Keys typed before the report are discarded, so an earlier key press cannot dismiss the
    // message unread.
    platform::wait_key(true);
    platform::exit_process(status);
}

void internal_error(const char* message, const char* detail1, const char* detail2) {
    gated_report("Sorry, internal error.", message, detail1, detail2);
}

void user_error(const char* message, const char* detail1, const char* detail2) {
    // "Not enough memory!" counts as a memory message, so without message.inf the user sees only
    // "Sorry, out of memory!".
    if (is_memory_message(message)) gated_report("Sorry, out of memory!", message, detail1, detail2);
    // Other messages are shown in full.
    fatal_report(failed, message, detail1, detail2, nullptr);
}

void report_done(const char* message, const char* detail1) {
    fatal_report(finished, message, detail1, nullptr, nullptr);
}
