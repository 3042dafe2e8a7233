// The subcommands that hand their work to a library: reduce and example.
#include <cstdio>
#include <string>

#include "commands.h"
#include "example_set.h"
#include "fatal.h"
#include "reduce_command.h"

int run_reduce(operands args, const options& given) {
    reduce_settings settings;
    if (args.size() > 0) settings.in = args[0];
    if (args.size() > 1) settings.out = args[1];
    settings.dither = given.dither;
    unsigned char palette[768];
    if (given.palette) {
        load_palette(given.palette, palette);
        settings.palette = palette;
        settings.palette_name = given.palette;
    }
    return reduce_command(settings);
}

int run_example(operands args) {
    const std::string problem = write_example_set(args[0]);
    if (!problem.empty()) user_error(problem.c_str());
    std::printf("example set written to %s; build it with: lgr build %s\n", args[0], args[0]);
    return 0;
}
