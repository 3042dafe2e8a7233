// lgr build [DIR]: runs the whole chain in DIR (default: the current
// directory), each program as a process of its own with its standard input
// closed:
//
//   1. lgrjoin     the pictures into the strip "tmp.tga"
//   2. lgr reduce  "tmp.tga" to the 256 colours of "tmp.pcx"
//   3. lgrcut      "tmp.pcx" into one PCX file per picture
//   4. lgrpack     the list and the PCX files into "NONAME.LGR"
//
// --dither and --palette FILE go to lgr reduce. First the set is checked as
// lgr check checks it (set_check.h): its problems go to standard error, and
// an error stops the build before step 1 with status 1. Then the temporary
// files that interrupted runs of these steps left beside their outputs are
// removed, and it says how many, and the pictures drawn as PNG files are
// converted into the TGA files the chain reads (png_source.h). One line per
// step on standard output (on a terminal with a progress bar while the step
// runs: how much of "tmp.tga" is written, against the size the strip plan
// gives it, and how much of the other outputs), then a summary of the
// package with the colour error as the game shows it and the three pictures
// of the largest error, the share of pixels plainly off as people see them
// with the picture where it is largest, and with --dither what dithering
// did. The first step
// that fails stops the build: the step's number and program, then its
// program's own message go to standard error, followed by the set's files
// that a new check finds at fault (a file changed while the build ran), and
// the status is 1. An interrupt stops the running step, which removes its
// unfinished file, and then the build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "fatal.h"
#include "output_file.h"
#include "platform.h"
#include "png_source.h"
#include "process.h"
#include "set_check.h"

namespace {

namespace fs = std::filesystem;

struct step {
    const char* program;       // the file beside lgr
    const char* subcommand;    // for lgr itself, else null
    const char* what;          // the line shown while it runs
    const char* output_name;   // the file it writes, for the progress bar
    bool planned;              // the strip plan tells that file's size
};

constexpr step steps[] = {
    {"lgrjoin", nullptr, "merging the pictures into tmp.tga", "tmp.tga", true},
    {"lgr", "reduce", "reducing tmp.tga to 256 colours", "tmp.pcx", false},
    {"lgrcut", nullptr, "cutting tmp.pcx into PCX files", nullptr, false},
    {"lgrpack", nullptr, "packing NONAME.LGR", "NONAME.LGR", false},
};
constexpr int step_count = static_cast<int>(sizeof steps / sizeof steps[0]);
constexpr int bar_width = 24;

std::string program_file(const std::string& directory, const char* program) {
#if defined(_WIN32)
    return (fs::path(directory) / (std::string(program) + ".exe")).string();
#else
    return (fs::path(directory) / program).string();
#endif
}

// Bytes written so far into a file that is still being made: the output's
// temporary file beside its target (0 when it has gone meanwhile).
std::uintmax_t bytes_in_progress(const fs::path& dir, const char* output_name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (!is_temporary_of(entry.path().filename().string(), output_name)) continue;
        const std::uintmax_t size = entry.file_size(error);
        return error ? 0 : size;
    }
    return 0;
}

// Shows the check's problems on standard error; an error stops the build
// before anything is run, removed or converted.
void report_check(const set_check& check) {
    for (const set_problem& problem : check.problems) std::fprintf(stderr, "%s\n", problem_line(problem).c_str());
    if (check.errors() == 0) return;
    std::fprintf(stderr, "lgr: %s; no step was run\n", check_summary(check.errors(), check.warnings()).c_str());
    platform::exit_process(1);
}

// Removes what interrupted runs left behind and says how many files went.
void remove_leftovers(const std::vector<fs::path>& leftovers) {
    int removed = 0;
    for (const fs::path& leftover : leftovers) {
        std::error_code error;
        if (fs::remove(leftover, error)) ++removed;
        else std::fprintf(stderr, "lgr: cannot remove %s: %s\n", leftover.string().c_str(), error.message().c_str());
    }
    if (removed > 0)
        std::printf("removed %d temporary file%s left by interrupted runs\n", removed, removed == 1 ? "" : "s");
}

// Redraws the running step's line on a terminal: elapsed time and, where the
// step's output is growing, how much of it is written: a part of the whole
// when its size is known (expected), else a bar that fills and starts again.
class progress_line {
public:
    progress_line(int number, const step& s, const fs::path& dir, std::uintmax_t expected)
        : number_(number), step_(s), dir_(dir), expected_(expected), start_(std::chrono::steady_clock::now()),
          terminal_(platform::stdout_is_terminal()) {}

    void tick() {
        if (!terminal_) return;
        std::string bar;
        if (step_.output_name) {
            const std::uintmax_t written = bytes_in_progress(dir_, step_.output_name);
            const std::uintmax_t part =
                expected_ > 0 ? std::min<std::uintmax_t>(written * bar_width / expected_, bar_width)
                              : written / 65536 % (bar_width + 1);
            const int filled = static_cast<int>(part);
            bar = " [" + std::string(static_cast<std::size_t>(filled), '#') +
                  std::string(static_cast<std::size_t>(bar_width - filled), '.') + "] " +
                  std::to_string(written / 1024) + " KiB";
            if (expected_ > 0) bar += " of " + std::to_string(expected_ / 1024) + " KiB";
        }
        std::printf("\r[%d/%d] %s ... %.1f s%s\x1b[K", number_, step_count, step_.what, seconds(), bar.c_str());
        std::fflush(stdout);
    }

    void finish(const char* outcome) {
        std::printf("%s[%d/%d] %s ... %s, %.2f s\n", terminal_ ? "\r\x1b[K" : "", number_, step_count, step_.what,
                    outcome, seconds());
        std::fflush(stdout);
    }

private:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    int number_;
    const step& step_;
    fs::path dir_;
    std::uintmax_t expected_;
    std::chrono::steady_clock::time_point start_;
    bool terminal_;
};

// A program's report without its key prompt and the empty lines around it.
std::string without_prompt(const std::string& output) {
    std::string text = output;
    const std::size_t prompt = text.rfind("Press a key!");
    if (prompt != std::string::npos) text.erase(prompt);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// After a failed step: the files of the set that are at fault now, though
// the check before step 1 found none (a file that changed meanwhile).
void report_changes(const fs::path& dir) {
    const set_check again = check_set(dir);
    if (again.errors() == 0) return;
    std::fprintf(stderr, "lgr: the set has changed since it was checked before step 1:\n");
    for (const set_problem& problem : again.problems) {
        if (problem.error) std::fprintf(stderr, "%s\n", problem_line(problem).c_str());
    }
}

// Runs one step with the given arguments after its subcommand; a failure
// ends the build with the step, its program's own message and what a new
// check of the set finds.
std::string run_step(int number, const step& s, const std::vector<std::string>& step_args, const std::string& programs,
                     const fs::path& dir, std::uintmax_t expected) {
    progress_line line(number, s, dir, expected);
    std::vector<std::string> args;
    if (s.subcommand) args.push_back(s.subcommand);
    args.insert(args.end(), step_args.begin(), step_args.end());
    const std::string program = program_file(programs, s.program);
    line.tick();
    platform::child_result result = platform::run_child(program, args, dir.string(), [&] { line.tick(); });
    if (result.started && result.status == 0) {
        line.finish("done");
        return without_prompt(result.output);
    }
    line.finish("failed");
    if (!result.started) user_error(("cannot run " + program).c_str());
    std::fflush(stdout);
    const std::string name = s.subcommand ? std::string(s.program) + " " + s.subcommand : s.program;
    std::fprintf(stderr, "lgr: step %d of %d, %s, failed (exit status %d):\n%s\n", number, step_count, name.c_str(),
                 result.status, without_prompt(result.output).c_str());
    report_changes(dir);
    platform::exit_process(1);
}

// The figures of the reduce summary:
//   OUT: W x H, N colours (K transparent), MSE m, PSNR p dB, largest error e
//   pictures: P, mean MSE m, largest MSE: NAME m, NAME m, NAME m
//   as seen: S% of pixels plainly off, most in NAME s% (95th percentile q)
//   dithered: D of P pictures, blurred error b (u undithered)
struct reduce_figures {
    int colours = 0;
    int keys = 0;
    double mse = 0;
    char psnr[32] = "?";
    double largest = 0;
    std::string pictures;  // the second line from its mean on, when there is one
    std::string seen;      // the line as seen after its label, when there is one
    std::string dithered;  // the same of the line on dithering
};

// What follows the label of the summary's line that starts with it.
std::string after_label(const std::string& summary, const std::string& label) {
    for (std::size_t at = 0; at < summary.size();) {
        const std::size_t end = std::min(summary.find('\n', at), summary.size());
        if (summary.compare(at, label.size(), label) == 0) return summary.substr(at + label.size(), end - at - label.size());
        at = end + 1;
    }
    return "";
}

reduce_figures read_summary(const std::string& summary) {
    reduce_figures figures;
    const std::size_t line_end = summary.find('\n');
    const std::string first = summary.substr(0, line_end);
    const std::size_t colon = first.rfind(": ");
    if (colon == std::string::npos) return figures;
    int width = 0;
    int height = 0;
    std::sscanf(first.c_str() + colon + 2, "%d x %d, %d colours (%d transparent), MSE %lf, PSNR %31s dB, largest error %lf",
                &width, &height, &figures.colours, &figures.keys, &figures.mse, figures.psnr, &figures.largest);
    figures.seen = after_label(summary, "as seen: ");
    figures.dithered = after_label(summary, "dithered: ");
    const std::string pictures = after_label(summary, "pictures: ");
    const std::size_t mean = pictures.find("mean");
    if (mean != std::string::npos) figures.pictures = pictures.substr(mean);
    return figures;
}

// What lgr reduce is told: the options given to build, a palette file by
// its absolute name (the step runs in DIR), read once here so that a bad
// file stops the build before its first step.
std::vector<std::string> reduce_args(const options& given) {
    std::vector<std::string> args;
    if (given.dither) args.push_back("--dither");
    if (given.palette) {
        unsigned char palette[768];
        load_palette(given.palette, palette);
        args.push_back("--palette");
        args.push_back(fs::absolute(given.palette).string());
    }
    return args;
}

}  // namespace

int run_build(operands args, const options& given) {
    const fs::path dir = set_directory(args);
    const std::string programs = platform::program_directory(nullptr);
    if (programs.empty()) user_error("cannot find the directory that holds lgr");
    const std::vector<std::string> reduce_options = reduce_args(given);
    const set_check check = check_set(dir);
    report_check(check);
    remove_leftovers(check.leftovers);
    const png_summary converted = bring_up_to_date(dir, *check.list);
    if (converted.converted + converted.up_to_date > 0)
        std::printf("PNG pictures: %d converted to TGA, %d up to date\n", converted.converted, converted.up_to_date);

    const std::uintmax_t strip_bytes = check.strip_bytes;
    std::string summary;
    for (int i = 0; i < step_count; ++i) {
        const std::string report =
            run_step(i + 1, steps[i], steps[i].subcommand ? reduce_options : std::vector<std::string>{}, programs, dir,
                     steps[i].planned ? strip_bytes : 0);
        if (steps[i].subcommand) summary = report;
    }

    const std::string package_name = (dir / "NONAME.LGR").string();
    loaded_package package;
    load_package(package_name.c_str(), package);
    const reduce_figures figures = read_summary(summary);
    std::printf("package   %s\n", package_name.c_str());
    std::printf("entries   %zu (%zu list rows)\n", package.view.entries.size(), package.view.rows.size());
    std::printf("size      %zu bytes\n", package.bytes.size());
    std::printf("colours   %d of 256 used, %d of them transparent\n", figures.colours, figures.keys);
    std::printf("error     largest %.2f, MSE %.2f per channel, PSNR %s dB (as the game shows colours)\n", figures.largest,
                figures.mse, figures.psnr);
    if (!figures.pictures.empty()) std::printf("pictures  %s\n", figures.pictures.c_str());
    if (!figures.seen.empty()) std::printf("as seen   %s\n", figures.seen.c_str());
    if (!figures.dithered.empty()) std::printf("dithered  %s\n", figures.dithered.c_str());
    return 0;
}
