// The subcommands that hand their work to a library: check, reduce and
// example.
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "example_set.h"
#include "fatal.h"
#include "reduce_command.h"
#include "chain.h"

std::filesystem::path set_directory(operands args) {
    const std::filesystem::path dir = args.empty() ? std::filesystem::path(".") : std::filesystem::path(args[0]);
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) user_error(("no such directory: " + dir.string()).c_str());
    return dir;
}

// The chain run as a build runs it, nothing kept and nothing written.
int run_check(operands args) {
    const std::filesystem::path dir = set_directory(args);
    chain_options options;
    options.keep_files = false;
    const chain_run run = run_chain(dir, options);
    for (const set_problem& problem : run.set.problems) std::printf("%s\n", problem_line(problem).c_str());
    for (const std::filesystem::path& leftover : run.set.leftovers) {
        const set_problem problem{shown_path(dir, leftover.filename().string()), 0, false,
                                  "a temporary file that an interrupted run left behind: lgr build removes it, or "
                                  "delete it"};
        std::printf("%s\n", problem_line(problem).c_str());
    }
    const int warnings = run.warnings() + static_cast<int>(run.set.leftovers.size());
    std::printf("%s\n", check_summary(run.errors(), warnings).c_str());
    return run.errors() == 0 ? 0 : 1;
}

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
