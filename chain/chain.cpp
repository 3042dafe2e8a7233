/*
 * Builds the whole chain for one set in memory: run_chain reads the set, then a stages object
 * works on the returned chain_run and records every fault as an error in the set. stages::run
 * calls the steps in a fixed order: plan, the strip's checks, the key colours, palette and
 * map_and_encode, stopping at the first that fails. palette fills counted_, the per-picture colour
 * counts, and map_and_encode reads them again, so it must come second. The encoding shares out the
 * distinct pictures to worker threads, each writing only its own slots, then checks sizes and sums
 * up the figures.
 */
#include "chain.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "byte_sink.h"
#include "packer.h"
#include "pcx.h"
#include "strip_cut.h"
#include "strip_join.h"

namespace {

std::string number(long long value) { return std::to_string(value); }

class stages {
public:
    // Holds references only, so the run and options passed in must outlive the object; set_ is the
    // run's own set, and problems go into it.
    stages(chain_run& run, const chain_options& options) : run_(run), set_(run.set), options_(options) {}

    // The strip is planned and checked whenever every picture's size is
    // known, so that its faults are told beside those of the files; the
    // other stages need every picture read.
    void run() {
        // Taken before plan() can add a problem of its own, so the strip's faults are still
        // reported beside the files' errors while the later stages wait for a set read without
        // error.
        const bool clean = set_.errors() == 0;
        // With no list there is nothing to plan, and with any picture unsized the plan's sizes
        // would be unknown.
        if (!set_.list) return;
        for (const set_picture& picture : set_.pictures) {
            if (!picture.sized) return;
        }
        if (!plan() || !checks_of_the_strip() || !clean) return;
        // The key colours are found over the strip's whole pixel stream, read picture by picture
        // through word_at.
        run_.keys = find_keys(run_.plan, [this](std::int64_t k) { return word_at(k); }, run_.plan.total_pixels());
        if (!palette()) return;
        map_and_encode();
    }

private:
    void problem(const std::string& file, const std::string& text) { set_.add(file, 0, true, text); }
    void set_problem(const std::string& text) { problem(set_.list_shown, text); }

    // Plan entries carry a list position; picture_index turns it into the index of the picture
    // read for that position.
    const set_picture& picture_of(const planned_picture& planned) const {
        return set_.pictures[set_.picture_index(planned.position)];
    }

    // The plan's sizes are those of the pictures read.
    bool plan() {
        // Names the plan asks for are answered from the pictures already read, not from disk;
        // emplace keeps the first picture when a name is listed twice, and a name with no picture
        // answers cannot_open.
        std::map<std::string, const set_picture*> by_name;
        for (int position = 0; position < visit_total(*set_.list); ++position) {
            const int p = set_.picture_at[static_cast<std::size_t>(position)];
            if (p >= 0) by_name.emplace(visit_name(*set_.list, position), &set_.pictures[static_cast<std::size_t>(p)]);
        }
        const bool made = run_.plan.make(*set_.list, [&](const char* name, std::int32_t& width, std::int32_t& height) {
            const auto found = by_name.find(name);
            if (found == by_name.end()) return tga_size_status::cannot_open;
            width = found->second->width;
            height = found->second->height;
            return tga_size_status::ok;
        });
        if (!made) set_problem("not enough memory to plan the strip");
        return made;
    }

    // What the join and the cut would refuse: the readers took no picture
    // over the limits, so only the strip as a whole is left to fail.
    bool checks_of_the_strip() {
        // too_tall is a fault of the whole strip and is reported against the list; any other join
        // fault is blamed on the picture it names.
        join_fault joined;
        if (check_join(run_.plan, joined) != join_status::ok) {
            if (joined.status == join_status::too_tall) too_many_pixels();
            else problem(picture_of(*joined.picture).shown, "lgrjoin cannot take this picture's size");
            return false;
        }
        cut_fault cut;
        // A cut fault that names no picture is reported against the list file.
        if (check_cut(run_.plan, strip_width, static_cast<std::int32_t>(run_.plan.strip_height()), cut) !=
            cut_status::ok) {
            problem(cut.picture ? picture_of(*cut.picture).shown : set_.list_shown,
                    "lgrcut cannot cut this picture out of the strip");
            return false;
        }
        return true;
    }

    void too_many_pixels() {
        // room is the pixels in every allowed row but the last; for example, with rows 2000 wide
        // and a limit of 65535 rows it is 65534 × 2000 = 131,068,000.
        const std::int64_t room = (strip_height_limit - 1) * strip_width;  // T / 2000 + 2 <= 65535
        std::string from;
        for (const planned_picture& planned : run_.plan) {
            // The first picture whose end reaches room is named as the start of the pictures that
            // do not fit; if none does, from stays empty.
            if (planned.offset + planned.pixels() < room) continue;
            const int line = set_.line_of(planned.position);
            from = std::string(planned.name) + (line ? " (line " + number(line) + ")" : std::string());
            break;
        }
        set_problem("the pictures hold " + number(run_.plan.total_pixels()) + " pixels, more than the " +
                    number(room - 1) +
                    " that fit the strip tmp.tga (at most 65535 rows of 2000, padding behind the pictures included): "
                    "those from " + from + " on do not fit; leave out pictures or make them smaller");
    }

    // The pixel word at position k of the strip's stream.
    std::uint16_t word_at(std::int64_t k) const {
        // Relies on the plan's offsets rising: upper_bound finds the first picture starting after
        // k, and the one before it holds k. Example: offsets 0, 100, 300 and k = 150 pick the
        // picture at 100, inside = 50; with width 20 that is row 2, column 10.
        const auto after = std::upper_bound(run_.plan.begin(), run_.plan.end(), k,
                                            [](std::int64_t at, const planned_picture& p) { return at < p.offset; });
        const planned_picture& planned = *(after - 1);
        const std::int64_t inside = k - planned.offset;
        return picture_of(planned).pixels->row(static_cast<std::int32_t>(inside / planned.width))[inside % planned.width];
    }

    // Every picture's colours in the strip's order, a picture listed twice
    // twice, as the reduction counts them over the strip.
    bool palette() {
        // nothrow allocations turn a lack of memory into a problem for the list instead of an
        // exception.
        std::unique_ptr<colour_counter> counter(new (std::nothrow) colour_counter);
        run_.result.reset(new (std::nothrow) reduction);
        if (!counter || !run_.result) {
            set_problem("not enough memory to reduce the colours");
            return false;
        }
        // Walks the plan, not the set, so a picture listed twice is counted twice; end_picture
        // closes each picture's counts into counted_, which map_and_encode reads later.
        for (const planned_picture& planned : run_.plan) {
            const pic15& pixels = *picture_of(planned).pixels;
            for (std::int32_t y = 0; y < pixels.ysize(); ++y)
                counter->add(pixels.row(y), static_cast<std::size_t>(pixels.xsize()));
            counter->end_picture(counted_);
        }
        if (options_.progress) options_.progress({"reducing", 0, 1});
        palette_fault fault;
        // A given palette (options_.palette) is checked against the counts and keys instead of
        // being searched for.
        if (choose_palette(counted_, run_.keys, options_.palette, *run_.result, fault)) return true;
        if (fault.status == palette_status::too_many_keys) {
            set_problem("the pictures name " + number(static_cast<long long>(fault.keys)) +
                        " different transparent colours (their TL, TR, BL or BR corners, black for T0): each takes "
                        "a palette entry of its own, and the other colours need at least one more of the 256; give "
                        "pictures the same transparent colour");
        } else {
            // Other faults are blamed on the picture the fault names, or on the list when none in
            // the plan matches.
            std::string file = set_.list_shown;
            for (const planned_picture& planned : run_.plan) {
                if (fault.picture == planned.name) {
                    file = picture_of(planned).shown;
                    break;
                }
            }
            problem(file, palette_fault_text(fault, options_.palette_name));
        }
        return false;
    }

    // Each picture mapped onto the palette and encoded as lgrcut writes it,
    // once for all its rows; then measured against the packer's limit.
    // Every picture mapped and encoded once, however often it is listed, on
    // as many threads as the machine has cores: the pictures are
    // independent, and each result goes to the picture's own place, so the
    // bytes are the same whatever the threads' order. A picture listed again
    // takes the first one's indices and figures.
    void map_and_encode() {
        // Each distinct picture is encoded once, by its first plan entry. Example: a plan A, B, A
        // gives first_plan_of A = 0 and B = 1, and tasks {0, 1}; entry 2 later takes entry 0's
        // figures.
        const reduction& result = *run_.result;
        const std::size_t count = set_.pictures.size();
        const auto plan_count = static_cast<std::size_t>(run_.plan.count());
        run_.pcx.assign(count, {});
        if (options_.steps) run_.indices.resize(count);
        std::vector<int> first_plan_of(count, -1);
        std::vector<std::size_t> tasks;  // plan entries that are a picture's first
        for (std::size_t k = 0; k < plan_count; ++k) {
            const auto p = set_.picture_index(run_.plan.begin()[k].position);
            if (first_plan_of[p] >= 0) continue;
            first_plan_of[p] = static_cast<int>(k);
            tasks.push_back(k);
        }
        // tallies and seen are per plan entry; dithering is sized only when dithering, since only
        // then does the encoding produce it.
        std::vector<error_tally> tallies(plan_count);
        std::vector<seen::figures> seen(plan_count);
        std::vector<dithered_picture> dithering(options_.dither ? plan_count : 0);
        // Without dithering the error comes from the colour counts, measured
        // beside the encoding.
        const auto measure_counts = [&] {
            tallies = measure_pictures(counted_, result);
            seen = see_pictures(counted_, result);
        };
        std::thread measuring;
        // Without dithering the workers never touch tallies or seen, so the measuring thread has
        // them to itself until it is joined; if no thread can be started, the measuring runs here
        // first.
        if (!options_.dither && !start(measuring, measure_counts)) measure_counts();

        // One usage array per worker, so no two threads write the same flags; they are merged
        // after the join.
        std::vector<std::array<bool, palette_entries>> used(worker_count(tasks.size()));
        std::vector<char> encoded(count, 0);
        std::vector<std::size_t> lengths(count, 0);
        // Each fetch of next hands out one task index, so every task is taken by exactly one
        // worker.
        std::atomic<std::size_t> next{0};
        std::mutex reporting;
        const auto work = [&](std::size_t worker) {
            std::unique_ptr<error_diffusion> diffusion;
            // Each worker builds its own diffusion from the result; a worker that cannot get one
            // takes no task, and the others share out the rest.
            if (options_.dither) diffusion.reset(new (std::nothrow) error_diffusion(result));
            if (options_.dither && !diffusion) return;
            for (std::size_t t; (t = next++) < tasks.size();) {
                const std::size_t k = tasks[t];
                const auto p = set_.picture_index(run_.plan.begin()[k].position);
                // The progress callback is called under the mutex, so it never runs on two threads
                // at once.
                if (options_.progress) {
                    const std::lock_guard<std::mutex> lock(reporting);
                    options_.progress({"encoding", t, tasks.size()});
                }
                error_tally tally;
                mapped_picture mapped;
                // A failed encode stops this worker; its picture stays unmarked in encoded and is
                // reported in the pass below.
                if (!encode(set_.pictures[p], p, diffusion.get(), tally, used[worker].data(), mapped)) return;
                if (options_.dither) {
                    tallies[k] = tally;
                    seen[k] = mapped.seen;
                    dithering[k] = mapped.dithering;
                }
                // The length is taken before the file may be dropped, since a check only needs the
                // size.
                lengths[p] = run_.pcx[p].size();
                if (!options_.keep_files) run_.pcx[p] = {};
                encoded[p] = 1;
                // Without steps the pixels are not needed after encoding and their storage is
                // given back at once.
                if (!options_.steps) set_.pictures[p].pixels.reset();
            }
        };
        // The calling thread is worker 0, so one fewer thread is started; starting stops at the
        // first failure, and the remaining tasks are still taken by the workers already running.
        std::vector<std::thread> workers(used.size() - 1);
        for (std::size_t w = 0; w < workers.size() && start(workers[w], [&work, w] { work(w + 1); }); ++w) {
        }
        work(0);
        for (std::thread& worker : workers) {
            if (worker.joinable()) worker.join();
        }
        // Joined before the tallies and seen counts are read below.
        if (measuring.joinable()) measuring.join();

        bool fits = true;
        // Goes in plan order, so problems come in the strip's order; the first unencoded picture
        // ends the stage.
        for (std::size_t k = 0; k < plan_count; ++k) {
            const auto p = set_.picture_index(run_.plan.begin()[k].position);
            if (!encoded[p]) {
                problem(set_.pictures[p].shown, "not enough memory to encode the picture");
                return;
            }
            // A repeated entry was not encoded again: with dithering it copies the first entry's
            // figures, and its size was already measured.
            if (first_plan_of[p] != static_cast<int>(k)) {
                const auto first = static_cast<std::size_t>(first_plan_of[p]);
                if (options_.dither) {
                    tallies[k] = tallies[first];
                    seen[k] = seen[first];
                    dithering[k] = dithering[first];
                }
                continue;
            }
            // measure runs before the &&, so every oversized picture is reported, not just the
            // first.
            fits = measure(set_.pictures[p], lengths[p]) && fits;
        }
        if (!fits) return;
        bool all_used[palette_entries] = {};
        for (const auto& marks : used) {
            for (int i = 0; i < palette_entries; ++i) all_used[i] = all_used[i] || marks[static_cast<std::size_t>(i)];
        }
        // With dithering the used colours are those the workers marked; otherwise entries_used
        // works them out from the counts.
        const int colours = options_.dither ? static_cast<int>(std::count(all_used, all_used + palette_entries, true))
                                            : entries_used(counted_, result, all_used);
        run_.figures = sum_up(result, colours, run_.keys.pictures, tallies, seen, dithering);
        run_.reduced = true;
    }

    // Starts a thread; false when the system has none to give (then the
    // caller does the work itself).
    template <typename Work>
    static bool start(std::thread& thread, Work work) {
        // std::thread reports a thread the system cannot create by throwing std::system_error.
        try {
            thread = std::thread(work);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // One thread a core, at least one, at most one a task.
    static std::size_t worker_count(std::size_t tasks) {
        // hardware_concurrency may answer 0, hence the floor of 1. Example: 8 cores and 3 tasks
        // give 3 workers; 0 tasks give 1.
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        return std::max<std::size_t>(1, std::min(cores, tasks));
    }

    bool encode(const set_picture& picture, std::size_t p, error_diffusion* diffusion, error_tally& tally, bool* used,
                mapped_picture& mapped) {
        // The index copy is made only with steps, and its failed allocation counts as a failed
        // encode.
        const pic15& pixels = *picture.pixels;
        std::unique_ptr<pic8> kept;
        if (options_.steps) {
            kept = std::make_unique<pic8>();
            if (kept->allocate(pixels.xsize(), pixels.ysize()) != pcx_status::ok) return false;
        }
        // The PCX file is written straight into the picture's slot of run_.pcx; each row of
        // indices is encoded as map_picture produces it, and the palette follows the last row.
        memory_sink out(run_.pcx[p]);
        pcx_encoder encoder(out, pixels.xsize(), pixels.ysize());
        mapped = map_picture(
            *run_.result, diffusion, pixels.xsize(), pixels.ysize(), [&](std::int32_t y) { return pixels.row(y); },
            [&](std::int32_t y, const unsigned char* indices) {
                encoder.put_row(indices);
                if (kept) std::copy_n(indices, pixels.xsize(), kept->row(y));
            },
            tally, used);
        encoder.finish(run_.result->palette);
        if (kept) run_.indices[p] = std::move(kept);
        return true;
    }

    // The packer's limit on the file the cutter would write.
    bool measure(const set_picture& picture, std::size_t length) {
        // length is the picture's PCX file size, measured before the file may have been dropped.
        if (check_entry_length(length) == pack_status::ok) return true;
        problem(picture.shown, "its PCX file comes to " + number(static_cast<long long>(length)) +
                                   " bytes, longer than the " + number(entry_file_limit) +
                                   " that lgrpack packs: make the picture smaller, or give it larger areas of one "
                                   "colour (" + named_by(picture.line) + ")");
        return false;
    }

    chain_run& run_;
    set_sources& set_;
    const chain_options& options_;
    // Filled by palette() and read by map_and_encode(), so it holds the counts of the plan's
    // pictures in strip order.
    picture_colours counted_;
};

}  // namespace

// The stages run against the run's own set, so any problem they find is counted in run.errors().
chain_run run_chain(const std::filesystem::path& dir, const chain_options& options) {
    chain_run run;
    run.set = read_set(dir, true, options.progress);
    stages(run, options).run();
    return run;
}
