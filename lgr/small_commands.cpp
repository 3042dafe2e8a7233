// The subcommands that hand their work to a library: reduce and example.
#include <string>
#include <vector>

#include "commands.h"
#include "example_set.h"
#include "fatal.h"
#include "reduce_command.h"

int run_reduce(operands args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("reduce"));
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    return reduce_command(static_cast<int>(argv.size()) - 1, argv.data());
}

int run_example(operands args) {
    const std::string problem = write_example_set(args[0]);
    if (!problem.empty()) user_error(problem.c_str());
    std::printf("example set written to %s; build it with: lgr build %s\n", args[0], args[0]);
    return 0;
}
