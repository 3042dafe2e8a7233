// lgr build [DIR]: the whole chain in this process (chain.h). The set in DIR
// (default: the current directory) is read once, every source decoded once
// and kept in memory; the stages run there; and only the package is
// written, once everything that could stop a step has been tried. The set's
// problems go to standard error as lgr check shows them: an error stops the
// build with nothing written. --steps also writes the files the four
// programs would write (tmp.tga, tmp.pcx, NAME.pcx); -o FILE puts the
// package elsewhere. On a terminal one line shows how far the build has got.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chain.h"
#include "chain_output.h"
#include "commands.h"
#include "fatal.h"
#include "package_writer.h"
#include "platform.h"

namespace {

namespace fs = std::filesystem;

// The line that shows how far the build has got, redrawn in place on a
// terminal at most every 50 ms; nothing off a terminal.
class progress_line {
public:
    progress_line() : start_(clock::now()), terminal_(platform::stdout_is_terminal()) {}

    void show(const chain_progress& progress) {
        if (!terminal_) return;
        const auto now = clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(50) && progress.step == step_) return;
        last_ = now;
        step_ = progress.step;
        drawn_ = true;
        std::string bar;
        if (progress.total > 0) {
            const auto filled = static_cast<std::size_t>(progress.done * bar_width / progress.total);
            bar = " [" + std::string(filled, '#') + std::string(bar_width - filled, '.') + "] " +
                  std::to_string(progress.done) + " of " + std::to_string(progress.total);
        }
        std::printf("\r%s%s, %.1f s\x1b[K", progress.step, bar.c_str(), seconds());
        std::fflush(stdout);
    }

    void clear() {
        if (!drawn_) return;
        std::printf("\r\x1b[K");
        std::fflush(stdout);
        drawn_ = false;
    }

    double seconds() const { return std::chrono::duration<double>(clock::now() - start_).count(); }

private:
    using clock = std::chrono::steady_clock;
    static constexpr std::size_t bar_width = 24;

    clock::time_point start_;
    clock::time_point last_;
    const char* step_ = nullptr;
    bool terminal_;
    bool drawn_ = false;
};

void report_problems(const chain_run& run) {
    for (const set_problem& problem : run.set.problems) std::fprintf(stderr, "%s\n", problem_line(problem).c_str());
}

void report_faults(const std::vector<output_fault>& faults) {
    for (const output_fault& fault : faults)
        std::fprintf(stderr, "lgr: cannot remove %s: %s\n", fault.file.c_str(), fault.why.c_str());
}

[[noreturn]] void cannot_write(const output_fault& fault) {
    user_error(("cannot write " + fault.file + ":").c_str(), fault.why.c_str());
}

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void print_summary(const chain_run& run, const fs::path& package) {
    const reduce_figures& figures = run.figures;
    std::error_code error;
    const auto size = fs::file_size(package, error);
    char psnr[32];
    if (std::isinf(figures.overall.psnr)) std::snprintf(psnr, sizeof psnr, "inf");
    else std::snprintf(psnr, sizeof psnr, "%.2f", figures.overall.psnr);
    std::printf("package   %s\n", package.string().c_str());
    std::printf("entries   %d (%d list rows)\n", static_cast<int>(package_entry_count(*run.set.list)),
                static_cast<int>(run.set.list->count));
    if (!error) std::printf("size      %ju bytes\n", static_cast<std::uintmax_t>(size));
    std::printf("colours   %d of 256 used, %d of them transparent\n", figures.colours, figures.keys);
    std::printf("error     largest %.2f, MSE %.2f per channel, PSNR %s dB (as the game shows colours)\n",
                figures.overall.largest, figures.overall.mse, psnr);
    char line[64];
    std::snprintf(line, sizeof line, "mean MSE %.3f, largest MSE:", figures.mean_mse);
    std::string pictures = line;
    for (std::size_t i = 0; i < figures.largest.size(); ++i) {
        std::snprintf(line, sizeof line, "%s %s %.3f", i > 0 ? "," : "", figures.largest[i].name.c_str(),
                      figures.largest[i].mse);
        pictures += line;
    }
    std::printf("pictures  %s\n", pictures.c_str());
    std::printf("as seen   %s\n", seen_line(figures).c_str());
    if (figures.dithering) std::printf("dithered  %s\n", dithering_line(figures).c_str());
}

}  // namespace

int run_build(operands args, const options& given) {
    const fs::path dir = set_directory(args);
    chain_options chain;
    chain.dither = given.dither;
    unsigned char palette[768];
    if (given.palette) {
        load_palette(given.palette, palette);
        chain.palette = palette;
        chain.palette_name = given.palette;
    }
    chain.steps = given.steps;
    progress_line progress;
    chain.progress = [&progress](const chain_progress& at) { progress.show(at); };

    const chain_run run = run_chain(dir, chain);
    progress.clear();
    report_problems(run);
    if (run.errors() > 0) {
        std::fprintf(stderr, "lgr: %s; nothing was written\n", check_summary(run.errors(), run.warnings()).c_str());
        return 1;
    }

    std::vector<output_fault> faults;
    if (const int removed = remove_leftovers(run, faults); removed > 0)
        std::printf("removed %s left by interrupted runs\n", plural(removed, "temporary file", "temporary files").c_str());
    report_faults(faults);

    const fs::path package = given.output ? fs::path(given.output) : fs::path(shown_path(dir, "NONAME.LGR"));
    output_fault fault;
    if (!write_package(run, package, fault)) cannot_write(fault);
    if (given.steps && !write_steps(run, fault)) cannot_write(fault);

    faults.clear();
    if (const int removed = tidy_made_files(run, faults); removed > 0)
        std::printf("removed %s that an earlier lgr made of PNG pictures, which are read instead\n",
                    plural(removed, "TGA file", "TGA files").c_str());
    report_faults(faults);
    print_summary(run, package);
    return 0;
}
