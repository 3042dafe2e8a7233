// lgr build [DIR]: the whole chain in this process (chain.h). The set in DIR
// (default: the current directory) is read once, every source decoded once
// and kept in memory; the stages run there; and only the package is
// written, once everything that could stop a step has been tried. The set's
// problems go to standard error as lgr check shows them: an error stops the
// build with nothing written. --steps also writes the files the four
// programs would write (tmp.tga, tmp.pcx, NAME.pcx); -o FILE puts the
// package elsewhere. On a terminal one line shows how far the build has got.
// Several folders are built one after the other, each with a result of its
// own; --watch builds one folder again whenever its list or a source
// changes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chain.h"
#include "chain_output.h"
#include "commands.h"
#include "fatal.h"
#include "output_file.h"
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

// The problems of the run on standard error; with -q the errors alone.
void report_problems(const chain_run& run, const options& given) {
    for (const set_problem& problem : run.set.problems) {
        if (problem.error || !given.quiet) std::fprintf(stderr, "%s\n", problem_line(problem).c_str());
    }
}

void report_faults(const std::vector<output_fault>& faults) {
    for (const output_fault& fault : faults)
        std::fprintf(stderr, "lgr: cannot remove %s: %s\n", fault.file.c_str(), fault.why.c_str());
}

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string psnr_text(const colour_error& error) {
    char psnr[32];
    if (std::isinf(error.psnr)) std::snprintf(psnr, sizeof psnr, "inf");
    else std::snprintf(psnr, sizeof psnr, "%.2f", error.psnr);
    return psnr;
}

void print_summary(std::FILE* out, const chain_run& run, const fs::path& package) {
    const reduce_figures& figures = run.figures;
    std::error_code error;
    const auto size = fs::file_size(package, error);
    std::fprintf(out, "package   %s\n", package.string().c_str());
    std::fprintf(out, "entries   %d (%d list rows)\n", static_cast<int>(package_entry_count(*run.set.list)),
                 static_cast<int>(run.set.list->count));
    if (!error) std::fprintf(out, "size      %ju bytes\n", static_cast<std::uintmax_t>(size));
    std::fprintf(out, "colours   %d of 256 used, %d of them transparent\n", figures.colours, figures.keys);
    std::fprintf(out, "error     largest %.2f, MSE %.2f per channel, PSNR %s dB (as the game shows colours)\n",
                 figures.overall.largest, figures.overall.mse, psnr_text(figures.overall).c_str());
    char line[64];
    std::snprintf(line, sizeof line, "mean MSE %.3f, largest MSE:", figures.mean_mse);
    std::string pictures = line;
    for (std::size_t i = 0; i < figures.largest.size(); ++i) {
        std::snprintf(line, sizeof line, "%s %s %.3f", i > 0 ? "," : "", figures.largest[i].name.c_str(),
                      figures.largest[i].mse);
        pictures += line;
    }
    std::fprintf(out, "pictures  %s\n", pictures.c_str());
    std::fprintf(out, "as seen   %s\n", seen_line(figures).c_str());
    if (figures.dithering) std::fprintf(out, "dithered  %s\n", dithering_line(figures).c_str());
}

// What the builds of one run of lgr share: the options, the palette given.
struct build_settings {
    explicit build_settings(const options& options) : given(options) {}

    const options& given;
    chain_options chain;
    unsigned char palette[768] = {};
    std::FILE* report = nullptr;  // null with -q
};

fs::path package_of(const fs::path& dir, const options& given) {
    return given.output ? fs::path(given.output) : fs::path(shown_path(dir, "NONAME.LGR"));
}

// What a build came to, for the line of a rebuild.
struct build_outcome {
    bool built = false;
    std::string line;  // one line on the package, or on why there is none
};

// Builds the set in dir: 0 when the package is written, 1 otherwise (the
// reasons on standard error). With brief, the summary is one line kept in
// the outcome instead of printed; named puts the folder before the line of
// a failed build (one of several).
int build_one(const fs::path& dir, const build_settings& settings, build_outcome& outcome, bool brief,
              bool named) {
    const options& given = settings.given;
    progress_line progress;
    chain_options chain = settings.chain;
    if (!brief) chain.progress = [&progress](const chain_progress& at) { progress.show(at); };
    const chain_run run = run_chain(dir, chain);
    progress.clear();
    report_problems(run, given);
    if (run.errors() > 0) {
        const std::string summary = check_summary(run.errors(), run.warnings());
        outcome.line = summary + "; nothing was written";
        if (!brief) std::fprintf(stderr, "lgr: %s%s\n", named ? (dir.string() + ": ").c_str() : "", outcome.line.c_str());
        return 1;
    }
    std::FILE* report = brief ? nullptr : settings.report;

    std::vector<output_fault> faults;
    if (const int removed = remove_leftovers(run, faults); removed > 0 && report)
        std::fprintf(report, "removed %s left by interrupted runs\n",
                     plural(removed, "temporary file", "temporary files").c_str());
    report_faults(faults);

    const fs::path package = package_of(dir, given);
    output_fault fault;
    if (!write_package(run, package, fault) || (given.steps && !write_steps(run, fault))) {
        outcome.line = "cannot write " + fault.file + ": " + fault.why;
        std::fprintf(stderr, "lgr: %s\n", outcome.line.c_str());
        return 1;
    }
    if (given.verbose && report) {
        std::fprintf(report, "wrote %s\n", package.string().c_str());
        if (given.steps) std::fprintf(report, "wrote tmp.tga, tmp.pcx and %d PCX files in %s\n", run.plan.count(),
                                      dir.string().c_str());
    }

    faults.clear();
    if (const int removed = tidy_made_files(run, faults); removed > 0 && report)
        std::fprintf(report, "removed %s that an earlier lgr made of PNG pictures, which are read instead\n",
                     plural(removed, "TGA file", "TGA files").c_str());
    report_faults(faults);
    if (report) print_summary(report, run, package);
    std::error_code error;
    char line[160];
    std::snprintf(line, sizeof line, ": %d entries, %ju bytes, MSE %.2f per channel",
                  static_cast<int>(package_entry_count(*run.set.list)),
                  static_cast<std::uintmax_t>(fs::file_size(package, error)), run.figures.overall.mse);
    outcome.line = package.string() + line;
    outcome.built = true;
    return 0;
}

// ---- --watch ----------------------------------------------------------------

// What the folder holds, by name: each regular file's size and time of its
// last change. The files a build writes are left out, so that its own
// package does not start it again.
using folder_state = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

folder_state state_of(const fs::path& dir, const options& given, const std::string& palette) {
    folder_state state;
    const fs::path package = fs::absolute(package_of(dir, given)).lexically_normal();
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (!entry->is_regular_file(ignored)) continue;
        const std::string name = entry->path().filename().string();
        if (name.find(temp_marker) != std::string::npos || name.ends_with("~")) continue;
        if (fs::absolute(entry->path()).lexically_normal() == package) continue;
        if (given.steps && (name == "tmp.tga" || name == "tmp.pcx")) continue;
        state[name] = {entry->file_size(ignored), entry->last_write_time(ignored)};
    }
    if (!palette.empty()) {
        std::error_code ignored;
        state[" palette"] = {fs::file_size(palette, ignored), fs::last_write_time(palette, ignored)};
    }
    return state;
}

std::string clock_time() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
    return text;
}

// Builds again whenever the list or a source changes, looking twice a
// second, until the process is interrupted; one line per rebuild. A
// rebuild that fails writes nothing, so the last package stays.
[[noreturn]] void watch(const fs::path& dir, const build_settings& settings) {
    constexpr auto pause = std::chrono::milliseconds(500);
    const std::string palette = settings.given.palette ? settings.given.palette : "";
    std::FILE* out = settings.report ? settings.report : stderr;
    std::fprintf(out, "watching %s for changes (Ctrl-C ends)\n", dir.string().c_str());
    std::fflush(out);
    folder_state built = state_of(dir, settings.given, palette);
    for (;;) {
        std::this_thread::sleep_for(pause);
        folder_state now = state_of(dir, settings.given, palette);
        if (now == built) continue;
        // Wait for the writes to settle: two looks that agree.
        for (folder_state again;; now = again) {
            std::this_thread::sleep_for(pause);
            again = state_of(dir, settings.given, palette);
            if (again == now) break;
        }
        build_outcome outcome;
        build_one(dir, settings, outcome, true, false);
        std::fprintf(out, "%s %s %s\n", clock_time().c_str(), outcome.built ? "rebuilt" : "not rebuilt:",
                     outcome.line.c_str());
        std::fflush(out);
        std::fflush(stderr);
        built = state_of(dir, settings.given, palette);
    }
}

}  // namespace

int run_build(operands args, const options& given) {
    const char* one_folder = given.output ? "-o names one package" : given.watch ? "--watch watches one folder" : nullptr;
    if (one_folder && args.size() > 1) {
        std::fprintf(stderr, "lgr: %s: give one folder with it; try 'lgr help build'\n", one_folder);
        return 2;
    }
    build_settings settings(given);
    settings.report = report_stream(given, given.output);
    settings.chain.dither = given.dither;
    settings.chain.palette = given_palette(given, settings.palette);
    settings.chain.palette_name = given.palette;
    settings.chain.steps = given.steps;

    int status = 0;
    const std::vector<fs::path> dirs = set_directories(args);
    for (const fs::path& dir : dirs) {
        if (dir.empty()) {
            status = 1;
            continue;
        }
        if (dirs.size() > 1 && settings.report) std::fprintf(settings.report, "%s:\n", dir.string().c_str());
        build_outcome outcome;
        status = std::max(status, build_one(dir, settings, outcome, false, dirs.size() > 1));
    }
    if (given.watch && !dirs.front().empty()) watch(dirs.front(), settings);
    return status;
}
