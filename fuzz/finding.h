// What a fuzz target does when an input breaks a rule that every input must
// keep: it says which rule and aborts, and libFuzzer saves the input as a
// crash. (An input that reaches an error routine ends the process too, which
// libFuzzer reports the same way: the readers under test never call one.)
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void finding(const char* rule) {
    std::fprintf(stderr, "fuzz finding: %s\n", rule);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
