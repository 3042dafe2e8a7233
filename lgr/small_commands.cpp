// The subcommands that hand their work to a library: check, reduce and
// example.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "example_set.h"
#include "fatal.h"
#include "reduce_command.h"
#include "chain.h"

// With no operands, the set is the current directory. An operand that is not a directory is
// reported on standard error and kept as an empty path, so run_check counts it as a failure and
// still checks the rest. Standard output is flushed first, so the message comes after the lines
// already printed.
std::vector<std::filesystem::path> set_directories(operands args) {
    if (args.empty()) return {"."};
    std::vector<std::filesystem::path> dirs;
    for (const char* arg : args) {
        std::error_code error;
        dirs.emplace_back(arg);
        if (std::filesystem::is_directory(dirs.back(), error)) continue;
        std::fflush(stdout);
        std::fprintf(stderr, "lgr: no such directory: %s\n", arg);
        dirs.back().clear();
    }
    return dirs;
}

namespace {

// The chain run as a build runs it, nothing kept and nothing written; with
// -q only the errors, without the line that counts them.
int check_one(const std::filesystem::path& dir, const options& given, bool named) {
    // keep_files false makes the run keep none of the files the chain makes.
    chain_options options;
    options.keep_files = false;
    const chain_run run = run_chain(dir, options);
    for (const set_problem& problem : run.set.problems) {
        // With -q only errors are printed; otherwise warnings are printed too.
        if (problem.error || !given.quiet) std::printf("%s\n", problem_line(problem).c_str());
    }
    // With -q the leftovers and the summary line are skipped; only the exit status tells the
    // result.
    if (given.quiet) return run.errors() == 0 ? 0 : 1;
    for (const std::filesystem::path& leftover : run.set.leftovers) {
        const set_problem problem{shown_path(dir, leftover.filename().string()), 0, false,
                                  "a temporary file that an interrupted run left behind: lgr build removes it, or "
                                  "delete it"};
        std::printf("%s\n", problem_line(problem).c_str());
    }
    const int warnings = run.warnings() + static_cast<int>(run.set.leftovers.size());
    // The directory is prefixed only when more than one was named, so each summary can be told
    // apart.
    std::printf("%s%s\n", named ? (dir.string() + ": ").c_str() : "", check_summary(run.errors(), warnings).c_str());
    return run.errors() == 0 ? 0 : 1;
}

}  // namespace

int run_check(operands args, const options& given) {
    const std::vector<std::filesystem::path> dirs = set_directories(args);
    int status = 0;
    for (const std::filesystem::path& dir : dirs)
        status = std::max(status, dir.empty() ? 1 : check_one(dir, given, dirs.size() > 1));
    return status;
}

int run_reduce(operands args, const options& given) {
    reduce_settings settings;
    // Operands that are not given keep reduce_settings' defaults.
    if (args.size() > 0) settings.in = args[0];
    if (args.size() > 1) settings.out = args[1];
    settings.dither = given.dither;
    settings.report = report_stream(given, settings.out);
    // A buffer for given_palette, held in this frame so that it lives until reduce_command has
    // returned.
    unsigned char palette[768];
    settings.palette = given_palette(given, palette);
    settings.palette_name = given.palette;
    return reduce_command(settings);
}

int run_example(operands args, const options& given) {
    std::vector<std::string> written;
    const std::string problem = write_example_set(args[0], &written);
    // The written files are listed before the error is checked, so with -v the files written
    // before a failure are listed too.
    if (given.verbose) {
        for (const std::string& file : written) report(given, nullptr, "%s\n", file.c_str());
    }
    if (!problem.empty()) user_error(problem.c_str());
    report(given, nullptr, "example set written to %s; build it with: lgr build %s\n", args[0], args[0]);
    return 0;
}
