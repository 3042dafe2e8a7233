/*
 * Ends the process with the given status after flushing standard output.
 */
#include <cstdio>
#include <cstdlib>

#include "platform.h"

namespace platform {

void exit_process(int status) {
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace platform
