/*
 * Writes what a chain run produced: the package, the files the separate steps would leave (the
 * strip TGA, the reduced strip PCX, each picture's PCX) and the upkeep of the made-file record and
 * leftovers. Every file goes through write_file, which fills an output_file through a file_sink
 * and commits it only when the writer and the sink both succeed, abandoning it otherwise. A
 * failure comes back as an output_fault with the file and a reason, never as a message or an exit.
 */
#include "chain_output.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "output_file.h"
#include "pcx.h"
#include "platform.h"
#include "strip_join.h"
#include "tga.h"

namespace fs = std::filesystem;

namespace {

// An error of 0 means nothing set errno-style code, so a fixed text stands in for the system's
// words.
bool failed(output_fault& fault, const fs::path& file, int error) {
    fault.file = file.string();
    fault.why = error ? platform::error_text(error) : "the write did not complete";
    return false;
}

// Writes a file through output_file: write(sink) fills it.
template <typename Write>
bool write_file(const fs::path& target, output_fault& fault, Write write) {
    output_file output;
    std::FILE* file = output.open(target.string().c_str());
    // A file that cannot be opened is reported with output_file's own error code.
    if (!file) return failed(fault, target, output.error());
    bool written;
    int error = 0;
    {
        file_sink sink(file);
        written = write(sink);
        // Flushed before failed() is asked, so a write error held back in the sink's buffer is
        // still caught.
        sink.flush();
        if (sink.failed()) error = sink.error();
        written = written && !sink.failed();
    }
    if (!written) {
        // A failed write abandons the output instead of committing it.
        output.abandon();
        return failed(fault, target, error);
    }
    if (!output.commit()) return failed(fault, target, output.error());
    return true;
}

}  // namespace

// The bytes come from run.pcx, so the run must have kept its PCX files (keep_files). A list
// position with a picture gives that picture's file; one with a usable mask gives the mask's
// bytes; anything else answers cannot_open.
bool pack_run(const chain_run& run, byte_sink& out, pack_fault& fault) {
    const set_sources& set = run.set;
    return pack_status::ok == pack(
        *set.list,
        [&](int position, const char*, std::span<const unsigned char>& bytes) {
            const int p = set.picture_at[static_cast<std::size_t>(position)];
            const int m = set.mask_at[static_cast<std::size_t>(position)];
            if (p >= 0) bytes = run.pcx[static_cast<std::size_t>(p)];
            else if (m >= 0 && set.masks[static_cast<std::size_t>(m)].usable) bytes = set.masks[static_cast<std::size_t>(m)].bytes;
            else return pack_status::cannot_open;
            return pack_status::ok;
        },
        out, fault);
}

bool write_package(const chain_run& run, const fs::path& target, output_fault& fault) {
    pack_fault packing;
    // The packer's own fault is kept in packing; only the file fault reaches the caller.
    return write_file(target, fault, [&](byte_sink& out) { return pack_run(run, out, packing); });
}

bool write_steps(const chain_run& run, output_fault& fault) {
    const fs::path& dir = run.set.dir;
    const std::int32_t height = static_cast<std::int32_t>(run.plan.strip_height());

    // lgrjoin: the pictures laid into the strip, a raw 16-bit TGA file.
    {
        pic15 strip;
        // A strip that cannot be allocated is reported as ENOMEM against tmp.tga.
        if (strip.allocate(strip_width, height) != tga_status::ok) return failed(fault, dir / "tmp.tga", ENOMEM);
        join_fault joined;
        join_pictures(
            run.plan,
            [&](const planned_picture& planned, std::unique_ptr<pic15>&, join_fault&) {
                // The join reads each picture's kept pixels instead of opening a file, which needs
                // the run's pictures kept (steps).
                return run.set.pictures[run.set.picture_index(planned.position)].pixels.get();
            },
            strip, joined);
        if (!write_file(dir / "tmp.tga", fault, [&](byte_sink& out) {
                tga_write(out, strip.xsize(), strip.ysize(), strip.rows(), tga_form::raw16, true);
                return true;
            }))
            return false;
    }

    // lgr reduce: the indices in the strip's order, the padding behind the
    // pictures on the entry of pixel word 0.
    const unsigned char padding = run.result->table[0];
    {
        pic8 strip;
        if (strip.allocate(strip_width, height) != pcx_status::ok) return failed(fault, dir / "tmp.pcx", ENOMEM);
        // Rows are filled with the padding entry first, so every pixel behind and between the
        // pictures takes it.
        for (std::int32_t y = 0; y < height; ++y) std::memset(strip.row(y), padding, strip_width);
        for (const planned_picture& planned : run.plan) {
            // Needs the indices that steps keeps; a picture listed twice copies the same indices
            // to each of its places.
            const pic8& indices = *run.indices[run.set.picture_index(planned.position)];
            stream_position at = stream_position_of(planned.offset, strip_width);
            for (std::int32_t y = 0; y < indices.ysize(); ++y) {
                // A picture row can run past the strip's right edge; walk_stream hands over each
                // piece with its strip row, its x and its offset within the picture row.
                walk_stream(at, strip_width, indices.xsize(),
                            [&](std::int32_t x, std::int32_t strip_y, std::int32_t offset, std::int32_t n) {
                                std::memcpy(strip.row(strip_y) + x, indices.row(y) + offset, static_cast<std::size_t>(n));
                            });
            }
        }
        if (!write_file(dir / "tmp.pcx", fault, [&](byte_sink& out) {
                pcx_encoder encoder(out, strip.xsize(), strip.ysize());
                for (std::int32_t y = 0; y < strip.ysize(); ++y) encoder.put_row(strip.row(y));
                encoder.finish(run.result->palette);
                return true;
            }))
            return false;
    }

    // lgrcut: every picture's PCX file, in the order of the stream.
    for (const planned_picture& planned : run.plan) {
        char name[picture_file_name_size];
        picture_file_name(planned, ".pcx", name);
        // A picture listed twice has one PCX file in run.pcx, written for each of its plan
        // entries.
        const std::vector<unsigned char>& file = run.pcx[run.set.picture_index(planned.position)];
        if (!write_file(dir / name, fault, [&](byte_sink& out) {
                out.put(file.data(), file.size());
                return true;
            }))
            return false;
    }
    return true;
}

int tidy_made_files(const chain_run& run, std::vector<output_fault>& faults) {
    const set_sources& set = run.set;
    // Nothing to do when reading the set left the record unchanged.
    if (!set.changed_record) return 0;
    made_record record = set.record;
    int removed = 0;
    for (const fs::path& made : set.made_to_remove) {
        std::error_code error;
        // A file that cannot be removed is named in the faults and keeps its line in the record; a
        // file already gone counts as removed.
        if (!fs::remove(made, error) && error) {
            faults.push_back({made.string(), error.message()});
            continue;
        }
        ++removed;
        record.drop(made.filename().string());
    }
    // The files the user changed since, and those whose PNG has gone, are
    // the user's now.
    for (const std::string& kept : set.made_kept) record.drop(kept);
    // write_made_record removes the record file when no line is left.
    if (!write_made_record(set.dir, record)) faults.push_back({(set.dir / made_record_name).string(), std::strerror(errno)});
    return removed;
}

int remove_leftovers(const chain_run& run, std::vector<output_fault>& faults) {
    int removed = 0;
    for (const fs::path& leftover : run.set.leftovers) {
        std::error_code error;
        // Only files actually removed are counted; every other outcome is added to the faults.
        if (fs::remove(leftover, error)) ++removed;
        else faults.push_back({leftover.string(), error.message()});
    }
    return removed;
}
