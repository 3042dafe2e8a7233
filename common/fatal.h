// Stopping the program with a message.
//
// No routine hands an error back to its caller: one that cannot go on calls
// internal_error or user_error, which print the message and its details (each
// on a line of its own; a null detail prints nothing), wait for a key and end
// the process with status 1. Two implementations exist:
//
//   fatal_gated.cpp  lgrpack and lgrcut: the screen is cleared first, internal
//                    errors and memory messages are shown in full only when
//                    "message.inf" exists, earlier keys are discarded.
//   fatal_join.cpp   lgrjoin: everything is shown in full, one plain key read.
//   fatal_tool.cpp   our own tools (lgr): one line on standard error, no key
//                    wait.
//
// A program links exactly one of them.
#pragma once

[[noreturn]] void internal_error(const char* message, const char* detail1 = nullptr,
                                 const char* detail2 = nullptr);
[[noreturn]] void user_error(const char* message, const char* detail1 = nullptr,
                             const char* detail2 = nullptr);

// lgrpack and lgrcut only.
//
// fatal_report prints the message and up to three details, "Press a key!",
// waits for a fresh key and ends the process with the given status.
// report_done is the end of a finished run: it shows its report the way
// user_error does and ends with status 0.
[[noreturn]] void fatal_report(int status, const char* message, const char* detail1,
                               const char* detail2, const char* detail3);
[[noreturn]] void report_done(const char* message, const char* detail1 = nullptr);
void restore_text_mode();

// A memory message contains "memory" and not "about" (both case-sensitive).
bool is_memory_message(const char* message);
