// The end of the process in a fuzzing build: instead of ending, it throws
// process_end, which run_stoppable catches (see stoppable.h).
#include <cstdio>

#include "platform.h"
#include "stoppable.h"

namespace platform {

void exit_process(int status) {
    std::fflush(stdout);
    throw fuzz::process_end{status};
}

}  // namespace platform
